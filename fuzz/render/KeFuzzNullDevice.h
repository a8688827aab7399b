// A null-driver device for the render fuzzers, with the engine's log and
// Irrlicht's own logging silenced so a run prints only libFuzzer's lines.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "core/KeLog.h"

inline KeIrrPtr<irr::IrrlichtDevice> keFuzzNullDevice()
{
    keSetLogLevel(KE_LOG_NONE);
    keSetDebugOutputHook([](std::string_view) {});
    irr::SIrrlichtCreationParameters params;
    params.DriverType = irr::video::EDT_NULL;
    params.LoggingLevel = irr::ELL_NONE;
    return KeIrrPtr<irr::IrrlichtDevice>::adopt(irr::createDeviceEx(params));
}
