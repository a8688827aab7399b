/*
 * Reads the clear switches and colour once in setup, then sets and clears the target on each
 * execution.
 */
#include "render/CKeRenderCmdClear.h"

#include "core/KeLog.h"
#include "render/CKeRenderServices.h"
#include "render/CKeRendererCtxAdv.h"

#include <algorithm>

using namespace irr;
bool CKeRenderCmdClear::setup(SBuildContext& build, const SKeRenderCommand& record)
{
    if (!CKeRenderCmd::setup(build, record) || !bindFirstOutput(build, record, output_))
        return false;
    clearColor_ = intParameter(record, "ClearTarget", 0) != 0;
    clearDepth_ = intParameter(record, "ClearZBuffer", 0) != 0;
    useBackground_ = intParameter(record, "UseBgColor", 0) != 0;
    if (const SKeCommandParameter* p = record.find("ClearColor"))
    {
        // A parameter of another kind than FLOAT3 gives its first value to all three channels, a
        // grey. Values are clamped, then rounded: 0.5 becomes 127.5 + 0.5 = 128, and 2.0 becomes
        // 255.
        const auto channel = [&](int i)
        {
            const float v = p->kind == KE_CMD_PARAM_FLOAT3 ? p->value[i] : p->value[0];
            return u32(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
        };
        color_ = video::SColor(255, channel(0), channel(1), channel(2));
    }
    return true;
}

void CKeRenderCmdClear::execute(SExecContext& exec)
{
    // Without a context, the colour from setup is used even with UseBgColor.
    const video::SColor color =
        useBackground_ && exec.context ? exec.context->getFrameInfo().clearColor : color_;
    exec.driverExt->setRenderTarget(resolve(output_, exec), clearColor_, clearDepth_, color);
}
