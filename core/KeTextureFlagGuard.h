// Sets one texture-creation flag of a driver for a scope and restores the
// driver's own value on leaving, whatever path leaves it.
#pragma once

#include <irrlicht/IVideoDriver.h>

class KeTextureFlagGuard
{
public:
    KeTextureFlagGuard(irr::video::IVideoDriver* driver, irr::video::E_TEXTURE_CREATION_FLAG flag,
                       bool value)
        : driver_(driver), flag_(flag), saved_(driver->getTextureCreationFlag(flag))
    {
        driver_->setTextureCreationFlag(flag_, value);
    }
    ~KeTextureFlagGuard() { driver_->setTextureCreationFlag(flag_, saved_); }
    KeTextureFlagGuard(const KeTextureFlagGuard&) = delete;
    KeTextureFlagGuard& operator=(const KeTextureFlagGuard&) = delete;

private:
    irr::video::IVideoDriver* driver_;
    irr::video::E_TEXTURE_CREATION_FLAG flag_;
    bool saved_;
};
