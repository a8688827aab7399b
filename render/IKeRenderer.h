// A way of drawing the frame.
#pragma once

#include "shader/SShaderMacro.h"

#include <irrlicht/IReferenceCounted.h>
#include <irrlicht/ITexture.h>
#include <irrlicht/irrString.h>

class IKeRenderer : public irr::IReferenceCounted
{
public:
    ~IKeRenderer() override = default;

    // Draws the scene into target, the back buffer when it is null.
    virtual bool render(irr::video::ITexture* target) = 0;
    // The engine effect a material is drawn with. By default none: the
    // material keeps Irrlicht's own rendering.
    virtual bool getMaterialEffect(irr::core::stringc& outEffectFile, SShaderMacroList& outMacros,
                                   int materialType)
    {
        (void)materialType;
        outEffectFile = "";
        outMacros.clear();
        return true;
    }
    virtual bool init() = 0;
};
