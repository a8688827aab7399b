/*
 * Picks a sub-pixel offset for a frame, turns it into a clip-space translation and gives the
 * matching history weight. The fixed patterns depend only on the frame number, while the random
 * one ignores it and advances the generator.
 */
#include "render/KeJitter.h"

#include <array>

using namespace irr;

namespace
{

// The four x values and the four y values are all different, a quarter pixel apart, so every frame
// adds a new row and column.
const std::array<core::vector2df, 4> kFourSamples = {
    core::vector2df(-0.375f, 0.125f), core::vector2df(0.375f, -0.125f),
    core::vector2df(0.125f, 0.375f), core::vector2df(-0.125f, -0.375f)};

const std::array<core::vector2df, 8> kEightSamples = {
    core::vector2df(0.0804022f, -0.201951f),  core::vector2df(-0.0803822f, 0.198049f),
    core::vector2df(0.319618f, 0.0804022f),   core::vector2df(-0.201951f, -0.319598f),
    core::vector2df(-0.319598f, 0.319618f),   core::vector2df(-0.441166f, -0.0803822f),
    core::vector2df(0.198049f, 0.441186f),    core::vector2df(0.441186f, -0.441166f)};

} // namespace

EKeJitterPattern keJitterPatternFromCode(int code)
{
    switch (code)
    {
    case 0:
        return EKeJitterPattern::None;
    case 1:
        return EKeJitterPattern::TwoSamples;
    case 2:
        return EKeJitterPattern::FourSamples;
    case 3:
        return EKeJitterPattern::EightSamples;
    // Negative codes end up here as well.
    default:
        return EKeJitterPattern::Random;
    }
}

int KeJitter::nextRandom()
{
    // Unsigned arithmetic wraps at 32 bits by definition, which the generator relies on. From the
    // initial state 1 the first value is 41.
    randomState_ = randomState_ * 214013u + 2531011u;
    return static_cast<int>((randomState_ >> 16) & 0x7fffu);
}

core::vector2df KeJitter::offset(u32 frameNumber)
{
    switch (pattern_)
    {
    case EKeJitterPattern::None:
        return {0.f, 0.f};
    case EKeJitterPattern::TwoSamples:
        return (frameNumber & 1u) ? core::vector2df(0.25f, -0.25f)
                                  : core::vector2df(-0.25f, 0.25f);
    case EKeJitterPattern::FourSamples:
        // Frame 5 uses entry 1.
        return kFourSamples[frameNumber % 4];
    case EKeJitterPattern::EightSamples:
        return kEightSamples[frameNumber % 8];
    case EKeJitterPattern::Random:
        break;
    }
    // y is drawn before x; swapping the lines would change the sequence of offsets. Draws of 0 and
    // 32767 map to -0.5 and 0.5.
    const float y = static_cast<float>(nextRandom()) / 32767.f - 0.5f;
    const float x = static_cast<float>(nextRandom()) / 32767.f - 0.5f;
    return {x, y};
}

core::matrix4 KeJitter::jitterMatrix(u32 frameNumber, u32 width, u32 height)
{
    // Taken before the size check, so the random generator advances even when the result is the
    // identity.
    const core::vector2df pixels = offset(frameNumber);
    core::matrix4 out;
    if (width == 0 || height == 0)
        return out;
    // Clip space is 2 units wide, hence the factor: 0.25 pixels at width 1000 is a shift of
    // 0.0005.
    out.setTranslation(core::vector3df(2.f * pixels.X / static_cast<f32>(width),
                                       2.f * pixels.Y / static_cast<f32>(height), 0.f));
    return out;
}

// These weights must stay in step with the pattern lengths used in offset.
float KeJitter::historyBlendFactor() const
{
    switch (pattern_)
    {
    case EKeJitterPattern::None:
        return 1.f;
    case EKeJitterPattern::TwoSamples:
        return 0.5f;
    case EKeJitterPattern::FourSamples:
        return 0.25f;
    case EKeJitterPattern::EightSamples:
        return 0.125f;
    case EKeJitterPattern::Random:
        break;
    }
    return 1.f / 128.f;
}
