// The textures of the material being drawn, for both stages: the size and
// full mip count of the texture in a layer.
#pragma once

#include "effects/IKeEffectBind.h"

#include <optional>

class CKeEffectBindMaterial final : public IKeEffectBind
{
public:
    bool onSetMaterial(const irr::video::SMaterial& material, const SKePassUse& passUse,
                       int userData) override;
    // "Texture[N].Size" and "Texture[N].NumMips" for a layer N that a pass
    // has (eight pixel layers); a layer past them is not served.
    KeFxBindFunction getBindFunction(const SKeFxConstBind& constant, int bindData[2]) override;

    // The texture in `layer` of the last material: Irrlicht's own layers from
    // the material, the engine's further layers from the effect's pass.
    irr::video::ITexture* texture(int layer) const;

private:
    const irr::video::SMaterial* material_ = nullptr;
    const SKePassUse* passUse_ = nullptr;
};

// 1 + floor(log2(max(width, height))); 0 for an empty size.
int keFullMipCount(irr::core::dimension2du size);
