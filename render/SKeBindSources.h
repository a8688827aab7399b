// Where the engine's binds read render state from. The engine manager owns
// one and hands it to every bind it registers; the bootstrap fills in what
// exists only later (the scene-manager extension). Tests fill their own.
#pragma once

#include "core/KeIrrlicht.h"
#include "render/IKeSceneManager.h"

class CKeEventReceiver;
class IKeLastFrameInfo;
class IKeVideoDriverExt;

struct SKeBindSources
{
    irr::IrrlichtDevice* device = nullptr;
    IKeVideoDriverExt* driverExt = nullptr; // blend factor of glowing surfaces; may be null
    CKeEventReceiver* events = nullptr;     // mouse; may be null
    // Scene time and active probes; may be null. Not held: it goes before
    // the engine manager, and nothing draws after that.
    IKeSceneManager* sceneExt = nullptr;
    // Null: the record of the renderer manager in use, which comes and goes
    // with the renderers.
    IKeLastFrameInfo* lastFrameInfo = nullptr;
};

// The last-frame record the binds read now, or null.
IKeLastFrameInfo* keBindLastFrameInfo(const SKeBindSources& sources);
