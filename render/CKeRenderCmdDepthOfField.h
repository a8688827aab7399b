// Depth of field from "Source" through "Work" into its output, with
// "Depth": the physical or the artist's pass as the settings choose; with
// depth of field off the source is handed on.
#pragma once

#include "render/CKeRenderCmd.h"

class CKeRenderCmdDepthOfField final : public CKeRenderCmd
{
public:
    bool setup(SBuildContext& build, const SKeRenderCommand& record) override;
    void execute(SExecContext& exec) override;

private:
    SBinding source_;
    SBinding depth_;
    SBinding work_;
    SBinding output_;
};
