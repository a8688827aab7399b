/*
 * Antialiases an image with an edge pass, a weight pass and a blending pass, after an optional
 * colour conversion. Initialisation loads the effects and lookup textures in a chain, and
 * rendering refuses to start until the last one is there. The edge pass marks pixels in the
 * stencil, and the weight pass then draws only those. Destination and work are both reused along
 * the way, so the order of the passes matters.
 */
#include "render/CKePostSMAA.h"

#include "core/KeLog.h"
#include "core/KeTextureFlagGuard.h"
#include "effects/CKeEffectManager.h"
#include "effects/SKePassUse.h"
#include "render/gl/IKeVideoDriverExt.h"

using namespace irr;

namespace
{

// A null file name counts as a failed load and is logged as "(none)". The manager is not checked
// here; init() has done so.
KeIrrPtr<CKeEffect> loadEffect(CKeEffectManager* effects, const char* file)
{
    KeIrrPtr<CKeEffect> effect;
    if (file)
        effect = effects->createEffect(file, nullptr);
    if (!effect)
        keLog(KE_LOG_ERROR, "CKePostSMAA failed to load %s", file ? file : "(none)");
    return effect;
}

video::ITexture* loadLookup(video::IVideoDriver* driver, const char* file)
{
    // Lookup texels are read exactly: no mip maps, no 16-bit reduction.
    const KeTextureFlagGuard noMipMaps(driver, video::ETCF_CREATE_MIP_MAPS, false);
    // Both guards are named locals, so the two flags still hold when getTexture runs below.
    const KeTextureFlagGuard full(driver, video::ETCF_ALWAYS_32_BIT, true);
    video::ITexture* texture = file ? driver->getTexture(file) : nullptr;
    if (!texture)
        keLog(KE_LOG_ERROR, "CKePostSMAA failed to load %s", file ? file : "(none)");
    return texture;
}

} // namespace

bool CKePostSMAA::init(video::IVideoDriver* driver, CKeEffectManager* effects,
                       const char* edgeFile, const char* weightFile, const char* blendFile,
                       const char* conversionFile, const char* areaFile, const char* searchFile)
{
    if (!driver || !effects)
        return false;
    // Each load runs only if the one before it succeeded, so the first failure skips all the rest
    // and is the only one logged.
    edges_ = loadEffect(effects, edgeFile);
    if (edges_)
        weights_ = loadEffect(effects, weightFile);
    if (weights_)
        conversion_ = loadEffect(effects, conversionFile);
    if (conversion_)
        area_ = loadLookup(driver, areaFile);
    if (area_)
        search_ = loadLookup(driver, searchFile);
    // The last pass goes in last: its presence says everything loaded.
    if (search_)
        blend_ = loadEffect(effects, blendFile);
    return isReady();
}

void CKePostSMAA::draw(video::IVideoDriver* driver, CKeEffect& effect, core::dimension2du size,
                       std::initializer_list<std::pair<video::ITexture*, bool>> layers)
{
    const float texel[2] = {1.f / static_cast<float>(size.Width),
                            1.f / static_cast<float>(size.Height)};
    // The size of one pixel in texture coordinates: for 1920 x 1080 it is 1/1920 and 1/1080.
    effect.setFloatsByName("TexelSize", texel, 2);
    video::SMaterial material;
    if (!effect.getPassMaterial(0, 0, material, true))
        return;
    material.Lighting = false;
    material.BackfaceCulling = false;
    material.FrontfaceCulling = false;
    // Depth left in the shared buffer must not reject any part of the quad, and the quad must not
    // change it. In the weight pass the stencil alone picks the pixels.
    material.ZBuffer = video::ECFN_ALWAYS;
    material.ZWriteEnable = false;
    u32 index = 0;
    for (const auto& [texture, filtered] : layers)
    {
        video::SMaterialLayer& layer = material.TextureLayer[index++];
        layer.Texture = texture;
        // Filtering is the caller's choice per layer: the weight pass filters edges and area but
        // reads the search texture exactly.
        layer.BilinearFilter = filtered;
        layer.TrilinearFilter = false;
        layer.AnisotropicFilter = 0;
        // Clamping keeps samples beyond the border from wrapping round to the opposite side of the
        // image.
        layer.TextureWrapU = video::ETC_CLAMP_TO_EDGE;
        layer.TextureWrapV = video::ETC_CLAMP_TO_EDGE;
    }
    SKePassUse use;
    use.effect = &effect;
    KePassUseScope scope(material, use);
    driver->setMaterial(material);
    effect.bindExtraLayers(use);
    quad_.setSize(size);
    quad_.draw(driver);
}

video::ITexture* CKePostSMAA::render(video::IVideoDriver* driver, IKeVideoDriverExt* driverExt,
                                     video::ITexture* destination, video::ITexture* source,
                                     video::ITexture* work, bool convertSource, bool toBackBuffer)
{
    // The destination is needed even when the result goes to the back buffer, because it holds the
    // edges in between.
    if (!isReady() || !driver || !driverExt || !source || !destination || !work ||
        destination == source || work == source || work == destination)
    {
        keLog(KE_LOG_ERROR, "CKePostSMAA: needs a source, a destination and a work target, "
                            "all different");
        return source;
    }
    const core::dimension2du size = source->getSize();
    const video::SColor none(0);

    video::ITexture* input = source;
    // Only the edge pass reads the converted image. The blending pass goes back to the source, so
    // the result stays in the source's colour space.
    if (convertSource)
    {
        driverExt->setRenderTarget(work, true, false, none);
        draw(driver, *conversion_, size, {{source, false}});
        input = work;
    }

    // Edges: every drawn pixel is an edge pixel and marks the stencil. The
    // stencil belongs to the depth buffer the targets of one size share,
    // and still holds whatever was drawn before; it starts empty.
    driverExt->setRenderTarget(destination, true, false, none);
    driverExt->clearStencil();
    driverExt->enableStencil(true);
    driverExt->setStencilPassOp(EKeStencilOp::Replace);
    driverExt->setStencilFunc(EKeComparison::Always);
    draw(driver, *edges_, size, {{input, false}});

    // Weights, for the marked pixels only; the rest keep the cleared zero.
    driverExt->setStencilPassOp(EKeStencilOp::Keep);
    // From here on only marked pixels pass, and Keep leaves the marks as they are. They were made
    // with the destination bound and still count after the switch to the work target, because both
    // share one depth buffer.
    driverExt->setStencilFunc(EKeComparison::Equal);
    // The converted image, if there was one, is overwritten here; the edge pass was its last
    // reader.
    driverExt->setRenderTarget(work, true, false, none);
    draw(driver, *weights_, size, {{destination, true}, {area_, true}, {search_, false}});

    // The blending pass has to reach every pixel, not just the marked ones, so the stencil test
    // ends here.
    driverExt->enableStencil(false);
    driverExt->setStencilFunc(EKeComparison::Always);

    // The edges in the destination have been read by now, so the final image may replace them. No
    // clear is needed, since the quad covers the whole target.
    video::ITexture* target = toBackBuffer ? nullptr : destination;
    driverExt->setRenderTarget(target, false, false, none);
    draw(driver, *blend_, size, {{source, false}, {work, false}});
    return target;
}
