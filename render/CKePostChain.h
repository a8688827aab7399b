// The scene's camera shaders as post effects. Each shader runs at one stage
// of the frame: the one its first technique's "render" annotation names
// ("lightpost", "solidpost", "transpost", "prepost", any case), or the
// untagged stage when it has none. Shaders flip-flop between the source and
// a partner target unless a "rendertarget" annotation names their output.
#pragma once

#include "core/KeIrrPtr.h"
#include "effects/CKeEffect.h"
#include "render/CKePostEffect.h"

#include <string>
#include <vector>

class IKeRenderServices;

class CKePostChain final : public irr::IReferenceCounted
{
public:
    // `drawer` draws the shaders; the extension finds targets by name.
    CKePostChain(KeIrrPtr<CKePostEffect> drawer, IKeVideoDriverExt* driverExt);

    // Grabs the new effects, then drops the old ones.
    void setEffects(const std::vector<CKeEffect*>& effects);
    const std::vector<KeIrrPtr<CKeEffect>>& getEffects() const { return effects_; }

    // Runs the shaders of stage `tag` (null or empty: the untagged ones) on
    // source. Returns the texture holding the result, which is left set as
    // the render target: destination when it was the source, a copy was
    // forced, or the last shader drew into it, otherwise the partner the
    // result ended in. A null destination is the back buffer and always
    // receives a copy. glowAvailable says "HalfScreen[1]" holds this
    // frame's glow; shaders with a "GlowRTT" parameter need it.
    irr::video::ITexture* apply(irr::video::IVideoDriver* driver, IKeRenderServices* services,
                                irr::video::ITexture* destination, irr::video::ITexture* source,
                                irr::video::ITexture* alternate, const char* tag, bool forceCopy,
                                bool glowAvailable);

    // The stage of an effect: its "render" annotation, empty when it has none.
    static std::string stageOf(const CKeEffect& effect);
    static std::string renderTargetOf(const CKeEffect& effect);

private:
    KeIrrPtr<CKePostEffect> drawer_;
    IKeVideoDriverExt* driverExt_;
    std::vector<KeIrrPtr<CKeEffect>> effects_;
};
