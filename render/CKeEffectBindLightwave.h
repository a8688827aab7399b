// The drawn surface's LightWave channels for both stages ("LW_" + channel
// name), taken from the node extension's surface for the drawn material.
#pragma once

#include "effects/IKeEffectBind.h"
#include "render/SKeBindSources.h"

#include <memory>

class CKeSurfaceLightwave;

class CKeEffectBindLightwave final : public IKeEffectBind
{
public:
    explicit CKeEffectBindLightwave(std::shared_ptr<const SKeBindSources> sources);

    // False (logged) without a node, its extension, a surface for the
    // material or when that surface is not a LightWave one. In a
    // transparent pass it also hands the glow value to the blend factor.
    bool onSetMaterial(const irr::video::SMaterial& material, const SKePassUse& passUse,
                       int userData) override;
    // bindData: the channel. Bool and int constants get a channel's integer,
    // float ones its first value, float3 ones its vector.
    KeFxBindFunction getBindFunction(const SKeFxConstBind& constant, int bindData[2]) override;

    const CKeSurfaceLightwave* surface() const { return surface_; }

private:
    std::shared_ptr<const SKeBindSources> sources_;
    const CKeSurfaceLightwave* surface_ = nullptr;
};

// 1 - glossiness, within 0 to 1.
float keSurfaceRoughness(const CKeSurfaceLightwave& surface);
// The last mip level of the reflection image (0 without one or without mip
// maps): how far a rough surface may blur it.
float keSurfaceReflectionMaxMip(const CKeSurfaceLightwave& surface);
