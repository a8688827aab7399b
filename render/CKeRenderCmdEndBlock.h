// Closes the innermost open block.
#pragma once

#include "render/CKeRenderCmd.h"

// Has no work of its own when executed; its kind, set in setup(), matters.
class CKeRenderCmdEndBlock final : public CKeRenderCmd
{
public:
    bool setup(SBuildContext& build, const SKeRenderCommand& record) override;
    void execute(SExecContext& exec) override { (void)exec; }
};
