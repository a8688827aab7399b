/*
 * Applies the context's gamma pass, or passes the source through if the pass is absent or switched
 * off.
 */
#include "render/CKeRenderCmdGamma.h"

#include "core/KeLog.h"
#include "render/CKeRenderServices.h"
#include "render/CKeRendererCtxAdv.h"

using namespace irr;
bool CKeRenderCmdGamma::setup(SBuildContext& build, const SKeRenderCommand& record)
{
    if (!CKeRenderCmd::setup(build, record) || !bindInput(build, record, "Source", source_) ||
        !bindFirstOutput(build, record, output_))
        return false;
    when_ = intParameter(record, "When", 0) != 0;
    return true;
}

void CKeRenderCmdGamma::execute(SExecContext& exec)
{
    CKePostGamma* gamma = exec.context ? exec.context->getGamma() : nullptr;
    // With When at 0 the pass runs whatever the settings say; with any other value both post
    // effects and gamma must be on.
    const bool on =
        !when_ || (postEffectsOn(exec) && exec.context->getRenderSettings().gammaEnabled);
    if (!on || !gamma)
        return passThrough(exec, source_, output_);
    video::ITexture* source = nullptr;
    video::ITexture* output = nullptr;
    resolvePair(exec, source_, output_, source, output);
    gamma->render(exec.driver, output, source);
}
