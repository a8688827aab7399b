// Runs the scene's camera shaders tagged as "Render" names (none: the
// untagged ones) from "Source" into its output, flip-flopping with "Work".
#pragma once

#include "render/CKeRenderCmd.h"

class CKeRenderCmdPostProc final : public CKeRenderCmd
{
public:
    bool setup(SBuildContext& build, const SKeRenderCommand& record) override;
    void execute(SExecContext& exec) override;

private:
    SBinding source_;
    SBinding work_;
    bool hasWork_ = false;
    SBinding output_;
    std::string tag_;
    int view_ = 0;
};
