/*
 * Runs SMAA and then a temporal blend over a frame, as the settings record asks. antialias()
 * drives it: it takes the new frame's share from blendFactor(), lets blend() choose a shader
 * variant and draw into a spare texture, then stores the result as the history for the next frame.
 * The blend needs a successful init(). Reprojection by the camera also needs setCamera() before
 * antialias() in each frame, because the matrices and the depth pointer are kept from one call to
 * the next.
 */
#include "render/CKePostAntialias.h"

#include "core/KeLog.h"
#include "effects/CKeEffectManager.h"
#include "effects/SKePassUse.h"
#include "render/IKeRenderServices.h"
#include "render/gl/IKeVideoDriverExt.h"

using namespace irr;

namespace
{

// Up to two macro names that select one variant; null marks an unused slot.
struct SVariantMacros
{
    const char* first;
    const char* second;
};

// In the order of EKeBlendVariant.
constexpr SVariantMacros kVariantMacros[] = {
    {nullptr, nullptr},
    {"USE_REPROJ_CAMERA", nullptr},
    {"USE_REPROJ_CAMERA", "USE_VLIMIT"},
    {"USE_VELOCITY_BUFFER", nullptr},
    {"USE_VELOCITY_BUFFER", "USE_VLIMIT"},
};

// Blend levels 1 to 9: the share of the new frame halves from level to level.
constexpr float kLevelFactors[] = {1.f,          0.5f,         0.25f,         0.125f,        0.0625f,
                                   0.03125f,     1.f / 64.f,   1.f / 128.f,   1.f / 256.f};

} // namespace

bool CKePostAntialias::init(CKeEffectManager* effects, const char* blendFile)
{
    if (!effects)
        return false;
    // The index is both the row of kVariantMacros and the value of EKeBlendVariant, so the table,
    // the enum and variants_ must keep one order and one length.
    for (size_t i = 0; i < variants_.size(); ++i)
    {
        SKeShaderDefine macros[3] = {};
        macros[0].name = kVariantMacros[i].first;
        macros[1].name = kVariantMacros[i].second;
        if (blendFile)
            variants_[i] = effects->createEffect(blendFile, macros);
        if (!variants_[i])
        {
            keLog(KE_LOG_ERROR, "CKePostAntialias failed to load %s",
                  blendFile ? blendFile : "(none)");
            // Drops the variants loaded so far, so that blend() finds null and returns false for
            // each mode instead of working for some of them.
            for (KeIrrPtr<CKeEffect>& variant : variants_)
                variant = KeIrrPtr<CKeEffect>();
            return false;
        }
    }
    return true;
}

void CKePostAntialias::setCamera(const core::matrix4& view, const core::matrix4& projection,
                                 const core::matrix4& previousViewProjection,
                                 video::ITexture* depth)
{
    projection_ = projection;
    core::matrix4 viewInverse;
    // The inverse fails for a singular view matrix; identity then treats view space as world
    // space.
    if (!view.getInverse(viewInverse))
        viewInverse.makeIdentity();
    // Row vectors: view space to world, then the previous frame's clip space.
    viewToPreviousClip_ = previousViewProjection * viewInverse;
    // Borrowed, so the texture has to live until antialias() is done with it.
    depth_ = depth;
}

// Level 3 reads kLevelFactors[2], so 0.25 of the new frame goes in. Level 0 takes the share from
// the jitter pattern, and a level outside 0 to 9 gives 0.5.
float CKePostAntialias::blendFactor(bool cameraCut) const
{
    if (cameraCut)
        return 1.f;
    const int level = settings_->historyBlend;
    if (level == 0)
        return KeJitter(keJitterPatternFromCode(settings_->jitterPattern)).historyBlendFactor();
    if (level >= 1 && level <= 9)
        return kLevelFactors[level - 1];
    return 0.5f;
}

EKeBlendVariant CKePostAntialias::variantFor(int temporalMode, bool hasVelocity) const
{
    const bool limited = settings_->velocityLimitEnabled;
    if (temporalMode == 2)
        return limited ? EKeBlendVariant::ReprojectCameraLimited : EKeBlendVariant::ReprojectCamera;
    // Mode 3 without a velocity target falls through to Plain, as do modes other than 2 and 3.
    if (temporalMode == 3 && hasVelocity)
        return limited ? EKeBlendVariant::VelocityLimited : EKeBlendVariant::Velocity;
    return EKeBlendVariant::Plain;
}

bool CKePostAntialias::blend(video::IVideoDriver* driver, IKeVideoDriverExt* driverExt,
                             video::ITexture* target, video::ITexture* current,
                             video::ITexture* history, video::ITexture* velocity, float factor)
{
    EKeBlendVariant variant = variantFor(settings_->temporalMode, velocity != nullptr);
    video::ITexture* motion = velocity;
    const bool reprojects = variant == EKeBlendVariant::ReprojectCamera ||
                            variant == EKeBlendVariant::ReprojectCameraLimited;
    if (reprojects)
        motion = depth_;
    if (reprojects && !motion)
    {
        // Without the frame's depth there is nothing to reproject with.
        variant = EKeBlendVariant::Plain;
    }
    CKeEffect* effect = variants_[static_cast<size_t>(variant)].get();
    if (!effect)
        return false;
    const core::dimension2du size = current->getSize();
    const float texel[2] = {1.f / static_cast<float>(size.Width),
                            1.f / static_cast<float>(size.Height)};
    effect->setFloatsByName("TexelSize", texel, 2);
    effect->setFloatByName("Blend", factor);
    if (settings_->velocityLimitEnabled)
        effect->setFloatByName("VLimit", settings_->velocityLimit);
    if (reprojects)
    {
        effect->setMatrixByName("CameraProjection", projection_);
        effect->setMatrixByName("ViewToPrevClip", viewToPreviousClip_);
    }

    driverExt->setRenderTarget(target, false, false, video::SColor(0));
    video::SMaterial material;
    if (!effect->getPassMaterial(0, 0, material, true))
        return false;
    material.Lighting = false;
    material.BackfaceCulling = false;
    material.FrontfaceCulling = false;
    material.ZBuffer = video::ECFN_ALWAYS;
    material.ZWriteEnable = false;
    // Layer 0 is the new frame, 1 the history and 2 the depth or velocity the variant reads; Plain
    // leaves layer 2 empty even when a velocity target was passed in.
    video::ITexture* layers[3] = {current, history,
                                  variant == EKeBlendVariant::Plain ? nullptr : motion};
    for (u32 i = 0; i < 3; ++i)
    {
        video::SMaterialLayer& layer = material.TextureLayer[i];
        layer.Texture = layers[i];
        // The history is read between texels when it is reprojected.
        layer.BilinearFilter = i == 1 && variant != EKeBlendVariant::Plain;
        layer.TrilinearFilter = false;
        layer.AnisotropicFilter = 0;
        layer.TextureWrapU = video::ETC_CLAMP_TO_EDGE;
        layer.TextureWrapV = video::ETC_CLAMP_TO_EDGE;
    }
    SKePassUse use;
    use.effect = effect;
    // Lives to the end of the function, so the draw below happens inside it.
    KePassUseScope scope(material, use);
    driver->setMaterial(material);
    effect->bindExtraLayers(use);
    quad_.setSize(size);
    quad_.draw(driver);
    return true;
}

video::ITexture* CKePostAntialias::antialias(video::IVideoDriver* driver,
                                             IKeVideoDriverExt* driverExt,
                                             IKeRenderServices* services,
                                             video::ITexture* destination,
                                             video::ITexture* source, video::ITexture* work,
                                             video::ITexture* history, video::ITexture* velocity,
                                             bool final, bool sourceColourSpace, bool cameraCut)
{
    if (!driver || !driverExt || !source)
        return source;
    const bool temporal = settings_->temporalMode != 0;
    const bool smaa = settings_->smaaMode == 1 && smaa_ && smaa_->isReady();
    if (!smaa && !temporal)
    {
        keLog(KE_LOG_WARN, "CKePostAntialias: nothing rendered");
        return source;
    }

    video::ITexture* result = source;
    // SMAA may go straight to the back buffer only when no blend follows, because the blend has to
    // read its result as a texture.
    if (smaa)
        result = smaa_->render(driver, driverExt, destination, source, work, sourceColourSpace,
                               final && !temporal);
    if (!temporal)
        return result;
    if (!result)
    {
        // SMAA drew into the back buffer; nothing is left to blend.
        return result;
    }

    const float factor = blendFactor(cameraCut);
    // A factor of 1 skips the blend; the copy further down then overwrites the history with the
    // new image, which is how a camera cut starts it afresh.
    if (factor != 1.f && history)
    {
        // Into whichever of the two does not hold the current image.
        video::ITexture* target = result != destination ? destination : work;
        // The target must differ from both images the blend reads, since a texture cannot be
        // sampled and drawn into in one pass. With SMAA's result in destination, work is the
        // target; without SMAA it is destination, unless source is that same texture.
        if (target && target != result && target != history &&
            blend(driver, driverExt, target, result, history, velocity, factor))
            result = target;
        else
            keLog(KE_LOG_ERROR, "CKePostAntialias: no target to blend the history into");
    }
    // Follows the blend, so the next frame mixes with the accumulated image and not with the raw
    // one.
    if (history && history != result && services)
    {
        driverExt->setRenderTarget(history, false, false, video::SColor(0));
        services->copyTexture(result);
    }
    if (final && services)
    {
        // A null target is the back buffer; the caller still gets the texture that was copied.
        driverExt->setRenderTarget(nullptr, false, false, video::SColor(0));
        services->copyTexture(result);
    }
    return result;
}
