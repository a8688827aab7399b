// Draws one of the frame's node lists ("RenderList") into its outputs Color0
// to Color4 for a pass, with a technique, material overrides and the
// selection sets of the nodes' extensions.
#pragma once

#include "render/CKeRenderCmd.h"
#include "render/IKeRenderServices.h"

class CKeRenderCmdRenderObjects final : public CKeRenderCmd
{
public:
    bool setup(SBuildContext& build, const SKeRenderCommand& record) override;
    bool isEnabled(const SExecContext& exec) const override;
    void execute(SExecContext& exec) override;

private:
    std::vector<SBinding> outputs_;
    EList list_ = EList::Visible;
    int pass_ = 8;
    std::string technique_;
    SKeNodeOverrides overrides_;
    irr::u32 hideSet_ = 0;
    irr::u32 showSet_ = 0;
    int separateAlpha_ = 0;
    int view_ = 0;
    irr::scene::ILightSceneNode* viewNode_ = nullptr;
};
