/*
 * Sends the channels of the drawn material's LightWave surface to shader constants. onSetMaterial
 * finds the surface through the node's extension, checks its type and keeps it in surface_.
 * getBindFunction turns an LW_ semantic into a channel number and picks a sender by the constant's
 * type; roughness and the reflection mip limit are derived values with senders of their own. The
 * senders dereference surface_ unchecked, so they may run only after onSetMaterial has returned
 * true.
 */
#include "render/CKeEffectBindLightwave.h"

#include "core/KeLog.h"
#include "effects/CKeSurfaceLightwave.h"
#include "effects/SKePassUse.h"
#include "render/CKeEffectBindMaterial.h"
#include "render/IKeSceneNodeExt.h"
#include "render/gl/IKeVideoDriverExt.h"

#include <algorithm>
#include <string_view>

using namespace irr;

namespace
{

using Bind = CKeEffectBindLightwave;

constexpr std::string_view kPrefix = "LW_";

void sendInt(IKeEffectBind& bind, video::IMaterialRendererServices* services,
             const SKeFxConstBind& constant, const int* bindData)
{
    const s32 value = static_cast<Bind&>(bind).surface()->getInt(bindData[0]);
    // With a register the integer is sent as a float through keFxSetFloats; without one it is set
    // by name through the integer overload, which keeps it an integer.
    if (constant.registerIndex >= 0)
    {
        const float values[16] = {float(value), 0, 0, 0};
        keFxSetFloats(services, constant, values, 1);
        return;
    }
    if (constant.stage == EKeFxShaderStage::Vertex)
        services->setVertexShaderConstant(constant.symbol.c_str(), &value, 1);
    else
        services->setPixelShaderConstant(constant.symbol.c_str(), &value, 1);
}

void sendFloat(IKeEffectBind& bind, video::IMaterialRendererServices* services,
               const SKeFxConstBind& constant, const int* bindData)
{
    const float values[16] = {static_cast<Bind&>(bind).surface()->getFloat(bindData[0]), 0, 0, 0};
    keFxSetFloats(services, constant, values, 1);
}

void sendVector(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                const SKeFxConstBind& constant, const int* bindData)
{
    const core::vector3df v = static_cast<Bind&>(bind).surface()->getVector(bindData[0]);
    const float values[16] = {v.X, v.Y, v.Z, 0};
    keFxSetFloats(services, constant, values, 3);
}

void sendRoughness(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                   const SKeFxConstBind& constant, const int*)
{
    const float values[16] = {keSurfaceRoughness(*static_cast<Bind&>(bind).surface()), 0, 0, 0};
    keFxSetFloats(services, constant, values, 1);
}

void sendReflectionMaxMip(IKeEffectBind& bind, video::IMaterialRendererServices* services,
                          const SKeFxConstBind& constant, const int*)
{
    const float values[16] = {keSurfaceReflectionMaxMip(*static_cast<Bind&>(bind).surface()), 0, 0,
                              0};
    keFxSetFloats(services, constant, values, 1);
}

// The position in keSurfaceChannelNames is used directly as the channel number for getInt,
// getFloat and getVector, so the order of the names must match the channel numbering.
int findChannel(std::string_view name)
{
    for (size_t i = 0; i < keSurfaceChannelNames.size(); ++i)
        if (name == keSurfaceChannelNames[i])
            return int(i);
    return -1;
}

} // namespace

CKeEffectBindLightwave::CKeEffectBindLightwave(std::shared_ptr<const SKeBindSources> sources)
    : sources_(std::move(sources))
{
}

bool CKeEffectBindLightwave::onSetMaterial(const video::SMaterial&, const SKePassUse& passUse, int)
{
    // Reset first, so that a failed call cannot leave the surface of an earlier draw in place.
    surface_ = nullptr;
    if (!passUse.node)
    {
        keLogError("CKeEffectBindLightwave::onSetMaterial : Missing matExt->Node");
        return false;
    }
    const IKeSceneNodeExt* ext = keFindNodeExt(passUse.node);
    if (!ext)
    {
        keLogError("CKeEffectBindLightwave::onSetMaterial : Missing IKeSceneNodeExt");
        return false;
    }
    // A negative index is caught before the cast to u32, which would turn -1 into a huge number;
    // it ends as a missing surface below.
    const IKeSurface* surface =
        passUse.materialIndex >= 0 ? ext->getSurface(u32(passUse.materialIndex)) : nullptr;
    if (!surface)
    {
        keLogError("CKeEffectBindLightwave::onSetMaterial : Missing Surface at index %d",
                   passUse.materialIndex);
        return false;
    }
    if (surface->getType() != KE_SURFACE_LIGHTWAVE)
    {
        keLogError("CKeEffectBindLightwave::onSetMaterial : Unexpected Surface type != "
                   "EKEST_LIGHTWAVE at index %d",
                   passUse.materialIndex);
        return false;
    }
    // The static cast relies on the type check just above it.
    surface_ = static_cast<const CKeSurfaceLightwave*>(surface);

    // The glow post effect reads each transparent surface's glow from the
    // alpha the blend factor writes.
    const scene::E_SCENE_NODE_RENDER_PASS pass =
        sources_->device ? sources_->device->getSceneManager()->getSceneNodeRenderPass()
                         : scene::ESNRP_NONE;
    // Other passes leave the blend factor as it is, and so does a missing driver extension.
    if (sources_->driverExt &&
        (pass == scene::ESNRP_TRANSPARENT || pass == scene::ESNRP_TRANSPARENT_EFFECT))
    {
        const float glow = std::clamp(surface_->getFloat(KE_CH_GLOW_VALUE), 0.0f, 1.0f);
        // The glow goes into the alpha, SColor's first argument, and the conversion truncates: 0.5
        // gives 127.5, stored as 127. The clamp above keeps the result within 0 to 255.
        sources_->driverExt->setBlendFactorColor(video::SColor(u32(glow * 255.0f), 0, 0, 0));
    }
    return true;
}

KeFxBindFunction CKeEffectBindLightwave::getBindFunction(const SKeFxConstBind& constant,
                                                         int bindData[2])
{
    const std::string_view semantic = constant.semantic;
    // On a semantic shorter than the prefix, substr returns what there is and the comparison
    // fails, so the substr that strips the prefix stays in range.
    if (semantic.substr(0, kPrefix.size()) != kPrefix)
        return nullptr;
    const std::string_view name = semantic.substr(kPrefix.size());
    // The two derived values are settled before the channel table and need no bindData.
    if (name == "Roughness")
        return &sendRoughness;
    if (name == "ReflectionMaxMip")
        return &sendReflectionMaxMip;
    const int channel = findChannel(name);
    if (channel < 0)
        return nullptr;
    bindData[0] = channel;
    // The constant's declared type picks the form in which the channel is read. A type not listed
    // yields no function even though the channel exists.
    switch (constant.type)
    {
    case EKeFxType::Bool:
    case EKeFxType::Int:
        return &sendInt;
    case EKeFxType::Float:
        return &sendFloat;
    case EKeFxType::Float3:
        return &sendVector;
    default:
        return nullptr;
    }
}

float keSurfaceRoughness(const CKeSurfaceLightwave& surface)
{
    // Glossiness 0.3 gives 0.7; a value above 1 would go negative and is held at 0.
    return std::clamp(1.0f - surface.getFloat(KE_CH_GLOSSINESS), 0.0f, 1.0f);
}

float keSurfaceReflectionMaxMip(const CKeSurfaceLightwave& surface)
{
    const video::ITexture* image = surface.getTexture(KE_CH_REFLECTION_IMAGE);
    if (!image || !image->hasMipMaps())
        return 0.0f;
    // Levels count from 0, so a full chain of 9 levels ends at level 8. The max keeps a count of 0
    // from giving -1.
    return float(std::max(keFullMipCount(image->getSize()) - 1, 0));
}
