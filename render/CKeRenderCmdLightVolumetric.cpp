/*
 * Draws the frame's volumetric lights under the view chosen in setup, and does nothing when the
 * context has no volumetric renderer.
 */
#include "render/CKeRenderCmdLightVolumetric.h"

#include "core/KeLog.h"
#include "render/CKeRenderServices.h"
#include "render/CKeRendererCtxAdv.h"
#include "render/gl/IKeVideoDriverExt.h"

using namespace irr;
bool CKeRenderCmdLightVolumetric::setup(SBuildContext& build, const SKeRenderCommand& record)
{
    if (!CKeRenderCmd::setup(build, record) || !bindFirstOutput(build, record, output_))
        return false;
    view_ = intParameter(record, "View", 0);
    viewNode_ = viewLight(build, record);
    return true;
}

void CKeRenderCmdLightVolumetric::execute(SExecContext& exec)
{
    CKeRenderLightVolumetric* volumetric = exec.context ? exec.context->getVolumetric() : nullptr;
    if (!volumetric)
        return;
    // Stays open until the function ends, so it covers the render call. Its mirroring is compared
    // with the frame's: the flag passed on is true when exactly one of the two is mirrored.
    KeCmdViewScope view(exec.driver, exec.smgr, view_, viewNode_);
    video::ITexture* target = resolve(output_, exec);
    // The volumetric renderer draws into the target already set when given
    // none: the back buffer is set here first.
    if (!target)
        exec.driverExt->setRenderTarget(nullptr, false, false, video::SColor(0));
    volumetric->render(target, *exec.lists[int(EList::Lights)], exec.context->getShadowPool(),
                       exec.mirrored != view.mirrored());
}
