// Saving the frame as an image file; the type follows the extension (.png,
// .bmp, .jpg, .tga, and whatever else Irrlicht writes).
#pragma once

#include "core/KeIrrlicht.h"

class IKeVideoDriverExt;

// The back buffer of the engine's device as it stands: call it after the
// frame is drawn and before it is presented. 0 or -1.
int keScreenShot(const char* path);
// The same with the driver and its extension given.
int keSaveScreenShot(irr::video::IVideoDriver* driver, IKeVideoDriverExt* driverExt,
                     const char* path);
