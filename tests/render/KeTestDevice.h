// Devices for the render tests: the null driver for headless tests, the
// OpenGL driver (under Xvfb) for tests that check pixels.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"

#include <cstdlib>

inline KeIrrPtr<irr::IrrlichtDevice> keTestDevice(irr::video::E_DRIVER_TYPE type,
                                                  irr::u32 width = 64, irr::u32 height = 64)
{
    irr::SIrrlichtCreationParameters params;
    params.DriverType = type;
    params.WindowSize = irr::core::dimension2du(width, height);
    params.LoggingLevel = getenv("KEST_IRR_LOG") ? irr::ELL_INFORMATION : irr::ELL_NONE;
    params.Stencilbuffer = true;
    params.ZBufferBits = 24;
    params.Bits = 32;
    return KeIrrPtr<irr::IrrlichtDevice>::adopt(irr::createDeviceEx(params));
}
