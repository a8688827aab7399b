/*
 * Loads shader effects by file name and hands them to the render services as plain pointers, while
 * counted references stay in the members. The initEffect methods share one order: load into
 * locals, log and return false on failure, then store and hand over. A failed call therefore
 * leaves the effects of an earlier successful call in place. The render probes go another way: the
 * services set them up from the effect manager and the file names.
 */
#include "render/CKeResourceManager.h"

#include "core/KeLog.h"

CKeResourceManager::CKeResourceManager(CKeEffectManager* effects, IKeRenderServices* services,
                                       KeCurlNoise& curlNoise)
    : effects_(effects), services_(services), curlNoise_(curlNoise)
{
}

KeIrrPtr<CKeEffect> CKeResourceManager::load(const char* file, const SKeShaderDefine* macros) const
{
    // A missing effect manager or file name gives the same empty pointer that callers test for
    // after a failed load.
    if (!effects_ || !file)
        return {};
    return effects_->createEffect(file, macros);
}

bool CKeResourceManager::initEffectCubeMapToLatLong(const char* file)
{
    KeIrrPtr<CKeEffect> effect = load(file, nullptr);
    if (!effect)
    {
        keLog(KE_LOG_ERROR, "CKeResourceManager::initEffectCubeMapToLatLong failed to load %s ",
              file ? file : "");
        return false;
    }
    cubeToLatLong_ = std::move(effect);
    services_->setEffectCubeMapToLatLong(cubeToLatLong_.get());
    return true;
}

bool CKeResourceManager::initEffectReflectionMapFilter(const char* file)
{
    static const SKeShaderDefine kCube[] = {{"USE_REFLECCUBE", "1"}, {nullptr, nullptr}};
    static const SKeShaderDefine kSeamless[] = {
        {"USE_REFLECCUBE", "1"}, {"USE_SEAMLESS", "1"}, {nullptr, nullptr}};
    // A variant is loaded once the one before it has succeeded, so testing the last covers the
    // three, and the members change together or not at all.
    KeIrrPtr<CKeEffect> latLong = load(file, nullptr);
    KeIrrPtr<CKeEffect> cube = latLong ? load(file, kCube) : KeIrrPtr<CKeEffect>();
    KeIrrPtr<CKeEffect> seamless = cube ? load(file, kSeamless) : KeIrrPtr<CKeEffect>();
    if (!seamless)
    {
        keLog(KE_LOG_ERROR, "CKeResourceManager::initEffectReflectionMapFilter failed to load %s ",
              file ? file : "");
        return false;
    }
    filterLatLong_ = std::move(latLong);
    filterCube_ = std::move(cube);
    filterSeamless_ = std::move(seamless);
    services_->setEffectsReflectionMapFilter(filterLatLong_.get(), filterCube_.get(),
                                             filterSeamless_.get());
    return true;
}

bool CKeResourceManager::initRenderProbes(const char* copyFile, const char* textureSpaceFile)
{
    return services_->initRenderProbes(effects_, copyFile, textureSpaceFile);
}

bool CKeResourceManager::initEffectSphericalHarmonicsProbes(const char* file)
{
    KeIrrPtr<CKeEffect> effect = load(file, nullptr);
    if (!effect)
    {
        keLog(KE_LOG_ERROR,
              "CKeResourceManager::initEffectSphericalHarmonicsProbes failed to load %s ",
              file ? file : "");
        return false;
    }
    harmonics_ = std::move(effect);
    services_->setEffectSphericalHarmonicsProbes(harmonics_.get());
    return true;
}
