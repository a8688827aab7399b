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
    const SKeCommandParameter* node = record.find("ViewNode");
    if (node && node->kind == KE_CMD_PARAM_LIGHT_NODE && build.lights && node->lightNode >= 0 &&
        size_t(node->lightNode) < build.lights->size())
        viewNode_ = (*build.lights)[size_t(node->lightNode)];
    return true;
}

void CKeRenderCmdLightPass::execute(SExecContext& exec)
{
    CKeRenderLightPass* pass = exec.context ? exec.context->getLightPass() : nullptr;
    if (!pass)
        return;
    KeCmdViewScope view(exec.driver, exec.smgr, view_, viewNode_);
    pass->render(resolve(output_, exec), *exec.lists[int(EList::Lights)],
                 *exec.lists[int(EList::ShadowCasters)], exec.context->getShadowPool(),
                 exec.mirrored != view.mirrored());
}
