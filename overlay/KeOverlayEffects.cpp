/*
 * Draws a rectangle through an effect as a four-vertex mesh placed directly in clip space, and
 * passes image textures on to effect parameters. Pixel positions are converted against the current
 * render target, so the draw runs with identity transforms, and the view and projection are put
 * back afterwards for whatever is drawn next. The device and the image table come from the lent
 * overlay record, and failure is reported through the return value.
 */
#include "overlay/KeOverlayEffects.h"

#include "core/KeLog.h"
#include "effects/CKeEffect.h"
#include "overlay/KeOverlay.h"
#include "scene/KeEffects.h"

using namespace irr;

bool keDrawWithEffect2D(const SKeEffectDraw2D& draw)
{
    SKeOverlay* overlay = keOverlay();
    CKeEffect* effect = keEffectObject(draw.effect);
    // The effect was checked when the draw was queued, but it can have been deleted before
    // playback.
    if (!overlay || !overlay->device || !effect)
        return false;
    video::IVideoDriver* driver = overlay->device->getVideoDriver();
    video::SMaterial material;
    material.Lighting = false;
    material.BackfaceCulling = false;
    if (!effect->getPassMaterial(0, 0, material, true))
        return false;
    // Set after getPassMaterial has filled the material, so that the image takes over layer 0;
    // without an image the pass's own layer stays.
    if (draw.image)
        material.TextureLayer[0].Texture = draw.image;

    // Pixels of the current target to clip space; texture row 0 at the top.
    const core::dimension2du size = driver->getCurrentRenderTargetSize();
    // On an 800 by 600 target x = 200 gives -0.5 and y = 150 gives 0.5; y is flipped because clip
    // space points up while pixel rows count down.
    const auto clipX = [&](s32 x) { return 2.0f * float(x) / float(size.Width) - 1.0f; };
    const auto clipY = [&](s32 y) { return 1.0f - 2.0f * float(y) / float(size.Height); };
    // The record holds the corner and the size (x, y, width, height).
    const core::rect<s32>& r = draw.rectangle;
    const f32 left = clipX(r.UpperLeftCorner.X);
    // The size is added in pixels before the conversion, because clipX also shifts by -1 and so
    // cannot convert a bare width.
    const f32 right = clipX(r.UpperLeftCorner.X + r.LowerRightCorner.X);
    const f32 top = clipY(r.UpperLeftCorner.Y);
    const f32 bottom = clipY(r.UpperLeftCorner.Y + r.LowerRightCorner.Y);
    scene::SMeshBuffer quad;
    quad.Vertices.push_back(video::S3DVertex(left, top, 0.5f, 0, 0, -1, draw.colour, 0, 0));
    quad.Vertices.push_back(video::S3DVertex(right, top, 0.5f, 0, 0, -1, draw.colour, 1, 0));
    quad.Vertices.push_back(video::S3DVertex(right, bottom, 0.5f, 0, 0, -1, draw.colour, 1, 1));
    quad.Vertices.push_back(video::S3DVertex(left, bottom, 0.5f, 0, 0, -1, draw.colour, 0, 1));
    // Two triangles sharing the diagonal from the top left to the bottom right corner.
    for (u16 index : {0, 1, 2, 0, 2, 3})
        quad.Indices.push_back(index);
    quad.recalculateBoundingBox();

    SKePassUse use;
    use.effect = effect;
    // Lives until the function returns, so it spans the material, the extra layers and the draw
    // call.
    KePassUseScope scope(material, use);
    const core::matrix4 identity;
    const core::matrix4 view = driver->getTransform(video::ETS_VIEW);
    const core::matrix4 projection = driver->getTransform(video::ETS_PROJECTION);
    driver->setTransform(video::ETS_WORLD, identity);
    driver->setTransform(video::ETS_VIEW, identity);
    driver->setTransform(video::ETS_PROJECTION, identity);
    driver->setMaterial(material);
    effect->bindExtraLayers(use);
    driver->drawMeshBuffer(&quad);
    driver->setTransform(video::ETS_VIEW, view);
    driver->setTransform(video::ETS_PROJECTION, projection);
    return true;
}

int keSetEffectTextureImage(int effectId, const char* name, int imageId)
{
    SKeOverlay* overlay = keOverlay();
    KeIdTable* images = overlay ? overlay->images : nullptr;
    auto* image = images ? keIdTableGetAs<SKeImage>(*images, imageId) : nullptr;
    // No lent record, no image table and an unknown ID all end in this one error.
    if (!image)
    {
        keLog(KE_LOG_ERROR, "Image %d does not exist", imageId);
        return -1;
    }
    return keSetEffectTextureObject(effectId, name, image->texture.get());
}
