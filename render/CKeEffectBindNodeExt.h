// The drawn node's extension for both stages: its reflection cube maps and
// box, and its world matrix of the previous frame (velocity).
#pragma once

#include "effects/IKeEffectBind.h"
#include "render/SKeBindSources.h"

#include <memory>

class IKeSceneNodeExt;

class CKeEffectBindNodeExt final : public IKeEffectBind
{
public:
    explicit CKeEffectBindNodeExt(std::shared_ptr<const SKeBindSources> sources);

    // False (logged) when the draw names no node or the node has no
    // extension.
    bool onSetMaterial(const irr::video::SMaterial& material, const SKePassUse& passUse,
                       int userData) override;
    KeFxBindFunction getBindFunction(const SKeFxConstBind& constant, int bindData[2]) override;

    // The node's world matrix of the previous frame; its current one when
    // the last frame did not record it (no motion rather than a jump).
    irr::core::matrix4 prevWorld() const;
    // Previous projection · previous view · prevWorld.
    irr::core::matrix4 prevWorldViewProjection(const irr::core::matrix4& currentView,
                                               const irr::core::matrix4& currentProjection) const;
    IKeSceneNodeExt* ext() const { return ext_; }

private:
    std::shared_ptr<const SKeBindSources> sources_;
    irr::scene::ISceneNode* node_ = nullptr;
    IKeSceneNodeExt* ext_ = nullptr;
};
