// The gamma pass from "Source" into its output; with "When" set it follows
// the settings' gamma switch and otherwise hands the source on.
#pragma once

#include "render/CKeRenderCmd.h"

class CKeRenderCmdGamma final : public CKeRenderCmd
{
public:
    bool setup(SBuildContext& build, const SKeRenderCommand& record) override;
    void execute(SExecContext& exec) override;

private:
    SBinding source_;
    SBinding output_;
    bool when_ = false;
};
