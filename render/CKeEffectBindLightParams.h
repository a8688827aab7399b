// The lights a pixel shader loops over: up to five, directional ones first,
// gathered once per draw.
#pragma once

#include "effects/IKeEffectBind.h"
#include "render/KeLightView.h"
#include "render/SKeBindSources.h"

#include <memory>
#include <vector>

class CKeEffectBindLightParams final : public IKeEffectBind
{
public:
    static constexpr int kMaxLights = 5;

    explicit CKeEffectBindLightParams(std::shared_ptr<const SKeBindSources> sources);

    bool onSetMaterial(const irr::video::SMaterial& material, const SKePassUse& passUse,
                       int userData) override;
    KeFxBindFunction getBindFunction(const SKeFxConstBind& constant, int bindData[2]) override;

    // The lights of the last onSetMaterial, in slot order.
    const std::vector<SKeLightValues>& lights() const { return lights_; }

private:
    static void sendCount(IKeEffectBind& bind, irr::video::IMaterialRendererServices* services,
                          const SKeFxConstBind& constant, const int* bindData);
    static void sendParams(IKeEffectBind& bind, irr::video::IMaterialRendererServices* services,
                           const SKeFxConstBind& constant, const int* bindData);

    std::shared_ptr<const SKeBindSources> sources_;
    std::vector<SKeLightValues> lights_;
};

// Chooses at most `limit` of `lights` for a draw at `at`: directional lights
// first in child order, then the others: in child order while all fit, else
// the nearest to `at` first.
std::vector<SKeLightValues> keSelectLights(std::vector<SKeLightValues> lights,
                                           const irr::core::vector3df& at, size_t limit);
