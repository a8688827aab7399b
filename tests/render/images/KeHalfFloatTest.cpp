/*
 * Converts chosen floats to half and back, comparing exact bit patterns at zero, overflow, the
 * smallest subnormal and a rounded value.
 */
#include "render/images/KeHalfFloat.h"

#include <gtest/gtest.h>

namespace
{

TEST(HalfFloat, RoundTripsAndRounds)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    for (const Case& c : {Case{0.f, 0x0000}, Case{-0.f, 0x8000}, Case{1.f, 0x3c00},
                          Case{-2.f, 0xc000}, Case{65504.f, 0x7bff}, Case{1e6f, 0x7c00},
                          Case{5.9604645e-8f, 0x0001}, Case{0.333333f, 0x3555}})
    {
        EXPECT_EQ(keFloatToHalf(c.value), c.half) << c.value;
        // Infinity and the rounded third do not convert back to their inputs.
        if (c.half != 0x7c00 && c.value != 0.333333f)
        {
            EXPECT_EQ(keHalfToFloat(c.half), c.value) << c.value;
        }
    }
    EXPECT_EQ(keFloatToHalf(1.f + 1.f / 4096.f), 0x3c00); // halfway rounds to even
}

} // namespace
