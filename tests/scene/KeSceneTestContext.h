// A scene context on a device of the tests' choice, and a log capture.
#pragma once

#include "core/KeLog.h"
#include "render/CKeSceneManager.h"
#include "scene/KeLights.h"
#include "scene/KeObjects.h"
#include "scene/KeSceneContext.h"
#include "tests/KeLogCapture.h"
#include "tests/render/KeTestDevice.h"

#include <string>
#include <vector>

class KeSceneTestContext
{
public:
    explicit KeSceneTestContext(irr::video::E_DRIVER_TYPE driver = irr::video::EDT_NULL,
                                irr::u32 width = 64, irr::u32 height = 64)
        : device(keTestDevice(driver, width, height)),
          objects(keIdTableCreate(KE_ID_TABLE_CAPACITY)),
          lights(keIdTableCreate(KE_ID_TABLE_CAPACITY)),
          cubeMaps(keIdTableCreate(KE_ID_TABLE_CAPACITY))
    {
        if (!device)
            return;
        sceneExt = KeIrrPtr<CKeSceneManager>::adopt(new CKeSceneManager(device.get(), nullptr));
        SKeSceneContext& context = keSceneContext();
        context.device = device.get();
        context.sceneExt = sceneExt.get();
        context.objects = objects.get();
        context.lights = lights.get();
        context.cubeMaps = cubeMaps.get();
    }
    ~KeSceneTestContext()
    {
        keDeleteAllObjects();
        keDeleteAllLights();
        keSceneContext() = SKeSceneContext();
    }

    irr::scene::ISceneManager* scene() const { return device->getSceneManager(); }

    KeIrrPtr<irr::IrrlichtDevice> device;
    KeIrrPtr<CKeSceneManager> sceneExt;
    KeIdTablePtr objects;
    KeIdTablePtr lights;
    KeIdTablePtr cubeMaps;
};
