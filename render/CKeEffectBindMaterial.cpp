/*
 * Turns a texture semantic into an upload function plus a layer number. getBindFunction parses the
 * semantic and leaves the layer in bindData[0]; the chosen function later casts the bind back,
 * asks texture() for that layer and sends what it derives. onSetMaterial must run before an
 * upload, since texture() reads the material and pass it recorded. A layer without a texture
 * uploads zeros.
 */
#include "render/CKeEffectBindMaterial.h"

#include "effects/CKeEffect.h"
#include "effects/SKePassUse.h"
#include "render/KeBindSupport.h"

#include <algorithm>

using namespace irr;

namespace
{

using Bind = CKeEffectBindMaterial;

void sendSize(IKeEffectBind& bind, video::IMaterialRendererServices* services,
              const SKeFxConstBind& constant, const int* bindData)
{
    const video::ITexture* texture = static_cast<Bind&>(bind).texture(bindData[0]);
    const core::dimension2du size = texture ? texture->getSize() : core::dimension2du(0, 0);
    const float values[16] = {float(size.Width), float(size.Height), 0, 0};
    keFxSetFloats(services, constant, values, 2);
}

void sendNumMips(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                 const SKeFxConstBind& constant, const int* bindData)
{
    const video::ITexture* texture = static_cast<Bind&>(bind).texture(bindData[0]);
    const float values[16] = {texture ? float(keFullMipCount(texture->getSize())) : 0.0f, 0, 0, 0};
    keFxSetFloats(services, constant, values, 1);
}

} // namespace

bool CKeEffectBindMaterial::onSetMaterial(const video::SMaterial& material,
                                          const SKePassUse& passUse, int)
{
    // Only the addresses are kept, so both arguments must stay alive until the uploads for this
    // draw are done.
    material_ = &material;
    passUse_ = &passUse;
    return true;
}

KeFxBindFunction CKeEffectBindMaterial::getBindFunction(const SKeFxConstBind& constant,
                                                        int bindData[2])
{
    KeFxBindFunction function = nullptr;
    std::optional<int> layer = keSemanticIndex(constant.semantic, "Texture[", "].Size");
    if (layer)
        function = &sendSize;
    else if ((layer = keSemanticIndex(constant.semantic, "Texture[", "].NumMips")))
        function = &sendNumMips;
    if (!function || *layer >= KE_FX_PIXEL_TEXTURE_LAYERS)
        return nullptr;
    bindData[0] = *layer;
    return function;
}

video::ITexture* CKeEffectBindMaterial::texture(int layer) const
{
    if (layer < 0 || layer >= KE_FX_PIXEL_TEXTURE_LAYERS)
        return nullptr;
    if (layer < int(video::MATERIAL_MAX_TEXTURES))
        return material_ ? material_->TextureLayer[layer].Texture : nullptr;
    // The pass is indexed by the full layer number: if Irrlicht has four layers, layer 5 reads
    // pixelLayers[5], not pixelLayers[1].
    const SKeFxPass* pass = passUse_ && passUse_->effect
                                ? passUse_->effect->getPass(passUse_->technique, passUse_->pass)
                                : nullptr;
    return pass ? pass->pixelLayers[size_t(layer)].texture : nullptr;
}

int keFullMipCount(core::dimension2du size)
{
    u32 side = std::max(size.Width, size.Height);
    if (side == 0)
        return 0;
    int levels = 1;
    while (side > 1)
    {
        // Halving rounds down, as mip sizes do: 300 goes 150, 75, 37, 18, 9, 4, 2, 1, which makes
        // 9 levels.
        side >>= 1;
        ++levels;
    }
    return levels;
}
