// Creating and ending the running engine: the Irrlicht device, the file
// system mounts, the engine layer, the camera and the ID tables, all members
// of the process's engine object (KeEngine).
#pragma once

#include "app/SKeSettings.h"
#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"

// 0 on success, 1 on failure (also without an engine object); the failing
// step's text is then the bootstrap message (keGetBootstrapMessage).
// The settings are resolved first (keResolveSettings).
int keCreateEngine(const SKeSettings& settings);
// Releases everything keCreateEngine made; harmless when nothing exists.
void keEndEngine();

// Creates a device; a device with a window is tried a few times, as a busy
// X server can refuse a connection for a moment.
KeIrrPtr<irr::IrrlichtDevice> keCreateDevice(const irr::SIrrlichtCreationParameters& params);

// The device creation parameters for resolved settings.
irr::SIrrlichtCreationParameters keDeviceParameters(const SKeSettings& settings);
