// The output's gamma ("Gamma.hlsl"): linear colour to display colour.
#pragma once

#include "core/KeIrrPtr.h"
#include "render/CKePostEffect.h"

class CKePostGamma final : public irr::IReferenceCounted
{
public:
    explicit CKePostGamma(KeIrrPtr<CKePostEffect> effect);

    // Draws source into destination (null: the back buffer).
    bool render(irr::video::IVideoDriver* driver, irr::video::ITexture* destination,
                irr::video::ITexture* source);

private:
    KeIrrPtr<CKePostEffect> effect_;
};
