// Copies its input into its output, texel for texel.
#pragma once

#include "render/CKeRenderCmd.h"

class CKeRenderCmdCopy final : public CKeRenderCmd
{
public:
    bool setup(SBuildContext& build, const SKeRenderCommand& record) override;
    void execute(SExecContext& exec) override;

private:
    SBinding input_;
    SBinding output_;
};
