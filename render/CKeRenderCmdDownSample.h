// The down-sample blur from "Source" into its (smaller) output; with "When"
// set only while glow is on.
#pragma once

#include "render/CKeRenderCmd.h"

class CKeRenderCmdDownSample final : public CKeRenderCmd
{
public:
    bool setup(SBuildContext& build, const SKeRenderCommand& record) override;
    void execute(SExecContext& exec) override;

private:
    SBinding source_;
    SBinding output_;
    bool when_ = false;
};
