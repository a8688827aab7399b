/*
 * Sends a source texture through the context's post chain and sees that an image reaches the
 * output even when the chain is absent or returns nothing. The setup step rejects bindings that
 * leave no second texture to write to. Execution chooses a destination and an alternate, runs the
 * chain inside a view scope, then copies the result if it is not in place.
 */
#include "render/CKeRenderCmdPostProc.h"

#include "core/KeLog.h"
#include "render/CKeRenderServices.h"
#include "render/CKeRendererCtxAdv.h"

using namespace irr;
bool CKeRenderCmdPostProc::setup(SBuildContext& build, const SKeRenderCommand& record)
{
    if (!CKeRenderCmd::setup(build, record) || !bindInput(build, record, "Source", source_) ||
        !bindFirstOutput(build, record, output_))
        return false;
    if (const SKeCommandConnect* work = findSlot(record.inputs, "Work"))
    {
        if (!bind(build, *work, false, work_))
            return false;
        hasWork_ = true;
    }
    if (isDisplay(output_) && source_.flipFlop < 0 && !hasWork_)
    {
        keLog(KE_LOG_ERROR,
              "CKeRenderCmd_PostProc command '%s' : Failed. when output is Display, need to use "
              "flipflop texture([]) as source or set a Work",
              record.name.c_str());
        return false;
    }
    // Compares plain references only; a flip-flop set shared by source and output is handled by
    // advancing it in execute().
    const bool sameTexture = source_.ref.kind == KE_TEXREF_PLAIN &&
                             output_.ref.kind == KE_TEXREF_PLAIN &&
                             source_.texture == output_.texture;
    if (sameTexture && !hasWork_)
    {
        keLog(KE_LOG_ERROR,
              "CKeRenderCmd_PostProc command '%s' : Failed. when source=target need to use a "
              "work texture",
              record.name.c_str());
        return false;
    }
    if (const SKeCommandParameter* p = record.find("Render"); p && p->kind == KE_CMD_PARAM_STRING)
        tag_ = p->text;
    view_ = intParameter(record, "View", 0);
    return true;
}

void CKeRenderCmdPostProc::execute(SExecContext& exec)
{
    CKePostChain* chain = exec.context ? exec.context->getPostChain() : nullptr;
    const SKeRenderSettings* settings = exec.context ? &exec.context->getRenderSettings() : nullptr;
    const bool glow =
        settings && postEffectsOn(exec) && settings->glowEnabled && settings->glowIntensity != 0;
    video::ITexture* work = hasWork_ ? resolve(work_, exec) : nullptr;
    video::ITexture* source = resolve(source_, exec);
    video::ITexture* destination = nullptr;
    const bool display = isDisplay(output_);
    // A flip-flop source lends its set's next texture as destination. Without one the display case
    // falls back to Work, which setup() has made sure exists.
    if (display && source_.flipFlop >= 0)
    {
        advance(source_, exec);
        destination = resolve(source_, exec);
    }
    else if (display)
        destination = work;
    else
    {
        if (sameFlipFlop(source_, output_))
            advance(source_, exec);
        destination = resolve(output_, exec);
    }
    // Work is the alternate unless it is absent or already the destination; then the source takes
    // that part.
    video::ITexture* alternate = work && work != destination ? work : source;
    video::ITexture* result = source;
    if (chain)
    {
        KeCmdViewScope view(exec.driver, exec.smgr, view_, nullptr);
        result = chain->apply(exec.driver, exec.services, destination, source, alternate,
                              tag_.empty() ? nullptr : tag_.c_str(), true, glow);
        if (!result)
            result = source;
    }
    video::ITexture* into = display ? exec.finalTarget : destination;
    // A display result is copied every time, because the chain was given a working texture and not
    // the final target.
    if (result != into || display)
        copyInto(exec, result, into);
}
