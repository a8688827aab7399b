/*
 * Sends a HyperVoxels surface's particle shading to shader constants: colour, size, rotation and
 * two sets of gradient keys. onSetMaterial finds the drawn material's surface through the node's
 * extension and keeps it in surface_. getBindFunction stores which value a semantic means, and
 * send reads that value from the surface when the constant is set. send does not check surface_,
 * so onSetMaterial must have returned true first.
 */
#include "render/CKeEffectBindLightwaveHV.h"

#include "core/KeLog.h"
#include "effects/IKeSurfaceLightwaveHV.h"
#include "effects/SKePassUse.h"
#include "render/IKeSceneNodeExt.h"

#include <string_view>

using namespace irr;

namespace
{

using Bind = CKeEffectBindLightwaveHV;

// The value travels as an int in bindData[0] and is cast back in send, so a new entry needs a row
// in kSemantics and a case there.
enum class EValue
{
    Color,
    Size,
    Rotation,
    ColorNumKeys,
    ColorKeyParams,
    ColorKeyValues,
    SizeNumKeys,
    SizeKeyParams,
    SizeKeyValues,
};

struct SSemantic
{
    std::string_view name;
    EValue value;
};

constexpr SSemantic kSemantics[] = {
    {"LWHV_Color", EValue::Color},
    {"LWHV_Size", EValue::Size},
    {"LWHV_Rotation", EValue::Rotation},
    {"LWHV_ColorNumKeys", EValue::ColorNumKeys},
    {"LWHV_ColorKeyParams", EValue::ColorKeyParams},
    {"LWHV_ColorKeyValues", EValue::ColorKeyValues},
    {"LWHV_SizeNumKeys", EValue::SizeNumKeys},
    {"LWHV_SizeKeyParams", EValue::SizeKeyParams},
    {"LWHV_SizeKeyValues", EValue::SizeKeyValues},
};

// An array of `width`-float elements: one register per element when set by
// register, packed when set by name.
void sendArray(video::IMaterialRendererServices* services, const SKeFxConstBind& constant,
               const float* data, int elements, int width)
{
    // By register, each element starts on a register of four floats: with width 1, element 2 lands
    // at out[8] and the floats between stay zero. By name the stride is the width, so it lands at
    // out[2].
    const int stride = constant.registerIndex >= 0 ? 4 : width;
    // Room for kMaxKeys elements of four floats, so elements must not exceed kMaxKeys nor width 4;
    // neither is checked.
    float out[SKeParticleShading::kMaxKeys * 4] = {};
    for (int i = 0; i < elements; ++i)
        for (int c = 0; c < width; ++c)
            out[i * stride + c] = data[i * width + c];
    keFxSetFloatArray(services, constant, out, elements * stride);
}

void sendOne(video::IMaterialRendererServices* services, const SKeFxConstBind& constant, float v)
{
    const float values[16] = {v, 0, 0, 0};
    keFxSetFloats(services, constant, values, 1);
}

void send(IKeEffectBind& bind, video::IMaterialRendererServices* services,
          const SKeFxConstBind& constant, const int* bindData)
{
    const SKeParticleShading& s = static_cast<Bind&>(bind).surface()->getParticleShading();
    // Key arrays go out at full length whatever the number of keys in use; the shader learns that
    // number from the separate NumKeys constants.
    constexpr int keys = SKeParticleShading::kMaxKeys;
    switch (EValue(bindData[0]))
    {
    case EValue::Color:
    {
        float color[16] = {s.color[0], s.color[1], s.color[2], s.color[3]};
        return keFxSetFloats(services, constant, color, 4);
    }
    case EValue::Size:
        return sendOne(services, constant, s.size);
    case EValue::Rotation:
        return sendOne(services, constant, s.rotation);
    case EValue::ColorNumKeys:
        return sendOne(services, constant, float(s.colorKeyCount));
    case EValue::ColorKeyParams:
        return sendArray(services, constant, s.colorKeyParams.data(), keys, 1);
    case EValue::ColorKeyValues:
        // The colour keys are read as one flat run of four floats per key, starting at the first
        // key's data, which relies on the keys lying back to back.
        return sendArray(services, constant, s.colorKeyValues[0].data(), keys, 4);
    case EValue::SizeNumKeys:
        return sendOne(services, constant, float(s.sizeKeyCount));
    case EValue::SizeKeyParams:
        return sendArray(services, constant, s.sizeKeyParams.data(), keys, 1);
    case EValue::SizeKeyValues:
        return sendArray(services, constant, s.sizeKeyValues.data(), keys, 1);
    }
}

} // namespace

bool CKeEffectBindLightwaveHV::onSetMaterial(const video::SMaterial&, const SKePassUse& passUse,
                                             int)
{
    // Cleared before any check, so each failing return leaves it null instead of pointing at an
    // earlier draw's surface.
    surface_ = nullptr;
    if (!passUse.node)
    {
        keLogError("CKeEffectBindLightwaveHV::onSetMaterial : Missing matExt->Node");
        return false;
    }
    const IKeSceneNodeExt* ext = keFindNodeExt(passUse.node);
    if (!ext)
    {
        keLogError("CKeEffectBindLightwaveHV::onSetMaterial : Missing IKeSceneNodeExt");
        return false;
    }
    // A negative material index skips the unsigned cast and is reported as a missing surface.
    const IKeSurface* surface =
        passUse.materialIndex >= 0 ? ext->getSurface(u32(passUse.materialIndex)) : nullptr;
    if (!surface)
    {
        keLogError("CKeEffectBindLightwaveHV::onSetMaterial : Missing Surface at index %d",
                   passUse.materialIndex);
        return false;
    }
    // Both the type tag and the dynamic cast have to agree; if either fails, the pointer is null
    // and the error below is logged.
    surface_ = surface->getType() == KE_SURFACE_LIGHTWAVE_HV
                   ? dynamic_cast<const IKeSurfaceLightwaveHV*>(surface)
                   : nullptr;
    if (!surface_)
    {
        keLogError("CKeEffectBindLightwaveHV::onSetMaterial : Unexpected Surface type != "
                   "EKEST_LIGHTWAVEHV at index %d",
                   passUse.materialIndex);
        return false;
    }
    return true;
}

KeFxBindFunction CKeEffectBindLightwaveHV::getBindFunction(const SKeFxConstBind& constant,
                                                           int bindData[2])
{
    // Names must match in full, and an unknown one returns null with bindData untouched.
    // LWHV_Rotation stores 2. The constant's type is not looked at, so the shader's declaration
    // has to fit the value.
    for (const SSemantic& s : kSemantics)
        if (s.name == constant.semantic)
        {
            bindData[0] = int(s.value);
            return &send;
        }
    return nullptr;
}
