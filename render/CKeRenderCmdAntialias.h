// SMAA and/or the temporal history blend from "Source" (with "Work",
// "History" and "Velocity") into its output, when the context has SMAA and
// the settings ask for it at the stage "When" names; otherwise the source
// is handed on.
#pragma once

#include "render/CKeRenderCmd.h"

class CKeRenderCmdAntialias final : public CKeRenderCmd
{
public:
    bool setup(SBuildContext& build, const SKeRenderCommand& record) override;
    void execute(SExecContext& exec) override;

private:
    bool active(const SExecContext& exec) const;

    SBinding source_;
    SBinding work_;
    SBinding history_;
    SBinding velocity_;
    bool hasVelocity_ = false;
    SBinding output_;
    int when_ = 0;
    int sourceColorSpace_ = 0;
};
