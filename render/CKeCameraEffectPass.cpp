/*
 * Runs a list of effects over a scene by passing the image back and forth between two work
 * textures as large as the target. render() has the caller draw the scene into the first texture,
 * then each effect reads one texture and writes the other, until the last effect writes the
 * caller's target. drawFullScreen() is one step of that chain and draws into whichever target is
 * current, so the target must be set beforehand. The work textures are kept between calls and made
 * anew when the size changes.
 */
#include "render/CKeCameraEffectPass.h"

#include "core/KeLog.h"
#include "core/KeTextureFlagGuard.h"
#include "render/gl/IKeVideoDriverExt.h"

#include <string>

using namespace irr;

CKeCameraEffectPass::CKeCameraEffectPass(IrrlichtDevice* device, IKeVideoDriverExt* driverExt)
    : device_(device), driverExt_(driverExt)
{
    // Clip-space corners; texture row 0 is the top, as the extension keeps it.
    const video::SColor white(255, 255, 255, 255);
    quad_.Vertices.push_back(video::S3DVertex(-1, 1, 0.5f, 0, 0, -1, white, 0, 0));
    quad_.Vertices.push_back(video::S3DVertex(1, 1, 0.5f, 0, 0, -1, white, 1, 0));
    quad_.Vertices.push_back(video::S3DVertex(1, -1, 0.5f, 0, 0, -1, white, 1, 1));
    quad_.Vertices.push_back(video::S3DVertex(-1, -1, 0.5f, 0, 0, -1, white, 0, 1));
    // Two triangles that share the diagonal from the left-top corner to the right-bottom one.
    for (u16 index : {0, 1, 2, 0, 2, 3})
        quad_.Indices.push_back(index);
    quad_.recalculateBoundingBox();
}

CKeCameraEffectPass::~CKeCameraEffectPass()
{
    releaseTargets();
}

void CKeCameraEffectPass::releaseTargets()
{
    video::IVideoDriver* driver = device_->getVideoDriver();
    // Taken by reference so that the slot itself becomes null; prepareTargets() tells a missing
    // texture by that, and a second release finds nothing to do.
    for (video::ITexture*& texture : work_)
    {
        if (texture)
            driver->removeTexture(texture);
        texture = nullptr;
    }
}

bool CKeCameraEffectPass::prepareTargets(core::dimension2du size)
{
    if (work_[0] && work_[1] && work_[0]->getSize() == size)
        return true;
    releaseTargets();
    video::IVideoDriver* driver = device_->getVideoDriver();
    // Has to come before the textures are added, since Irrlicht reads the creation flag when it
    // makes a texture.
    const KeTextureFlagGuard noMipMaps(driver, video::ETCF_CREATE_MIP_MAPS, false);
    for (size_t i = 0; i < work_.size(); ++i)
    {
        const std::string name = "CameraEffect[" + std::to_string(i) + "]";
        work_[i] = driver->addRenderTargetTexture(size, name.c_str(), video::ECF_A8R8G8B8);
    }
    if (work_[0] && work_[1])
        return true;
    keLog(KE_LOG_ERROR, "Camera effects: cannot create their %ux%u targets", size.Width,
          size.Height);
    // One of the two may exist; dropping it lets the next call start again from none.
    releaseTargets();
    return false;
}

bool CKeCameraEffectPass::drawFullScreen(CKeEffect& effect, video::ITexture* source)
{
    video::SMaterial material;
    material.Lighting = false;
    material.BackfaceCulling = false;
    if (!effect.getPassMaterial(0, 0, material, true))
        return false;
    if (source)
    {
        // Set after getPassMaterial() so that it replaces whatever the effect put in layer 0; a
        // null source leaves the effect's own texture there.
        material.TextureLayer[0].Texture = source;
        material.TextureLayer[0].BilinearFilter = false;
        material.TextureLayer[0].TextureWrapU = video::ETC_CLAMP_TO_EDGE;
        material.TextureLayer[0].TextureWrapV = video::ETC_CLAMP_TO_EDGE;
    }
    SKePassUse use;
    use.effect = &effect;
    KePassUseScope scope(material, use);
    video::IVideoDriver* driver = device_->getVideoDriver();
    const core::matrix4 identity;
    // Copies, not references: the setTransform() calls below overwrite the driver's matrices, and
    // these two are put back after the draw.
    const core::matrix4 view = driver->getTransform(video::ETS_VIEW);
    const core::matrix4 projection = driver->getTransform(video::ETS_PROJECTION);
    driver->setTransform(video::ETS_WORLD, identity);
    driver->setTransform(video::ETS_VIEW, identity);
    driver->setTransform(video::ETS_PROJECTION, identity);
    driver->setMaterial(material);
    effect.bindExtraLayers(use);
    driver->drawMeshBuffer(&quad_);
    driver->setTransform(video::ETS_VIEW, view);
    driver->setTransform(video::ETS_PROJECTION, projection);
    return true;
}

bool CKeCameraEffectPass::render(const std::vector<CKeEffect*>& effects, video::ITexture* target,
                                 video::SColor clear,
                                 const std::function<void(video::ITexture*)>& drawScene)
{
    video::IVideoDriver* driver = device_->getVideoDriver();
    const core::dimension2du size = target ? target->getSize() : driver->getScreenSize();
    const bool withEffects = !effects.empty() && driverExt_ && prepareTargets(size);
    if (!withEffects)
    {
        // Irrlicht's own target conventions: what its 2D draws expect of an
        // image the scene was rendered into.
        driver->setRenderTarget(target, true, true, clear);
        drawScene(target);
        // The scene has been drawn either way; the result is false only when effects were asked
        // for and could not be run.
        return effects.empty();
    }
    driverExt_->setRenderTarget(work_[0], true, true, clear);
    drawScene(work_[0]);
    size_t input = 0;
    for (size_t i = 0; i < effects.size(); ++i)
    {
        const bool last = i + 1 == effects.size();
        // With three effects: the first reads work 0 and writes work 1, the second reads 1 and
        // writes 0, the third reads 0 and writes target. A single effect goes from work 0 straight
        // to target.
        video::ITexture* output = last ? target : work_[1 - input];
        driverExt_->setRenderTarget(output, true, false, video::SColor(0));
        drawFullScreen(*effects[i], work_[input]);
        input = 1 - input;
    }
    return true;
}
