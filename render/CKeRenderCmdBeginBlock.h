// Opens a block: when its own switches or condition are off, the renderer
// skips everything up to the matching "EndBlock".
#pragma once

#include "render/CKeRenderCmd.h"

class CKeRenderCmdBeginBlock final : public CKeRenderCmd
{
public:
    bool setup(SBuildContext& build, const SKeRenderCommand& record) override;
    void execute(SExecContext& exec) override { (void)exec; }
};
