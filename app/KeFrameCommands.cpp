/*
 * The clock, the event loop and the target mark look the engine up on each call and give 0, false
 * or nothing without one.
 */
#include "app/KeFrameCommands.h"

#include "app/KeEngine.h"
#include "render/KeRendering.h"

#include <chrono>
#include <thread>

int keTimer()
{
    KeEngineDevice* engine = keEngineDevice();
    if (!engine || !engine->device || !engine->device->getTimer())
        return 0;
    const irr::u32 now = engine->device->getTimer()->getTime();
    // The origin sits in the engine object, so a newly made engine counts from 0 again.
    if (!engine->timerOrigin)
        engine->timerOrigin = now;
    // Unsigned subtraction survives a wrap of the 32-bit timer: origin 4294967290 and now 10 give
    // 16.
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

bool keRun()
{
    KeEngineDevice* engine = keEngineDevice();
    return engine && engine->device && engine->device->run();
}

void keSleep(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void keHasPrecalcRenderTargets(bool precalc)
{
    KeEngineDevice* engine = keEngineDevice();
    if (engine && precalc)
        engine->rendering.targetsRendered = true;
}
