// Light streaks: the bright parts of an image smeared along one axis in
// both directions, a few passes each with growing sample spacing, then
// added onto a target.
#pragma once

#include "core/KeIrrPtr.h"
#include "render/CKePostCompose.h"
#include "render/CKePostEffect.h"
#include "render/SKeRenderSettings.h"

class CKePostStreak final : public irr::IReferenceCounted
{
public:
    // The settings record is read at each render and must outlive this.
    CKePostStreak(KeIrrPtr<CKePostEffect> maxIntensity, KeIrrPtr<CKePostEffect> draw,
                  KeIrrPtr<CKePostCompose> compose, const SKeStreakSettings* settings);

    // Adds the streaks of source onto destination; work0 and work1 are two
    // targets of one size (the streaks' resolution).
    bool renderStreak(irr::video::IVideoDriver* driver, irr::video::ITexture* destination,
                      irr::video::ITexture* source, irr::video::ITexture* work0,
                      irr::video::ITexture* work1);

    // Passes per direction.
    static constexpr int kPasses = 4;

private:
    bool drawPasses(irr::video::ITexture* work0, irr::video::ITexture* work1);

    KeIrrPtr<CKePostEffect> maxIntensity_;
    KeIrrPtr<CKePostEffect> draw_;
    KeIrrPtr<CKePostCompose> compose_;
    const SKeStreakSettings* settings_;
};
