// Depth of field: a circle of confusion per pixel from its depth (physical
// lens values or the artist's focus range), then two blur passes along
// three axes sixty degrees apart that scale with it.
//
// The caller's source is written only when it is also the destination; a
// back-buffer destination needs one intermediate target besides `work`,
// which is `spare` when given and otherwise the source itself.
#pragma once

#include "core/KeIrrPtr.h"
#include "render/CKePostEffect.h"

class IKeRenderServices;

class CKePostDof final : public irr::IReferenceCounted
{
public:
    CKePostDof(KeIrrPtr<CKePostEffect> cocArtist, KeIrrPtr<CKePostEffect> cocPhysical,
               KeIrrPtr<CKePostEffect> blur, IKeRenderServices* services);

    // "FocalDistance" and "FStop" come from the global parameters.
    bool renderPhysical(irr::video::IVideoDriver* driver, irr::video::ITexture* destination,
                        irr::video::ITexture* source, irr::video::ITexture* depth,
                        irr::video::ITexture* work, irr::video::ITexture* spare = nullptr);
    // "DofFocalRangeMin", "DofFocalRangeFocused", "DofFocalRangeMax" come
    // from the global parameters; radiusScale widens the blur.
    bool renderArtist(irr::video::IVideoDriver* driver, irr::video::ITexture* destination,
                      irr::video::ITexture* source, irr::video::ITexture* depth,
                      irr::video::ITexture* work, float radiusScale,
                      irr::video::ITexture* spare = nullptr);

private:
    bool render(CKePostEffect& coc, irr::video::ITexture* destination, irr::video::ITexture* source,
                irr::video::ITexture* depth, irr::video::ITexture* work, float radiusScale,
                irr::video::ITexture* spare);
    bool copyBack(irr::video::ITexture* target, irr::video::ITexture* result);
    bool blurPass(irr::video::ITexture* target, irr::video::ITexture* input,
                  irr::video::ITexture* depth, float angle);

    KeIrrPtr<CKePostEffect> cocArtist_;
    KeIrrPtr<CKePostEffect> cocPhysical_;
    KeIrrPtr<CKePostEffect> blur_;
    IKeRenderServices* services_; // copies back an in-place result
    float radiusScale_ = 1.f;
};
