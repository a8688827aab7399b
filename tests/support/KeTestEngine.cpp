/*
 * Turns a test's driver and size into an engine start request, with antialiasing off as well.
 */
#include "tests/support/KeTestEngine.h"

bool KeTestEngine::start(irr::video::E_DRIVER_TYPE driver, irr::u32 width, irr::u32 height)
{
    SKeSettings request;
    request.width = static_cast<int>(width);
    request.height = static_cast<int>(height);
    request.vsync = false;
    request.antialias = 0;
    request.lightPrePass = 0;
    // Every driver type other than EDT_NULL is run as OpenGL.
    request.driver = driver == irr::video::EDT_NULL ? EKeDriver::Null : EKeDriver::OpenGL;
    return engine_.start(request);
}

irr::IrrlichtDevice* KeTestEngine::device() const
{
    return running() ? running()->device.get() : nullptr;
}
