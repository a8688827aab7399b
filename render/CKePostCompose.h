// Adds one image onto a target, scaled ("ComposeUpSample.hlsl", blended one
// to one); a smaller source is stretched with bilinear filtering.
#pragma once

#include "core/KeIrrPtr.h"
#include "render/CKePostEffect.h"

class CKePostCompose final : public irr::IReferenceCounted
{
public:
    explicit CKePostCompose(KeIrrPtr<CKePostEffect> effect);

    // destination += source x intensity; the effect receives "Intensity".
    bool compose(irr::video::IVideoDriver* driver, irr::video::ITexture* destination,
                 irr::video::ITexture* source, float intensity);

private:
    KeIrrPtr<CKePostEffect> effect_;
};
