/*
 * Binds the first input and first output in setup, then resolves both and copies on each
 * execution.
 */
#include "render/CKeRenderCmdCopy.h"

#include "core/KeLog.h"
#include "render/CKeRenderServices.h"
#include "render/CKeRendererCtxAdv.h"

using namespace irr;
bool CKeRenderCmdCopy::setup(SBuildContext& build, const SKeRenderCommand& record)
{
    if (!CKeRenderCmd::setup(build, record) || !needInputs(record) ||
        !bind(build, record.inputs.front(), false, input_) ||
        !bindFirstOutput(build, record, output_))
        return false;
    // Refused here, at build time, so execute() needs no display case of its own and can treat the
    // output as a texture.
    if (isDisplay(output_))
    {
        keLog(KE_LOG_ERROR, "Error: Copy Node '%s' does not support output to Screen Display",
              record.name.c_str());
        return false;
    }
    return true;
}

void CKeRenderCmdCopy::execute(SExecContext& exec)
{
    video::ITexture* source = nullptr;
    video::ITexture* output = nullptr;
    resolvePair(exec, input_, output_, source, output);
    copyInto(exec, source, output);
}
