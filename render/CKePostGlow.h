// Glow: the glowing part of a half-size image (colour times alpha) blurred
// on a pyramid of half- to thirty-second-size targets, each level wider than
// the last, summed back up and added onto the destination; optionally with
// light streaks.
#pragma once

#include "core/KeIrrPtr.h"
#include "render/CKePostBlur.h"
#include "render/CKePostCompose.h"
#include "render/CKePostEffect.h"
#include "render/CKePostStreak.h"

#include <array>

// Levels of the pyramid, half size first.
constexpr int KE_GLOW_LEVELS = 5;

// What one glow size asks of the pyramid.
struct SKeGlowPlan
{
    // Weight of each level's blur; 0 leaves the level out.
    std::array<float, KE_GLOW_LEVELS> weights{};
    // Blur radius of each level, in full-size pixels.
    std::array<float, KE_GLOW_LEVELS> radii{};
    int levelsUsed() const;
};

// The weights and radii for glow size `size`: the half and quarter levels
// always, the eighth above size 16, the sixteenth above 24, the
// thirty-second above 32, each fading in over 8 or 16 units of size.
SKeGlowPlan keGlowPlan(float size);

class CKePostGlow final : public irr::IReferenceCounted
{
public:
    // levels[k] is the target pair of level k (half size first); the sixty-
    // fourth pair is not used.
    CKePostGlow(KeIrrPtr<CKePostEffect> alphaMul, KeIrrPtr<CKePostEffect> downSample,
                KeIrrPtr<CKePostBlur> blur, KeIrrPtr<CKePostCompose> compose,
                KeIrrPtr<CKePostStreak> streak,
                const std::array<std::array<irr::video::ITexture*, 2>, KE_GLOW_LEVELS>& levels,
                irr::video::ITexture* spareHalf);

    // Adds the glow of halfSource onto destination with `intensity`. A
    // halfSource that is "HalfScreen[1]" (where the glow is built) is
    // reported and first copied to the spare half-size target.
    bool renderGlow(irr::video::IVideoDriver* driver, irr::video::ITexture* destination,
                    irr::video::ITexture* halfSource, float size, float intensity, bool streaks);

private:
    irr::video::ITexture* safeSource(irr::video::ITexture* halfSource);

    KeIrrPtr<CKePostEffect> alphaMul_;
    KeIrrPtr<CKePostEffect> downSample_;
    KeIrrPtr<CKePostBlur> blur_;
    KeIrrPtr<CKePostCompose> compose_;
    KeIrrPtr<CKePostStreak> streak_;
    std::array<std::array<irr::video::ITexture*, 2>, KE_GLOW_LEVELS> levels_;
    irr::video::ITexture* spareHalf_;
};
