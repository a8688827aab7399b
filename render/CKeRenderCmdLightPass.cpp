/*
 * Hands the frame's light and shadow caster lists to the context's light pass, under the view
 * chosen in setup; without a light pass it does nothing.
 */
#include "render/CKeRenderCmdLightPass.h"

#include "core/KeLog.h"
#include "render/CKeRenderServices.h"
#include "render/CKeRendererCtxAdv.h"

using namespace irr;
bool CKeRenderCmdLightPass::setup(SBuildContext& build, const SKeRenderCommand& record)
{
    if (!CKeRenderCmd::setup(build, record) || !bindFirstOutput(build, record, output_))
        return false;
    view_ = intParameter(record, "View", 0);
    viewNode_ = viewLight(build, record);
    return true;
}

void CKeRenderCmdLightPass::execute(SExecContext& exec)
{
    CKeRenderLightPass* pass = exec.context ? exec.context->getLightPass() : nullptr;
    if (!pass)
        return;
    // Opened before the render call, which asks it for mirroring. Two mirrorings cancel out: a
    // mirrored frame with a mirrored view passes false.
    KeCmdViewScope view(exec.driver, exec.smgr, view_, viewNode_);
    pass->render(resolve(output_, exec), *exec.lists[int(EList::Lights)],
                 *exec.lists[int(EList::ShadowCasters)], exec.context->getShadowPool(),
                 exec.mirrored != view.mirrored());
}
