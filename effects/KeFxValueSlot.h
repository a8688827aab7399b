// A parameter's value as an effect keeps it: one fixed 64-byte slot of 16
// words, used as a bool (byte 0), one int or float word, up to 16 floats
// (vectors, and a float4x4 in Irrlicht's memory order), or a texture.
#pragma once

#include "effects/CKeEffectDef.h"

#include <array>
#include <cstdint>

struct SKeFxValueSlot
{
    std::array<uint32_t, 16> words{};

    float floatAt(size_t index) const;
    void setFloat(size_t index, float value);
    int intValue() const { return static_cast<int>(words[0]); }
    bool boolValue() const { return (words[0] & 0xffu) != 0; }
};
static_assert(sizeof(SKeFxValueSlot) == 64);

// The slot a parameter starts with, read from its default text: bool and int
// by integer conversion of the first number ("true" counts as 1, as COLLADA
// writes it), the float kinds number by number. Numbers past the 16 words a
// slot holds are not read; missing ones stay 0.
SKeFxValueSlot keFxDefaultSlot(const CKeEffectDef::SParameter& parameter);
