/*
 * Blurs the source into the output, or passes the source through when switched off or when the
 * context offers no blur effect.
 */
#include "render/CKeRenderCmdDownSample.h"

#include "core/KeLog.h"
#include "render/CKeRenderServices.h"
#include "render/CKeRendererCtxAdv.h"

using namespace irr;
bool CKeRenderCmdDownSample::setup(SBuildContext& build, const SKeRenderCommand& record)
{
    if (!CKeRenderCmd::setup(build, record) || !bindInput(build, record, "Source", source_) ||
        !bindFirstOutput(build, record, output_))
        return false;
    when_ = intParameter(record, "When", 0) != 0;
    return true;
}

void CKeRenderCmdDownSample::execute(SExecContext& exec)
{
    CKePostEffect* blur =
        exec.context ? exec.context->getPostEffect(EKeCtxShader::DownSampleBlur) : nullptr;
    const SKeRenderSettings* settings = exec.context ? &exec.context->getRenderSettings() : nullptr;
    // With When at 0 the settings are not consulted. Otherwise post effects and glow must both be
    // on, and an intensity of 0 counts as off, as it does in the glow command.
    const bool on =
        !when_ || (postEffectsOn(exec) && settings->glowEnabled && settings->glowIntensity != 0);
    if (!on || !blur)
        return passThrough(exec, source_, output_);
    video::ITexture* source = nullptr;
    video::ITexture* output = nullptr;
    resolvePair(exec, source_, output_, source, output);
    blur->render(output, {source});
}
