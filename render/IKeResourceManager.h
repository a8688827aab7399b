// Loads the effects the render services need and hands them over; it also
// gives access to the one curl-noise table.
#pragma once

#include <irrlicht/IReferenceCounted.h>

class KeCurlNoise;

class IKeResourceManager : public irr::IReferenceCounted
{
public:
    ~IKeResourceManager() override = default;

    // The table the particles sample (built at start-up, see KeCurlNoise).
    virtual KeCurlNoise& getCurlNoise() = 0;
    virtual bool initEffectCubeMapToLatLong(const char* file) = 0;
    // The file three times: plain (lat-long), with "USE_REFLECCUBE" (cube)
    // and with "USE_REFLECCUBE" and "USE_SEAMLESS" (seamless cube).
    virtual bool initEffectReflectionMapFilter(const char* file) = 0;
    virtual bool initRenderProbes(const char* copyFile, const char* textureSpaceFile) = 0;
    virtual bool initEffectSphericalHarmonicsProbes(const char* file) = 0;
};
