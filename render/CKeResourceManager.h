// Loads the render services' built-in effects through the effect manager
// and hands them over; a replaced effect is released.
#pragma once

#include "core/KeIrrPtr.h"
#include "effects/CKeEffect.h"
#include "effects/CKeEffectManager.h"
#include "render/IKeRenderServices.h"
#include "render/IKeResourceManager.h"
#include "render/KeCurlNoise.h"

class CKeResourceManager final : public IKeResourceManager
{
public:
    CKeResourceManager(CKeEffectManager* effects, IKeRenderServices* services,
                       KeCurlNoise& curlNoise);

    KeCurlNoise& getCurlNoise() override { return curlNoise_; }
    bool initEffectCubeMapToLatLong(const char* file) override;
    bool initEffectReflectionMapFilter(const char* file) override;
    bool initRenderProbes(const char* copyFile, const char* textureSpaceFile) override;
    bool initEffectSphericalHarmonicsProbes(const char* file) override;

private:
    KeIrrPtr<CKeEffect> load(const char* file, const SKeShaderDefine* macros) const;

    // The three objects are not owned here and must stay valid while this one is used. A null
    // effect manager makes the loads fail; the services must not be null.
    CKeEffectManager* effects_;
    IKeRenderServices* services_;
    KeCurlNoise& curlNoise_;
    // These references hold the handed-over effects until a later successful init call replaces
    // them or this object is destroyed. The three filter effects are replaced together.
    KeIrrPtr<CKeEffect> cubeToLatLong_;
    KeIrrPtr<CKeEffect> filterLatLong_;
    KeIrrPtr<CKeEffect> filterCube_;
    KeIrrPtr<CKeEffect> filterSeamless_;
    KeIrrPtr<CKeEffect> harmonics_;
};
