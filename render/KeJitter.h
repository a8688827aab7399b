// Sub-pixel jitter of the projection for temporal antialiasing: each frame
// the image moves by a fraction of a pixel taken from a fixed pattern (or
// from a random generator), so that blending the frames with their history
// averages several sample positions per pixel.
#pragma once

#include <cstdint>
#include <irrlicht/matrix4.h>
#include <irrlicht/vector2d.h>

// The antialias settings' jitter codes; any other code is random.
enum class EKeJitterPattern
{
    None = 0,
    TwoSamples = 1,
    FourSamples = 2,
    EightSamples = 3,
    Random = 4,
};

EKeJitterPattern keJitterPatternFromCode(int code);

class KeJitter
{
public:
    explicit KeJitter(EKeJitterPattern pattern = EKeJitterPattern::None) : pattern_(pattern) {}

    void setPattern(EKeJitterPattern pattern) { pattern_ = pattern; }
    EKeJitterPattern getPattern() const { return pattern_; }

    // The offset in pixels (x right, y up in clip space) for frame n. The
    // random pattern draws from the generator, whose state carries on from
    // frame to frame, so asking twice gives two offsets.
    irr::core::vector2df offset(irr::u32 frameNumber);

    // A translation by (2x / width, 2y / height, 0) in clip space, meant to
    // come after the projection: jitterMatrix(...) * projection, as Irrlicht
    // products apply their right-hand matrix first.
    irr::core::matrix4 jitterMatrix(irr::u32 frameNumber, irr::u32 width, irr::u32 height);

    // The matrix of the next jittered frame: frame numbers count up by one
    // each time a jittered frame is set up, from 0.
    irr::core::matrix4 nextFrameMatrix(irr::u32 width, irr::u32 height)
    {
        return jitterMatrix(frameNumber_++, width, height);
    }
    irr::u32 getFrameNumber() const { return frameNumber_; }

    // The history weight of a blend level of 0: one over the samples the
    // pattern cycles through (1 without jitter, 1/128 for random).
    float historyBlendFactor() const;

    // The next value of the generator, 0 to 32767.
    int nextRandom();

private:
    EKeJitterPattern pattern_;
    // The classic linear congruential generator's state, seeded as the C
    // library seeds it before any srand.
    std::uint32_t randomState_ = 1;
    irr::u32 frameNumber_ = 0;
};
