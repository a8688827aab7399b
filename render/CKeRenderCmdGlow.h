// Glow built from the half-size "Source" and composed onto its output. With
// "When" set it runs only while the settings' glow is on, with their size,
// intensity and streaks; otherwise with "Radius" and "Intensity", no streaks.
#pragma once

#include "render/CKeRenderCmd.h"

class CKeRenderCmdGlow final : public CKeRenderCmd
{
public:
    bool setup(SBuildContext& build, const SKeRenderCommand& record) override;
    void execute(SExecContext& exec) override;

private:
    SBinding source_;
    SBinding output_;
    bool when_ = false;
    float intensity_ = 1;
    float radius_ = 16;
};
