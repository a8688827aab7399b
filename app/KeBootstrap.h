// Creating and ending the running engine: the Irrlicht device, the file
// system mounts, the engine layer, the camera and the ID tables, all members
// of the process's engine object (KeEngine).
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"

// Which Irrlicht video driver the engine runs on.
enum KeDriverKind : int
{
    KE_DRIVER_DEFAULT = -1, // OpenGL
    KE_DRIVER_OPENGL = 0,
    KE_DRIVER_NULL = 1, // headless: no window, no rendering
};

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

// 0 on success, 1 on failure (also without an engine object); the failing
// step's text is then the bootstrap message (keGetBootstrapMessage).
int keCreateEngine(const KeEngineRequest& request);
// Releases everything keCreateEngine made; harmless when nothing exists.
void keEndEngine();

// Creates a device; a device with a window is tried a few times, as a busy
// X server can refuse a connection for a moment.
KeIrrPtr<irr::IrrlichtDevice> keCreateDevice(const irr::SIrrlichtCreationParameters& params);

// The device creation parameters for a request.
irr::SIrrlichtCreationParameters keDeviceParameters(const KeEngineRequest& request);
