/*
 * Marks the command as a block's end, then leaves the rest to the base setup.
 */
#include "render/CKeRenderCmdEndBlock.h"

#include "core/KeLog.h"
#include "render/CKeRenderServices.h"
#include "render/CKeRendererCtxAdv.h"

using namespace irr;
bool CKeRenderCmdEndBlock::setup(SBuildContext& build, const SKeRenderCommand& record)
{
    kind_ = EKind::EndBlock;
    return CKeRenderCmd::setup(build, record);
}
