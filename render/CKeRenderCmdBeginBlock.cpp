/*
 * Marks the command as a block's start, then leaves the rest to the base setup.
 */
#include "render/CKeRenderCmdBeginBlock.h"

#include "core/KeLog.h"
#include "render/CKeRenderServices.h"
#include "render/CKeRendererCtxAdv.h"

using namespace irr;
bool CKeRenderCmdBeginBlock::setup(SBuildContext& build, const SKeRenderCommand& record)
{
    kind_ = EKind::BeginBlock;
    return CKeRenderCmd::setup(build, record);
}
