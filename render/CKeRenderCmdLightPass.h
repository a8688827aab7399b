// Renders the frame's lights, with shadow maps from the context's pool,
// into its output: the light buffer the deferred materials read.
#pragma once

#include "render/CKeRenderCmd.h"

class CKeRenderCmdLightPass final : public CKeRenderCmd
{
public:
    bool setup(SBuildContext& build, const SKeRenderCommand& record) override;
    void execute(SExecContext& exec) override;

private:
    SBinding output_;
    int view_ = 0;
    irr::scene::ILightSceneNode* viewNode_ = nullptr;
};
