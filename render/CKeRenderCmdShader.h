// Draws one screen quad with an effect ("Shader") into its outputs
// Color0 to Color4, the inputs s0 to s19 bound to the sampler of their number.
#pragma once

#include "core/KeIrrPtr.h"
#include "render/CKeRenderCmd.h"

class CKeRenderCmdShader final : public CKeRenderCmd
{
public:
    bool setup(SBuildContext& build, const SKeRenderCommand& record) override;
    bool isEnabled(const SExecContext& exec) const override;
    void execute(SExecContext& exec) override;

private:
    KeIrrPtr<CKeEffect> effect_;
    std::vector<SBinding> inputs_;
    std::vector<SBinding> outputs_;
    int view_ = 0;
};
