// Sets its output as render target, clearing colour and/or depth: the
// scene's background colour with "UseBgColor", else "ClearColor" (0 to 1).
#pragma once

#include "render/CKeRenderCmd.h"

class CKeRenderCmdClear final : public CKeRenderCmd
{
public:
    bool setup(SBuildContext& build, const SKeRenderCommand& record) override;
    void execute(SExecContext& exec) override;

private:
    SBinding output_;
    bool clearColor_ = false;
    bool clearDepth_ = false;
    bool useBackground_ = false;
    irr::video::SColor color_{255, 0, 0, 0};
};
