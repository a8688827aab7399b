// The drawn node for both stages: its placement, a radius that bounds it
// from the origin, whether the camera is inside it, and its object number.
#pragma once

#include "effects/IKeEffectBind.h"
#include "render/SKeBindSources.h"

#include <memory>

class CKeEffectBindNode final : public IKeEffectBind
{
public:
    explicit CKeEffectBindNode(std::shared_ptr<const SKeBindSources> sources);

    // False (logged) when the draw names no node.
    bool onSetMaterial(const irr::video::SMaterial& material, const SKePassUse& passUse,
                       int userData) override;
    KeFxBindFunction getBindFunction(const SKeFxConstBind& constant, int bindData[2]) override;

    irr::scene::ISceneNode* node() const { return node_; }
    irr::scene::ICameraSceneNode* camera() const;

private:
    std::shared_ptr<const SKeBindSources> sources_;
    irr::scene::ISceneNode* node_ = nullptr;
};
