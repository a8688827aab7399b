#include "app/KeFrameCommands.h"

#include "app/KeEngine.h"
#include "render/KeRendering.h"

int keTimer()
{
    KeEngineDevice* engine = keEngineDevice();
    if (!engine || !engine->device || !engine->device->getTimer())
        return 0;
    const irr::u32 now = engine->device->getTimer()->getTime();
    if (!engine->timerOrigin)
        engine->timerOrigin = now;
    return static_cast<int>(now - *engine->timerOrigin);
}

void keSync()
{
    keRenderFrame();
}

void keRenderSetDebug(int mode)
{
    if (IKeRendererCtx* context = keRendererContext())
        context->getFrameInfo().debugDisplay = static_cast<irr::u32>(mode);
}
