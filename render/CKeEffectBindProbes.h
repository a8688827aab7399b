// The reflection probes around the drawn node for both stages: the nearest
// probe, the pair to blend between and their weights, and the probe list.
#pragma once

#include "effects/IKeEffectBind.h"
#include "render/SKeBindSources.h"

#include <memory>
#include <vector>

class IKeProbes;

// The probes a point blends: indices and weights. With no probe both
// weights are 0, with one probe (or no pair around the point) the nearest
// probe takes weight 1.
struct SKeProbeBlend
{
    int nearest = 0;
    int pair[2] = {0, 0};
    float weight[2] = {0, 0};
};

SKeProbeBlend keBlendProbes(const std::vector<irr::core::vector3df>& probes,
                            const irr::core::vector3df& at);

class CKeEffectBindProbes final : public IKeEffectBind
{
public:
    static constexpr int kMaxListed = 10;

    explicit CKeEffectBindProbes(std::shared_ptr<const SKeBindSources> sources);

    // False (logged) when the draw names no node.
    bool onSetMaterial(const irr::video::SMaterial& material, const SKePassUse& passUse,
                       int userData) override;
    KeFxBindFunction getBindFunction(const SKeFxConstBind& constant, int bindData[2]) override;

    const SKeProbeBlend& blend() const { return blend_; }
    // Position and radius of each of the first kMaxListed probes.
    const std::vector<float>& list() const { return list_; }
    int count() const { return int(positions_.size()); }

private:
    std::shared_ptr<const SKeBindSources> sources_;
    std::vector<irr::core::vector3df> positions_;
    std::vector<float> list_;
    SKeProbeBlend blend_;
};
