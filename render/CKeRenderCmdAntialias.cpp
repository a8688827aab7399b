/*
 * Decides on each run whether antialiasing applies, then feeds the context's antialias object and
 * brings its result to the output. The setup step binds the textures and refuses a display output
 * whose source is no flip-flop set. Execution asks active() first and passes the source through
 * when that says no. Otherwise it picks a destination, runs the pass, and copies only if the
 * result is not yet where it belongs.
 */
#include "render/CKeRenderCmdAntialias.h"

#include "core/KeLog.h"
#include "render/CKeRenderServices.h"
#include "render/CKeRendererCtxAdv.h"

using namespace irr;
bool CKeRenderCmdAntialias::setup(SBuildContext& build, const SKeRenderCommand& record)
{
    if (!CKeRenderCmd::setup(build, record) || !bindInput(build, record, "Source", source_) ||
        !bindInput(build, record, "Work", work_) ||
        !bindInput(build, record, "History", history_) || !bindFirstOutput(build, record, output_))
        return false;
    // Velocity is optional: without the slot, hasVelocity_ stays false and execute() hands over a
    // null velocity texture.
    if (const SKeCommandConnect* velocity = findSlot(record.inputs, "Velocity"))
    {
        if (!bind(build, *velocity, false, velocity_))
            return false;
        hasVelocity_ = true;
    }
    // A display output has no texture to work in, so execute() borrows the next one of the
    // source's set; a plain source has none to lend.
    if (isDisplay(output_) && source_.flipFlop < 0)
    {
        keLog(KE_LOG_ERROR,
              "CKeRenderCmd_Antialias command '%s' : Failed. Use flipflop texture([]) as input "
              "when output is Display",
              record.name.c_str());
        return false;
    }
    when_ = intParameter(record, "When", 0);
    sourceColorSpace_ = intParameter(record, "SourceColorSpace", 0);
    return true;
}

bool CKeRenderCmdAntialias::active(const SExecContext& exec) const
{
    if (!exec.context || !exec.context->isSmaaEnabled() || !exec.context->getAntialias())
        return false;
    const SKeAntialiasSettings& aa = exec.context->getAntialiasSettings();
    // Either half is enough: smaaMode 2 with temporalMode 1 goes on, smaaMode 2 with temporalMode
    // 0 stops here.
    if (aa.smaaMode != 1 && aa.temporalMode == 0)
        return false;
    const int stage = exec.context->getRenderSettings().antialiasStage;
    // 0 accepts any stage; a When of 2 at stage 1 is refused.
    return when_ == 0 || when_ == stage;
}

void CKeRenderCmdAntialias::execute(SExecContext& exec)
{
    if (!active(exec))
        return passThrough(exec, source_, output_);
    const SKeRenderSettings& settings = exec.context->getRenderSettings();
    // 1 counts as encoded regardless of settings, 2 follows the gamma switch, and other values
    // mean not encoded.
    const bool gammaEncoded =
        sourceColorSpace_ == 1 ||
        (sourceColorSpace_ == 2 && postEffectsOn(exec) && settings.gammaEnabled);
    video::ITexture* work = resolve(work_, exec);
    video::ITexture* history = resolve(history_, exec);
    video::ITexture* velocity = hasVelocity_ ? resolve(velocity_, exec) : nullptr;
    // Must be resolved before the advance below, after which the same binding yields the set's
    // next texture.
    video::ITexture* source = resolve(source_, exec);
    const bool display = isDisplay(output_);
    video::ITexture* destination = nullptr;
    if (display)
    {
        // The set's next texture is the working destination; the result
        // goes to the renderer's target.
        advance(source_, exec);
        destination = resolve(source_, exec);
    }
    else
    {
        if (sameFlipFlop(source_, output_))
            advance(source_, exec);
        destination = resolve(output_, exec);
    }
    // Set only when the display output has no final target, so the pass itself draws to the back
    // buffer.
    const bool final = display && !exec.finalTarget;
    video::ITexture* result = exec.context->getAntialias()->antialias(
        exec.driver, exec.driverExt, exec.services, destination, source, work, history, velocity,
        final, gammaEncoded, exec.cameraCut);
    // Nothing new ("nothing rendered"): the source is what the output
    // should hold, also when the set moved on to a texture without it.
    video::ITexture* into = display ? exec.finalTarget : destination;
    if (result == source || (!result && !final))
    {
        copyInto(exec, source, into);
        return;
    }
    // The final pass put the result on the back buffer itself (a null
    // result is the back buffer).
    if (!final && result != into)
        copyInto(exec, result, into);
}
