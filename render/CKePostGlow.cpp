/*
 * Builds a glow image in the second target of the half-size level and adds it onto the
 * destination. The source is multiplied by its alpha, shrunk level by level, blurred at each level
 * in use and summed back up from the smallest. A plan computed from the glow size decides which
 * levels take part and how strongly. Any step that fails stops the chain before the destination is
 * touched.
 */
#include "render/CKePostGlow.h"

#include "core/KeLog.h"

#include <algorithm>

using namespace irr;

int SKeGlowPlan::levelsUsed() const
{
    return static_cast<int>(
        std::count_if(weights.begin(), weights.end(), [](float weight) { return weight > 0.f; }));
}

SKeGlowPlan keGlowPlan(float size)
{
    // Size 20 gives g = 1.25, so the weights are 1, 1, 0.25, 0, 0 and three levels are used, with
    // radii 20, 40 and 80. Size 40 gives g = 2.5 and weights 1, 1, 1, 1, 0.5.
    const float g = size / 16.f;
    SKeGlowPlan plan;
    plan.weights = {1.f, 1.f, std::clamp(g - 1.f, 0.f, 1.f), std::clamp(g - 1.5f, 0.f, 1.f),
                    std::clamp(g - 2.f, 0.f, 1.f)};
    plan.radii = {size, 2.f * size, 4.f * size, 8.f * size, 16.f * size};
    return plan;
}

CKePostGlow::CKePostGlow(KeIrrPtr<CKePostEffect> alphaMul, KeIrrPtr<CKePostEffect> downSample,
                         KeIrrPtr<CKePostBlur> blur, KeIrrPtr<CKePostCompose> compose,
                         KeIrrPtr<CKePostStreak> streak,
                         const std::array<std::array<video::ITexture*, 2>, KE_GLOW_LEVELS>& levels,
                         video::ITexture* spareHalf)
    : alphaMul_(std::move(alphaMul)), downSample_(std::move(downSample)), blur_(std::move(blur)),
      compose_(std::move(compose)), streak_(std::move(streak)), levels_(levels),
      spareHalf_(spareHalf)
{
}

video::ITexture* CKePostGlow::safeSource(video::ITexture* halfSource)
{
    if (halfSource != levels_[0][1])
        return halfSource;
    keLog(KE_LOG_ERROR, "CKePostGlow error: Half Source cannot be set to Texture Half [1]");
    // The glow is built in that very target: work from a copy instead of
    // reading and writing one texture in one pass.
    const video::SColor black(0);
    // Composing adds to what the target holds, so the spare is cleared to black first; at
    // intensity 1 the sum is then a plain copy.
    if (!spareHalf_ || !alphaMul_->setTarget(spareHalf_, &black))
        return nullptr;
    return compose_->compose(nullptr, spareHalf_, halfSource, 1.f) ? spareHalf_ : nullptr;
}

bool CKePostGlow::renderGlow(video::IVideoDriver* driver, video::ITexture* destination,
                             video::ITexture* halfSource, float size, float intensity, bool streaks)
{
    if (!alphaMul_ || !downSample_ || !blur_ || !compose_ || !halfSource)
        return false;
    for (const auto& pair : levels_)
        if (!pair[0] || !pair[1])
            return false;
    video::ITexture* source = safeSource(halfSource);
    if (!source)
        return false;
    const SKeGlowPlan plan = keGlowPlan(size);

    bool ok = alphaMul_->render(levels_[0][1], {source});
    // Weights never rise from one level to the next, so a level in use never reads from one that
    // was left out. All shrinking is done before any blurring, so each level starts from an
    // unblurred image.
    for (int level = 1; level < KE_GLOW_LEVELS && ok; ++level)
        if (plan.weights[level] > 0.f)
            ok = downSample_->render(levels_[level][1], {levels_[level - 1][1]});
    for (int level = KE_GLOW_LEVELS - 1; level >= 0 && ok; --level)
    {
        if (plan.weights[level] <= 0.f)
            continue;
        const auto& pair = levels_[level];
        // The pair's first target is only the stop between the two blur directions. The weight
        // goes into one of them, otherwise it would count twice.
        ok = blur_->blur(driver, pair[0], pair[1], true, plan.radii[level], plan.weights[level]) &&
             blur_->blur(driver, pair[1], pair[0], false, plan.radii[level], 1.f);
    }
    // Smallest first, so that each sum already carries the levels below it: with three levels, 2
    // is added into 1, then 1 into 0.
    for (int level = KE_GLOW_LEVELS - 1; level >= 1 && ok; --level)
        if (plan.weights[level] > 0.f)
            ok = compose_->compose(driver, levels_[level - 1][1], levels_[level][1], 1.f);
    // The quarter-size pair can serve as work space now, since its glow is already summed into
    // level 0. Without a streak object this step is skipped and is not a failure.
    if (ok && streaks && streak_)
        ok = streak_->renderStreak(driver, levels_[0][1], source, levels_[1][0], levels_[1][1]);
    return ok && compose_->compose(driver, destination, levels_[0][1], intensity);
}
