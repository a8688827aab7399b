/*
 * Chooses the probes that light the drawn node and uploads their indices, weights and positions.
 * onSetMaterial copies the active probes into positions_ and list_ and computes the blend once;
 * the send functions only read those results, so it must run first for each node. With no active
 * probes it still succeeds, leaving counts and weights at 0. keBlendProbes does the choosing and
 * depends on nothing but its arguments.
 */
#include "render/CKeEffectBindProbes.h"

#include "core/KeLog.h"
#include "effects/SKePassUse.h"
#include "render/IKeProbes.h"

#include <algorithm>
#include <array>
#include <optional>

using namespace irr;

namespace
{

using Bind = CKeEffectBindProbes;

constexpr float kShortestSegment = 0.000001f;

// Where `at` projects on the segment from a to b, as a fraction of it; none
// when the projection falls outside.
std::optional<float> segmentFraction(const core::vector3df& a, const core::vector3df& b,
                                     const core::vector3df& at)
{
    const core::vector3df segment = b - a;
    const float lengthSq = segment.getLengthSQ();
    // Two probes at practically the same place would divide by zero; fraction 0 gives the first of
    // them the full weight.
    if (lengthSq < kShortestSegment * kShortestSegment)
        return 0.0f;
    // For a = (0,0,0), b = (10,0,0) and a point at (3,4,0) this is 30 / 100 = 0.3; the sideways
    // distance of 4 has no influence.
    const float t = (at - a).dotProduct(segment) / lengthSq;
    if (t < 0.0f || t > 1.0f)
        return std::nullopt;
    return t;
}

void sendOne(video::IMaterialRendererServices* services, const SKeFxConstBind& constant, float v)
{
    const float values[16] = {v, 0, 0, 0};
    keFxSetFloats(services, constant, values, 1);
}

void sendNearest(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                 const SKeFxConstBind& constant, const int*)
{
    sendOne(services, constant, float(static_cast<Bind&>(bind).blend().nearest));
}

void sendTwoNearest(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                    const SKeFxConstBind& constant, const int*)
{
    const SKeProbeBlend& b = static_cast<Bind&>(bind).blend();
    // Indices travel as floats in the first two components, with their weights in the same order
    // in the last two.
    const float values[16] = {float(b.pair[0]), float(b.pair[1]), b.weight[0], b.weight[1]};
    keFxSetFloats(services, constant, values, 4);
}

void sendCount(IKeEffectBind& bind, video::IMaterialRendererServices* services,
               const SKeFxConstBind& constant, const int*)
{
    sendOne(services, constant, float(static_cast<Bind&>(bind).count()));
}

void sendListCount(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                   const SKeFxConstBind& constant, const int*)
{
    const auto& self = static_cast<Bind&>(bind);
    // Capped to match the uploaded list: with twelve probes ProbesCount sends 12 and this sends
    // 10.
    sendOne(services, constant, float(std::min(self.count(), Bind::kMaxListed)));
}

void sendList(IKeEffectBind& bind, video::IMaterialRendererServices* services,
              const SKeFxConstBind& constant, const int*)
{
    const std::vector<float>& list = static_cast<Bind&>(bind).list();
    keFxSetFloatArray(services, constant, list.data(), int(list.size()));
}

} // namespace

SKeProbeBlend keBlendProbes(const std::vector<core::vector3df>& probes, const core::vector3df& at)
{
    SKeProbeBlend blend;
    if (probes.empty())
        return blend;
    // The three nearest, nearest first; fewer when the set is smaller.
    std::array<int, 3> order = {0, 0, 0};
    const size_t ranked = std::min<size_t>(3, probes.size());
    std::vector<int> all(probes.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = int(i);
    // Sorts indices rather than positions, so the results still refer to the caller's order. Only
    // the leading entries need to be in order.
    std::partial_sort(all.begin(), all.begin() + long(ranked), all.end(),
                      [&](int a, int b) {
                          return probes[size_t(a)].getDistanceFromSQ(at) <
                                 probes[size_t(b)].getDistanceFromSQ(at);
                      });
    std::copy_n(all.begin(), ranked, order.begin());
    blend.nearest = order[0];
    // The result if no neighbour qualifies: both indices name the nearest probe and it keeps
    // weight 1.
    blend.pair[0] = blend.pair[1] = order[0];
    blend.weight[0] = 1.0f;
    for (size_t other = 1; other < ranked; ++other)
    {
        // The second nearest is tried first, and the third only if the point lies outside that
        // segment. As order[0] is the nearest, the fraction does not go past about one half, so
        // the neighbour never outweighs it.
        const auto t = segmentFraction(probes[size_t(order[0])], probes[size_t(order[other])], at);
        if (!t)
            continue;
        blend.pair[1] = order[other];
        // The weights add up to 1: a fraction of 0.3 gives the nearest probe 0.7 and its neighbour
        // 0.3.
        blend.weight[0] = 1.0f - *t;
        blend.weight[1] = *t;
        break;
    }
    return blend;
}

CKeEffectBindProbes::CKeEffectBindProbes(std::shared_ptr<const SKeBindSources> sources)
    : sources_(std::move(sources))
{
}

bool CKeEffectBindProbes::onSetMaterial(const video::SMaterial&, const SKePassUse& passUse, int)
{
    if (!passUse.node)
    {
        keLogError("CKeEffectBindProbes::onSetMaterial : Missing matExt->Node");
        return false;
    }
    // Emptied for each material, otherwise the probes of the previous draw would stay in front of
    // the new ones.
    positions_.clear();
    list_.clear();
    const IKeProbes* probes = sources_->sceneExt ? sources_->sceneExt->getActiveProbes() : nullptr;
    const u32 count = probes ? probes->getProbeCount() : 0;
    for (u32 i = 0; i < count; ++i)
    {
        const core::vector3df p = probes->getProbePosition(i);
        positions_.push_back(p);
        if (i < u32(kMaxListed))
            list_.insert(list_.end(), {p.X, p.Y, p.Z, probes->getProbeRadius(i)});
    }
    // The blend ranks all positions, not just the listed ones, so its indices can be kMaxListed or
    // higher.
    blend_ = keBlendProbes(positions_, passUse.node->getAbsolutePosition());
    return true;
}

KeFxBindFunction CKeEffectBindProbes::getBindFunction(const SKeFxConstBind& constant, int*)
{
    const std::string& s = constant.semantic;
    if (s == "ProbeNearest")
        return &sendNearest;
    if (s == "Probes2Nearest")
        return &sendTwoNearest;
    if (s == "ProbesCount")
        return &sendCount;
    if (s == "ProbesList")
        return &sendList;
    if (s == "ProbesListCount")
        return &sendListCount;
    return nullptr;
}
