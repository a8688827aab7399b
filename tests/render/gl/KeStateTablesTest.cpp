/*
 * Checks the functions that turn engine and Irrlicht state codes into OpenGL enums against tables
 * written out by hand, and the conversion between float and half. Each state test passes a mapping
 * function and its table to expectTable, which compares entry by entry. Codes just outside a table
 * are listed too and must map to nothing.
 */
#include "render/gl/IKeVideoDriverExt.h"
#include "render/images/KeHalfFloat.h"
#include "render/gl/KeGL.h"
#include "render/gl/KeGLStateTables.h"

#include <gtest/gtest.h>
#include <optional>

namespace
{

// An empty gl means that the code has no OpenGL counterpart. That differs from GL_ZERO, which is
// the number 0 held in a filled optional.
struct Mapping
{
    int code;
    std::optional<KeGLenum> gl;
};

void expectTable(std::optional<KeGLenum> (*map)(int), std::initializer_list<Mapping> table)
{
    // EXPECT lets the loop finish, so one run reports each wrong code.
    for (const Mapping& m : table)
        EXPECT_EQ(map(m.code), m.gl) << "code " << m.code;
}

TEST(StateTables, BlendFactorsAreIrrlichtsCodesPlusTheConstant)
{
    expectTable(keGLBlendFactor, {{0, GL_ZERO},
                                  {1, GL_ONE},
                                  {2, GL_DST_COLOR},
                                  {3, GL_ONE_MINUS_DST_COLOR},
                                  {4, GL_SRC_COLOR},
                                  {5, GL_ONE_MINUS_SRC_COLOR},
                                  {6, GL_SRC_ALPHA},
                                  {7, GL_ONE_MINUS_SRC_ALPHA},
                                  {8, GL_DST_ALPHA},
                                  {9, GL_ONE_MINUS_DST_ALPHA},
                                  {10, GL_SRC_ALPHA_SATURATE},
                                  {KE_BLEND_FACTOR_CONSTANT, GL_CONSTANT_COLOR},
                                  {11, std::nullopt},
                                  {-1, std::nullopt}});
}

// Code 0 stands for no operation and maps to nothing. Codes 6 to 9 fall back to plain GL_MIN for
// even and GL_MAX for odd codes.
TEST(StateTables, BlendOperations)
{
    expectTable(keGLBlendOperation, {{0, std::nullopt},
                                     {1, GL_FUNC_ADD},
                                     {2, GL_FUNC_SUBTRACT},
                                     {3, GL_FUNC_REVERSE_SUBTRACT},
                                     {4, GL_MIN},
                                     {5, GL_MAX},
                                     {6, GL_MIN},
                                     {7, GL_MAX},
                                     {8, GL_MIN},
                                     {9, GL_MAX},
                                     {10, std::nullopt}});
}

TEST(StateTables, StencilOperationsAndComparisons)
{
    // GL_INCR and GL_DECR stop at the ends of the range, while the WRAP forms go round: in 8 bits,
    // 255 plus one stays 255 or becomes 0.
    expectTable(keGLStencilOp, {{0, std::nullopt},
                                {1, GL_KEEP},
                                {2, GL_ZERO},
                                {3, GL_REPLACE},
                                {4, GL_INCR},
                                {5, GL_DECR},
                                {6, GL_INVERT},
                                {7, GL_INCR_WRAP},
                                {8, GL_DECR_WRAP},
                                {9, std::nullopt}});
    // Unlike the operations above, code 0 is valid here and compares as GL_ALWAYS, the same as
    // code 7.
    expectTable(keGLStencilFunc, {{0, GL_ALWAYS},
                                  {1, GL_LEQUAL},
                                  {2, GL_EQUAL},
                                  {3, GL_LESS},
                                  {4, GL_NOTEQUAL},
                                  {5, GL_GEQUAL},
                                  {6, GL_GREATER},
                                  {7, GL_ALWAYS},
                                  {8, GL_NEVER},
                                  {9, std::nullopt}});
}

TEST(HalfFloat, RoundTripsAndRounds)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    // Covers both signed zeros, the largest finite half (65504), overflow to infinity (1e6 gives
    // 0x7c00) and the smallest subnormal, 2^-24.
    for (const Case& c : {Case{0.f, 0x0000}, Case{-0.f, 0x8000}, Case{1.f, 0x3c00},
                          Case{-2.f, 0xc000}, Case{65504.f, 0x7bff}, Case{1e6f, 0x7c00},
                          Case{5.9604645e-8f, 0x0001}, Case{0.333333f, 0x3555}})
    {
        EXPECT_EQ(keFloatToHalf(c.value), c.half) << c.value;
        // These two inputs lose information on the way to half, so converting back cannot return
        // them.
        if (c.half != 0x7c00 && c.value != 0.333333f)
        {
            EXPECT_EQ(keHalfToFloat(c.half), c.value) << c.value;
        }
    }
    EXPECT_EQ(keFloatToHalf(1.f + 1.f / 4096.f), 0x3c00); // halfway rounds to even
}

} // namespace
