/*
 * Chooses the effect variant for sprite particles and hands over their clip image. The setters
 * fill a shading record that is also given out as a whole, and the macro list is derived from that
 * record, the colour texture flag and the blend mode, so the variant follows whatever was set
 * last. The clip image goes to parameters with one fixed semantic, either on the effect or on a
 * material pass.
 */
#include "effects/CKeSurfaceLightwaveHV.h"

#include "core/KeLog.h"
#include "effects/CKeEffect.h"
#include "effects/CKeSurfaceLightwave.h"

#include <algorithm>
#include <iterator>

using namespace irr;

namespace
{

constexpr const char* kClipSemantic = "LWHV_Tex_Clip";

// The blend mode is used directly as the row number, so the rows must stay in the order of
// EKeSpriteBlend. Keeping macro and base material in one row makes the shader and the blending
// change together.
struct SBlend
{
    const char* macro;
    int baseMaterial;
};

// By blend mode: alpha, add, subtract.
constexpr SBlend kBlends[] = {
    {"USE_BLEND_ALPHA", video::EMT_TRANSPARENT_ALPHA_CHANNEL},
    {"USE_BLEND_ADD", video::EMT_TRANSPARENT_ADD_COLOR},
    {"USE_BLEND_SUB", video::EMT_ONETEXTURE_BLEND},
};

// Callers use it in a comma expression, which logs and then yields false as the return value.
void logNoSpace()
{
    keLog(KE_LOG_ERROR,
          "CKeSurfaceLightwaveHV::getEffectCompileParameters Not enough space for macros");
}

} // namespace

bool CKeSurfaceLightwaveHV::getEffectCompileParameters(int& baseMaterial, SKeShaderDefine* macros,
                                                       int& capacity,
                                                       const SKeSurfaceNodeFacts*) const
{
    // Macros are emitted in this order, with the blend macro last. A gradient counts as wanted
    // from its first key, and a rotation of exactly 0 leaves its macro out.
    const std::pair<bool, const char*> features[] = {
        {colorTexture_, "USE_TEX_COLOR"},
        {shading_.colorKeyCount > 0, "USE_COLOR_GRADIENT"},
        {shading_.sizeKeyCount > 0, "USE_SIZE_GRADIENT"},
        {shading_.rotation != 0.0f, "USE_ROTATION"},
    };
    int count = 0;
    for (const auto& [wanted, name] : features)
    {
        if (!wanted)
            continue;
        // Refuses a macro that would take the last place, which the end pair needs.
        if (count + 1 >= capacity)
            return logNoSpace(), false;
        macros[count++] = {name, nullptr};
    }
    // The mode may be any integer, so this check must come before it indexes the table. With a
    // colour texture and alpha blending, capacity 3 is just enough: one feature, one blend macro
    // and the end pair, as 1 + 2 > 3 is false.
    const bool knownBlend = blendMode_ >= 0 && blendMode_ < int(std::size(kBlends));
    if (knownBlend)
    {
        // The blend macro and the end pair.
        if (count + 2 > capacity)
            return logNoSpace(), false;
        macros[count++] = {kBlends[blendMode_].macro, nullptr};
    }
    else if (count + 1 > capacity)
        return logNoSpace(), false;
    macros[count] = {nullptr, nullptr};
    // The outputs change only here, after the last check, so a failed call leaves capacity and
    // baseMaterial as they were.
    capacity = count;
    baseMaterial = knownBlend ? kBlends[blendMode_].baseMaterial : int(video::EMT_SOLID);
    return true;
}

// The call is made even with no clip image set, passing null. The first failure ends the loop.
bool CKeSurfaceLightwaveHV::setEffectTextures(CKeEffect& effect) const
{
    for (int parameter = 0; parameter < effect.getParameterCount(); ++parameter)
        if (effect.getParameter(parameter)->semantic == kClipSemantic &&
            !effect.setTexture(parameter, clipTexture_.get(), keSurfaceSamplerFlags(clipFlags_)))
        {
            keLog(KE_LOG_ERROR,
                  "CKeSurfaceLightwaveHV::setEffectTextures setSamplerTexture failed for %s",
                  kClipSemantic);
            return false;
        }
    return true;
}

bool CKeSurfaceLightwaveHV::setEffectTextureOnMaterial(const CKeEffect& effect, int technique,
                                                       int pass, video::SMaterial& material) const
{
    for (int parameter = 0; parameter < effect.getParameterCount(); ++parameter)
        if (effect.getParameter(parameter)->semantic == kClipSemantic &&
            !effect.setPassTexture(technique, pass, parameter, material, clipTexture_.get(),
                                   keSurfaceSamplerFlags(clipFlags_)))
        {
            keLog(KE_LOG_ERROR,
                  "CKeSurfaceLightwaveHV::setEffectTextureOnMaterial "
                  "setSamplerTextureOnMaterial failed for %s",
                  kClipSemantic);
            return false;
        }
    return true;
}

void CKeSurfaceLightwaveHV::getBaseTexture(video::SMaterialLayer& layer) const
{
    // Leaves a texture already on the layer, and its sampler settings, alone.
    if (layer.Texture || !clipTexture_)
        return;
    layer.Texture = clipTexture_.get();
    SKeFxSampler::fromFlags(keSurfaceSamplerFlags(clipFlags_)).applyTo(layer);
}

void CKeSurfaceLightwaveHV::setClipTexture(video::ITexture* texture, uint8_t flags)
{
    clipTexture_ = KeIrrPtr<video::ITexture>::share(texture);
    clipFlags_ = flags;
}

// Keys are copied in the order given, without sorting. Entries beyond the new count keep old
// values, so readers must stop at colorKeyCount; an empty list sets it to 0 and thereby drops the
// gradient macro.
void CKeSurfaceLightwaveHV::setColorGradient(const std::vector<SKeGradientKey>& keys)
{
    const size_t count = std::min(keys.size(), size_t(SKeParticleShading::kMaxKeys));
    shading_.colorKeyCount = int(count);
    for (size_t i = 0; i < count; ++i)
    {
        shading_.colorKeyParams[i] = keys[i].parameter;
        std::copy(std::begin(keys[i].value), std::end(keys[i].value),
                  shading_.colorKeyValues[i].begin());
    }
}

void CKeSurfaceLightwaveHV::setSizeGradient(const std::vector<SKeGradientKey>& keys)
{
    const size_t count = std::min(keys.size(), size_t(SKeParticleShading::kMaxKeys));
    shading_.sizeKeyCount = int(count);
    for (size_t i = 0; i < count; ++i)
    {
        shading_.sizeKeyParams[i] = keys[i].parameter;
        // A size is a single number, so the other three components of the key are ignored.
        shading_.sizeKeyValues[i] = keys[i].value[0];
    }
}
