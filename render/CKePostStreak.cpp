/*
 * Adds light streaks to a destination. A threshold pass puts the source's bright parts into the
 * second work target, a series of passes smears them along one direction, and a second series
 * smears that result the opposite way. The finished streaks are then composed onto the
 * destination.
 */
#include "render/CKePostStreak.h"

#include <cmath>
#include <numbers>

using namespace irr;

CKePostStreak::CKePostStreak(KeIrrPtr<CKePostEffect> maxIntensity, KeIrrPtr<CKePostEffect> draw,
                             KeIrrPtr<CKePostCompose> compose, const SKeStreakSettings* settings)
    : maxIntensity_(std::move(maxIntensity)), draw_(std::move(draw)), compose_(std::move(compose)),
      settings_(settings)
{
}

// Four passes alternating between the work targets, ending in work1.
bool CKePostStreak::drawPasses(video::ITexture* work0, video::ITexture* work1)
{
    CKeEffect* effect = draw_->getEffect();
    bool ok = true;
    // The input must be in work1. Pass 1 reads it and writes work0, pass 2 goes back, and so on;
    // only an even number of passes ends in work1, where the caller looks for the result.
    for (int pass = 1; pass <= kPasses && ok; ++pass)
    {
        effect->setFloatByName("passn", static_cast<float>(pass));
        const bool intoWork0 = pass % 2 == 1;
        ok = draw_->render(intoWork0 ? work0 : work1, {intoWork0 ? work1 : work0});
    }
    return ok;
}

bool CKePostStreak::renderStreak(video::IVideoDriver* driver, video::ITexture* destination,
                                 video::ITexture* source, video::ITexture* work0,
                                 video::ITexture* work1)
{
    if (!maxIntensity_ || !draw_ || !compose_ || !settings_ || !maxIntensity_->getEffect() ||
        !draw_->getEffect() || !source || !work0 || !work1)
        return false;
    maxIntensity_->getEffect()->setFloatByName("Threshold", settings_->threshold);
    if (!maxIntensity_->render(work1, {source}))
        return false;

    CKeEffect* effect = draw_->getEffect();
    // The setting is in degrees: 0 gives direction (1, 0), 90 gives about (0, 1).
    const float angle = settings_->angle * std::numbers::pi_v<float> / 180.f;
    float direction[2] = {std::cos(angle), std::sin(angle)};
    effect->setFloatsByName("direction", direction, 2);
    effect->setFloatsByName("colorize", settings_->colorize.data(), 3);
    // A setting of 0 gives 1, and 3 gives 0.7.
    effect->setFloatByName("attenuation", 1.f - 0.1f * settings_->attenuation);
    if (!drawPasses(work0, work1))
        return false;
    // The second run starts from the first run's result in work1, not from the thresholded image.
    direction[0] = -direction[0];
    direction[1] = -direction[1];
    effect->setFloatsByName("direction", direction, 2);
    if (!drawPasses(work0, work1))
        return false;
    return compose_->compose(driver, destination, work1, 0.1f * settings_->intensity);
}
