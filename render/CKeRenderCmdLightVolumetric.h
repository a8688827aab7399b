// Adds the frame's volumetric lights into its output, shadowed by the maps
// the light pass gave them.
#pragma once

#include "render/CKeRenderCmd.h"

class CKeRenderCmdLightVolumetric final : public CKeRenderCmd
{
public:
    bool setup(SBuildContext& build, const SKeRenderCommand& record) override;
    void execute(SExecContext& exec) override;

private:
    SBinding output_;
    int view_ = 0;
    irr::scene::ILightSceneNode* viewNode_ = nullptr;
};
