// The drawn particle node's HyperVoxels surface for both stages: particle
// colour, size, rotation and the gradient keys ("LWHV_" semantics).
#pragma once

#include "effects/IKeEffectBind.h"

class IKeSurfaceLightwaveHV;

class CKeEffectBindLightwaveHV final : public IKeEffectBind
{
public:
    // False (logged) without a node, its extension, a surface for the
    // material or when that surface is not a HyperVoxels one.
    bool onSetMaterial(const irr::video::SMaterial& material, const SKePassUse& passUse,
                       int userData) override;
    KeFxBindFunction getBindFunction(const SKeFxConstBind& constant, int bindData[2]) override;

    const IKeSurfaceLightwaveHV* surface() const { return surface_; }

private:
    const IKeSurfaceLightwaveHV* surface_ = nullptr;
};
