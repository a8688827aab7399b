// IEEE 754 binary16 from binary32, rounding to nearest even; what half-float
// images hold.
#pragma once

#include <bit>
#include <cstdint>

// Rebiases the exponent from 127 to 15 and cuts the mantissa from 23 to 10 bits. 1.0f has exponent
// 127, which becomes 15, and gives 0x3C00.
constexpr uint16_t keFloatToHalf(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const uint32_t exponent = (bits >> 23) & 0xffu;
    uint32_t mantissa = bits & 0x7fffffu;
    if (exponent == 0xffu) // infinity or NaN
        return static_cast<uint16_t>(sign | 0x7c00u | (mantissa ? 0x200u : 0u));
    const int halfExponent = static_cast<int>(exponent) - 127 + 15;
    if (halfExponent >= 31)
        return static_cast<uint16_t>(sign | 0x7c00u);
    if (halfExponent <= 0)
    {
        // Below 2^-25, half the smallest subnormal, everything rounds to a signed zero.
        if (halfExponent < -10)
            return static_cast<uint16_t>(sign);
        // Subnormal halves count units of 2^-24 and have no implicit leading bit, so it is made
        // explicit before the shift. For 2^-24 itself halfExponent is -9, the shift 23 and the
        // result 1.
        mantissa |= 0x800000u;
        const uint32_t shift = static_cast<uint32_t>(14 - halfExponent);
        uint32_t half = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1u);
        const uint32_t halfway = 1u << (shift - 1u);
        if (rest > halfway || (rest == halfway && (half & 1u)))
            ++half;
        return static_cast<uint16_t>(sign | half);
    }
    uint32_t half = (static_cast<uint32_t>(halfExponent) << 10) | (mantissa >> 13);
    const uint32_t rest = mantissa & 0x1fffu;
    // 65520 lies halfway above 0x7BFF, which is odd, so it rounds up to 0x7C00, infinity.
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u)))
        ++half; // may carry into the exponent, which is still correct rounding
    return static_cast<uint16_t>(sign | half);
}

constexpr float keHalfToFloat(uint16_t half)
{
    const uint32_t sign = (half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1fu;
    uint32_t mantissa = half & 0x3ffu;
    if (exponent == 0x1fu)
        return std::bit_cast<float>(sign | 0x7f800000u | (mantissa << 13));
    if (exponent == 0)
    {
        if (mantissa == 0)
            return std::bit_cast<float>(sign);
        // Normalises a subnormal; the loop ends because the mantissa is not zero here. Mantissa 1
        // takes ten shifts, leaving e = 9 and exponent 112 - 9 = 103, which is 2^-24.
        int e = -1;
        do
        {
            ++e;
            mantissa <<= 1;
        } while (!(mantissa & 0x400u));
        return std::bit_cast<float>(sign | static_cast<uint32_t>(127 - 15 - e) << 23 |
                                    (mantissa & 0x3ffu) << 13);
    }
    return std::bit_cast<float>(sign | (exponent + 127 - 15) << 23 | mantissa << 13);
}
