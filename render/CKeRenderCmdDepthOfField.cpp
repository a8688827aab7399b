/*
 * Runs one of two depth of field passes, chosen from the render settings on each execution. All
 * four bindings are required in setup, so a missing one fails the build even if the effect is
 * never switched on.
 */
#include "render/CKeRenderCmdDepthOfField.h"

#include "core/KeLog.h"
#include "render/CKeRenderServices.h"
#include "render/CKeRendererCtxAdv.h"

using namespace irr;
bool CKeRenderCmdDepthOfField::setup(SBuildContext& build, const SKeRenderCommand& record)
{
    return CKeRenderCmd::setup(build, record) && bindInput(build, record, "Source", source_) &&
           bindInput(build, record, "Depth", depth_) && bindInput(build, record, "Work", work_) &&
           bindFirstOutput(build, record, output_);
}

void CKeRenderCmdDepthOfField::execute(SExecContext& exec)
{
    CKePostDof* dof = exec.context ? exec.context->getDof() : nullptr;
    // The object is tested first, since it is null without a context and the settings are read
    // through that context.
    if (!dof || !postEffectsOn(exec) || !exec.context->getRenderSettings().dofEnabled)
        return passThrough(exec, source_, output_);
    const SKeRenderSettings& settings = exec.context->getRenderSettings();
    video::ITexture* depth = resolve(depth_, exec);
    video::ITexture* work = resolve(work_, exec);
    video::ITexture* source = nullptr;
    video::ITexture* output = nullptr;
    resolvePair(exec, source_, output_, source, output);
    // 0 selects the physical pass; other values select the artist's pass, which alone receives
    // dofRadiusScale.
    if (settings.dofAdvanced == 0)
        dof->renderPhysical(exec.driver, output, source, depth, work);
    else
        dof->renderArtist(exec.driver, output, source, depth, work, settings.dofRadiusScale);
}
