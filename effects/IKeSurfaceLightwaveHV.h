// What a HyperVoxels particle surface gives the shaders of its sprites: the
// particle colour, size and rotation and the colour and size gradients. The
// particle surface implements it; the HyperVoxels bind reads it.
#pragma once

#include "effects/IKeSurface.h"

#include <array>

constexpr uint32_t KE_SURFACE_LIGHTWAVE_HV = keFourCC('l', 'w', 'h', 'v');

struct SKeParticleShading
{
    // Eight keys as set plus the closing key.
    static constexpr int kMaxKeys = 9;

    std::array<float, 4> color{1, 1, 1, 1};
    float size = 1;
    float rotation = 0;
    int colorKeyCount = 0;
    std::array<float, kMaxKeys> colorKeyParams{};
    std::array<std::array<float, 4>, kMaxKeys> colorKeyValues{};
    int sizeKeyCount = 0;
    std::array<float, kMaxKeys> sizeKeyParams{};
    std::array<float, kMaxKeys> sizeKeyValues{};
};

class IKeSurfaceLightwaveHV : public IKeSurface
{
public:
    uint32_t getType() const override { return KE_SURFACE_LIGHTWAVE_HV; }
    virtual const SKeParticleShading& getParticleShading() const = 0;
};
