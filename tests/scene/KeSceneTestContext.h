// A running engine on a device of the tests' choice, whose scene context the
// object and light commands work on.
#pragma once

#include "core/KeLog.h"
#include "render/CKeSceneManager.h"
#include "scene/KeLights.h"
#include "scene/KeObjects.h"
#include "scene/KeSceneContext.h"
#include "tests/KeLogCapture.h"
#include "tests/support/KeTestEngine.h"

#include <string>
#include <vector>

class KeSceneTestContext
{
public:
    explicit KeSceneTestContext(irr::video::E_DRIVER_TYPE driver = irr::video::EDT_NULL,
                                irr::u32 width = 64, irr::u32 height = 64)
    {
        if (!engine.start(driver, width, height))
            return;
        KeEngineDevice& running = *engine.running();
        device = KeIrrPtr<irr::IrrlichtDevice>::share(running.device.get());
        sceneExt = KeIrrPtr<CKeSceneManager>::share(running.sceneExt.get());
        // The engine's own camera would be the active one: tests place theirs.
        running.camera->remove();
        running.camera = nullptr;
        running.rideAnimator = nullptr;
    }

    irr::scene::ISceneManager* scene() const { return device->getSceneManager(); }

    KeTestEngine engine;
    KeIrrPtr<irr::IrrlichtDevice> device;
    KeIrrPtr<CKeSceneManager> sceneExt;
};
