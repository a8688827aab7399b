/*
 * Composes glow onto the output, taking its strength from the live settings or from the command's
 * own parameters. Unlike the gamma and down-sample commands it has no pass-through: when it does
 * not run, it returns and leaves the output alone.
 */
#include "render/CKeRenderCmdGlow.h"

#include "core/KeLog.h"
#include "render/CKeRenderServices.h"
#include "render/CKeRendererCtxAdv.h"

using namespace irr;
bool CKeRenderCmdGlow::setup(SBuildContext& build, const SKeRenderCommand& record)
{
    if (!CKeRenderCmd::setup(build, record) || !bindInput(build, record, "Source", source_) ||
        !bindFirstOutput(build, record, output_))
        return false;
    when_ = intParameter(record, "When", 0) != 0;
    // Intensity and radius take effect only with When at 0; otherwise execute() reads the settings
    // in their place.
    intensity_ = floatParameter(record, "Intensity", 1);
    radius_ = floatParameter(record, "Radius", 16);
    return true;
}

void CKeRenderCmdGlow::execute(SExecContext& exec)
{
    CKePostGlow* glow = exec.context ? exec.context->getGlow() : nullptr;
    if (!glow)
        return;
    const SKeRenderSettings& settings = exec.context->getRenderSettings();
    // Switched off, the output keeps the frame it holds: the source is the
    // small glow image, which must not be stretched over it.
    if (when_ && !(postEffectsOn(exec) && settings.glowEnabled && settings.glowIntensity != 0))
        return;
    video::ITexture* source = nullptr;
    video::ITexture* output = nullptr;
    resolvePair(exec, source_, output_, source, output);
    // glowSize fills the argument that radius_ fills in the other branch.
    if (when_)
        glow->renderGlow(exec.driver, output, source, settings.glowSize, settings.glowIntensity,
                         settings.streaksEnabled);
    else
        glow->renderGlow(exec.driver, output, source, radius_, intensity_, false);
}
