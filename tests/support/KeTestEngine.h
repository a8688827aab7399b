// The one way tests build the engine: an engine object whose records every
// layer uses (files plain, no scenes), and on request a running engine over a
// device of the test's choice. Destroying it ends everything it made.
#pragma once

#include "app/KeEngine.h"
#include "core/KeIrrlicht.h"

class KeTestEngine
{
public:
    KeTestEngine() = default;

    // Runs an engine on the driver at the size (windowed, no vsync, no light
    // pre-pass); false when it could not be made.
    bool start(irr::video::E_DRIVER_TYPE driver = irr::video::EDT_NULL, irr::u32 width = 64,
               irr::u32 height = 64);

    KeEngine& engine() { return engine_; }
    // Null while no engine runs.
    KeEngineDevice* running() const { return engine_.running(); }
    irr::IrrlichtDevice* device() const;

private:
    KeEngine engine_;
};
