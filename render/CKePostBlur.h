// One pass of a separable Gaussian blur ("GaussianBlur.hlsl"), horizontal or
// vertical, between two targets of one size.
#pragma once

#include "core/KeIrrPtr.h"
#include "render/CKePostEffect.h"

class CKePostBlur final : public irr::IReferenceCounted
{
public:
    // `fullWidth` is the width radii are given in (the screen's): a target
    // of half that width is blurred over half as many of its own texels.
    CKePostBlur(KeIrrPtr<CKePostEffect> effect, irr::u32 fullWidth);

    // Draws source into destination blurred along one axis over `radius`
    // full-size pixels, scaled by `weight`. The effect receives "Direction",
    // "Radius" (in the source's own texels) and "Intensity".
    bool blur(irr::video::IVideoDriver* driver, irr::video::ITexture* destination,
              irr::video::ITexture* source, bool horizontal, float radius, float weight);

    void setFullWidth(irr::u32 fullWidth) { fullWidth_ = fullWidth; }

private:
    KeIrrPtr<CKePostEffect> effect_;
    irr::u32 fullWidth_;
};
