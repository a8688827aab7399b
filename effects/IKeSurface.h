// A surface describes how the geometry of one material looks (LightWave's
// channels for objects, sprite settings for particles); the node extension
// holds one per material.
#pragma once

#include "core/KeIrrlicht.h"

#include <cstdint>

class IKeSurface : public virtual irr::IReferenceCounted
{
public:
    ~IKeSurface() override = default;

    // Four characters read as a little-endian integer ("lwsr" for LightWave).
    virtual uint32_t getType() const = 0;
    // True when drawing the surface needs per-vertex tangents.
    virtual bool needsTangents() const = 0;
};

constexpr uint32_t keFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}
