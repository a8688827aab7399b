// Creating and ending the engine: the Irrlicht device, the file system
// mounts, the engine layer, the camera and the ID tables, all reachable from
// the engine context.
#pragma once

#include "app/KeContext.h"
#include "core/KeIrrlicht.h"

// The values keSetup resolved from its parameters.
struct KeEngineRequest
{
    int windowX = -1; // -1: placed by the system
    int windowY = -1;
    int width = 640;
    int height = 480;
    int bits = 32;
    bool fullScreen = false;
    bool vsync = true;
    int antialias = 1;
    int lightPrePass = 1;
    int stereo = 0;
    KeDriverKind driver = KE_DRIVER_OPENGL;
};

// 0 on success, 1 on failure; the failing step's text is then the bootstrap
// message (keGetBootstrapMessage).
int keCreateEngine(const KeEngineRequest& request);
// Releases everything keCreateEngine made; harmless when nothing exists.
void keEndEngine();
// Creates the engine layer over the device; 0 or 1.
int keIrrlicht();

// Creates a device; a device with a window is tried a few times, as a busy
// X server can refuse a connection for a moment.
KeIrrPtr<irr::IrrlichtDevice> keCreateDevice(const irr::SIrrlichtCreationParameters& params);

// The device creation parameters for a request.
irr::SIrrlichtCreationParameters keDeviceParameters(const KeEngineRequest& request);
