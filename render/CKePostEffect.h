// One post effect: an effect drawn over a whole render target on an aligned
// screen quad. Texture layer 0 of its material is the source, further
// layers are extra inputs; the sampler states are the effect's own.
#pragma once

#include "core/KeIrrPtr.h"
#include "effects/CKeEffect.h"
#include "render/CKeScreenQuadAligned.h"
#include "shader/SKeShaderDefine.h"

#include <initializer_list>
#include <irrlicht/IReferenceCounted.h>
#include <irrlicht/ITexture.h>
#include <irrlicht/IVideoDriver.h>
#include <string>

class CKeEffectManager;
class IKeVideoDriverExt;

class CKePostEffect final : public irr::IReferenceCounted
{
public:
    // Neither is owned. The extension sets render targets with the engine's
    // orientation; without one (null driver) nothing is drawn.
    CKePostEffect(irr::video::IVideoDriver* driver, IKeVideoDriverExt* driverExt);

    // Builds the effect of `path` (macros may be null); on failure logs
    // "CKePostEffect failed to load <path>" and returns false.
    bool load(CKeEffectManager& manager, const std::string& path,
              const SKeShaderDefine* macros = nullptr);
    void setEffect(KeIrrPtr<CKeEffect> effect) { effect_ = std::move(effect); }
    CKeEffect* getEffect() const { return effect_.get(); }

    // Sets `target` (null: the back buffer), clearing it to `clear` when
    // given, and draws the effect with `textures` in layers 0, 1, ...
    bool render(irr::video::ITexture* target, std::initializer_list<irr::video::ITexture*> textures,
                const irr::video::SColor* clear = nullptr);
    // Draws into the target already set; `size` is its size.
    bool draw(irr::core::dimension2du size, std::initializer_list<irr::video::ITexture*> textures);

    // The same for an effect the caller holds (the scene's camera shaders).
    bool renderWith(CKeEffect& effect, irr::video::ITexture* target,
                    std::initializer_list<irr::video::ITexture*> textures);

    // Sets `target` (null: the back buffer) through the extension.
    bool setTarget(irr::video::ITexture* target, const irr::video::SColor* clear = nullptr);
    irr::core::dimension2du targetSize(irr::video::ITexture* target) const;

private:
    bool drawEffect(CKeEffect& effect, irr::core::dimension2du size,
                    std::initializer_list<irr::video::ITexture*> textures);

    irr::video::IVideoDriver* driver_;
    IKeVideoDriverExt* driverExt_;
    KeIrrPtr<CKeEffect> effect_;
    CKeScreenQuadAligned quad_;
};
