// Sub-pixel jitter: the offsets of every pattern for chosen frame numbers,
// the clip-space translation they become, and the random generator's state
// carrying on from frame to frame.
#include "render/KeJitter.h"

#include <gtest/gtest.h>

namespace
{

struct SOffsetCase
{
    EKeJitterPattern pattern;
    irr::u32 frame;
    float x, y;
};

const SOffsetCase kOffsets[] = {
    {EKeJitterPattern::None, 0, 0.f, 0.f},
    {EKeJitterPattern::None, 7, 0.f, 0.f},
    {EKeJitterPattern::TwoSamples, 1, 0.25f, -0.25f},
    {EKeJitterPattern::TwoSamples, 2, -0.25f, 0.25f},
    {EKeJitterPattern::TwoSamples, 0, -0.25f, 0.25f},
    {EKeJitterPattern::FourSamples, 0, -0.375f, 0.125f},
    {EKeJitterPattern::FourSamples, 1, 0.375f, -0.125f},
    {EKeJitterPattern::FourSamples, 2, 0.125f, 0.375f},
    {EKeJitterPattern::FourSamples, 7, -0.125f, -0.375f},
    {EKeJitterPattern::EightSamples, 0, 0.0804022f, -0.201951f},
    {EKeJitterPattern::EightSamples, 3, -0.201951f, -0.319598f},
    {EKeJitterPattern::EightSamples, 5, -0.441166f, -0.0803822f},
    {EKeJitterPattern::EightSamples, 15, 0.441186f, -0.441166f},
};

TEST(KeJitter, PatternsGiveTheirOffsetsForFrameNumbers)
{
    for (const SOffsetCase& c : kOffsets)
    {
        KeJitter jitter(c.pattern);
        const irr::core::vector2df offset = jitter.offset(c.frame);
        EXPECT_FLOAT_EQ(offset.X, c.x) << "pattern " << int(c.pattern) << " frame " << c.frame;
        EXPECT_FLOAT_EQ(offset.Y, c.y) << "pattern " << int(c.pattern) << " frame " << c.frame;
    }
}

TEST(KeJitter, CodesOutsideTheFixedPatternsAreRandom)
{
    EXPECT_EQ(keJitterPatternFromCode(0), EKeJitterPattern::None);
    EXPECT_EQ(keJitterPatternFromCode(3), EKeJitterPattern::EightSamples);
    EXPECT_EQ(keJitterPatternFromCode(4), EKeJitterPattern::Random);
    EXPECT_EQ(keJitterPatternFromCode(-1), EKeJitterPattern::Random);
}

// The generator from its start state gives 41, 18467, 6334, 26500: y comes
// from the first draw of a frame, x from the second, and the next frame
// goes on where this one stopped whatever its number.
TEST(KeJitter, RandomDrawsCarryOnAcrossFrames)
{
    KeJitter jitter(EKeJitterPattern::Random);
    const irr::core::vector2df first = jitter.offset(0);
    EXPECT_FLOAT_EQ(first.Y, 41.f / 32767.f - 0.5f);
    EXPECT_FLOAT_EQ(first.X, 18467.f / 32767.f - 0.5f);
    const irr::core::vector2df second = jitter.offset(0);
    EXPECT_FLOAT_EQ(second.Y, 6334.f / 32767.f - 0.5f);
    EXPECT_FLOAT_EQ(second.X, 26500.f / 32767.f - 0.5f);
}

// A clip-space point moves by the offset in pixels: 2 x / width, 2 y / height.
TEST(KeJitter, MatrixTranslatesClipSpaceByTheOffset)
{
    KeJitter jitter(EKeJitterPattern::FourSamples);
    const irr::core::matrix4 m = jitter.jitterMatrix(2, 1280, 720);
    irr::core::vector3df point(0.5f, -0.25f, 0.75f);
    m.transformVect(point);
    EXPECT_FLOAT_EQ(point.X, 0.5f + 2.f * 0.125f / 1280.f);
    EXPECT_FLOAT_EQ(point.Y, -0.25f + 2.f * 0.375f / 720.f);
    EXPECT_FLOAT_EQ(point.Z, 0.75f);
    EXPECT_TRUE(KeJitter().jitterMatrix(5, 1280, 720).isIdentity());
}

TEST(KeJitter, EachJitteredFrameTakesTheNextFrameNumber)
{
    KeJitter jitter(EKeJitterPattern::TwoSamples);
    const float expectedX[] = {-0.25f, 0.25f, -0.25f};
    for (irr::u32 n = 0; n < 3; ++n)
    {
        EXPECT_EQ(jitter.getFrameNumber(), n);
        const irr::core::matrix4 m = jitter.nextFrameMatrix(100, 100);
        EXPECT_FLOAT_EQ(m.getTranslation().X, 2.f * expectedX[n] / 100.f) << "frame " << n;
    }
    EXPECT_EQ(jitter.getFrameNumber(), 3u);
}

TEST(KeJitter, HistoryShareFollowsTheSampleCount)
{
    const std::pair<EKeJitterPattern, float> cases[] = {
        {EKeJitterPattern::None, 1.f},          {EKeJitterPattern::TwoSamples, 0.5f},
        {EKeJitterPattern::FourSamples, 0.25f}, {EKeJitterPattern::EightSamples, 0.125f},
        {EKeJitterPattern::Random, 1.f / 128.f}};
    for (const auto& [pattern, factor] : cases)
        EXPECT_FLOAT_EQ(KeJitter(pattern).historyBlendFactor(), factor) << int(pattern);
}

} // namespace
