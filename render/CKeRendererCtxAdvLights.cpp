// The light renderers of the advanced context, kept apart from the post
// effects: the light pre-pass renderer brings them.
#include "render/CKeRendererCtxAdv.h"
#include "render/IKeManager.h"

// Builds all four renderers before initialising any, so after a failure the getters may return
// objects that are not ready; callers should test isInitialised first.
bool CKeRendererCtxAdv::initLightRenderers(const SKeRendererShaderFiles& files)
{
    // Returns a string by value, since one branch copies a listed path and the other converts the
    // default name.
    const auto path = [&](EKeCtxShader file)
    {
        const auto index = static_cast<size_t>(file);
        return index < files.paths.size() ? files.paths[index] : keCtxShaderFileName(file);
    };
    CKeEffectManager* effects = manager_->getEffectManager();
    IKeVideoDriverExt* driverExt = manager_->getVideoDriverExt();
    lightBuffer_ =
        KeIrrPtr<CKeRenderLightBuffer>::adopt(new CKeRenderLightBuffer(device_, driverExt));
    shadowMapRenderer_ =
        KeIrrPtr<CKeRenderLightShadowMap>::adopt(new CKeRenderLightShadowMap(device_, driverExt));
    lightPass_ = KeIrrPtr<CKeRenderLightPass>::adopt(new CKeRenderLightPass(device_));
    volumetric_ = KeIrrPtr<CKeRenderLightVolumetric>::adopt(new CKeRenderLightVolumetric(device_));
    // The && chain fixes the order: the light pass is initialised with the buffer and shadow-map
    // renderer, so both must have succeeded before it.
    return lightBuffer_->init(effects, path(EKeCtxShader::LppLightPass)) &&
           shadowMapRenderer_->init(effects, path(EKeCtxShader::LppShadowDepth)) &&
           lightPass_->init(lightBuffer_.get(), shadowMapRenderer_.get()) &&
           volumetric_->init(effects, path(EKeCtxShader::VolumetricSpotLight),
                             path(EKeCtxShader::VolumetricPointLight));
}
