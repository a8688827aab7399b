// Devices for the render tests. irrlicht.h itself does not compile as C++20
// (irrXML's template-id constructors), so the one creation function is
// declared here from the library's exported signature.
#pragma once

#include "app/KeIrrPtr.h"

#include <irrlicht/IrrlichtDevice.h>
#include <irrlicht/SIrrCreationParameters.h>

namespace irr
{
extern "C" IrrlichtDevice* createDeviceEx(const SIrrlichtCreationParameters& parameters);
}

inline KeIrrPtr<irr::IrrlichtDevice> keTestDevice(irr::video::E_DRIVER_TYPE type,
                                                  irr::u32 width = 64, irr::u32 height = 64)
{
    irr::SIrrlichtCreationParameters params;
    params.DriverType = type;
    params.WindowSize = irr::core::dimension2du(width, height);
    params.LoggingLevel = irr::ELL_NONE;
    params.Stencilbuffer = true;
    params.ZBufferBits = 24;
    params.Bits = 32;
    return KeIrrPtr<irr::IrrlichtDevice>::adopt(irr::createDeviceEx(params));
}
