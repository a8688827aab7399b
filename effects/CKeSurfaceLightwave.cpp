/*
 * Turns a table of channel values into the three things an effect needs: a list of macros, a base
 * material and textures for its parameters. The macros and base material both derive from one word
 * of bits, computed from the channels and, when given, facts about the node, so the two cannot
 * disagree. Textures travel separately: each effect parameter's semantic is matched against the
 * channel names, and the channel's texture flags are turned into a sampler word on the way. A
 * surface can also be filled from a plain Irrlicht material.
 */
#include "effects/CKeSurfaceLightwave.h"

#include "core/KeLog.h"
#include "effects/CKeEffect.h"
#include "render/gl/IKeVideoDriverExt.h"

#include <string>

using namespace irr;

// The position in this table is the bit number in EKeSurfaceMacro, and nothing checks that they
// agree. Entry 12, for example, must stay the cube reflection name because KE_USE_TEX_REFLECCUBE
// is 1u << 12; inserting a name in the middle would shift the later features to the wrong macros.
const std::array<const char*, KE_SURFACE_MACRO_COUNT> keSurfaceMacroNames = {
    "USE_TEX_COLOR",
    "USE_TEX_LUMINOSITY",
    "USE_TEX_DIFFUSE",
    "USE_TEX_SPECULAR",
    "USE_TEX_GLOSSINESS",
    "USE_TEX_REFLECIMG",
    "USE_TEX_REFLECTIVITY",
    "USE_TEX_TRANSPARENCY",
    "USE_TEX_TRANSLUCENCY",
    "USE_TEX_NORMAL",
    "USE_TRANSPARENT",
    "USE_TRANSLUCENCY",
    "USE_TEX_REFLECCUBE",
    "USE_COMPTANGENT",
    "USE_UV2",
    "USE_UV2INTEX2",
    "USE_UV2_TEX_COLOR",
    "USE_UV2_TEX_LUMINOSITY",
    "USE_UV2_TEX_DIFFUSE",
    "USE_UV2_TEX_SPECULAR",
    "USE_UV2_TEX_GLOSSINESS",
    "USE_UV2_TEX_REFLECTIVITY",
    "USE_UV2_TEX_TRANSPARENCY",
    "USE_UV2_TEX_TRANSLUCENCY",
    "USE_UV2_TEX_NORMAL",
    "USE_CUBEMAPAABB",
    "USE_NODECUBEMAP",
};

namespace
{

// Base materials by Irrlicht's numbering.
constexpr int kSolid = video::EMT_SOLID;
constexpr int kTransparentAlpha = video::EMT_TRANSPARENT_ALPHA_CHANNEL;

// The channels whose textures feed effect parameters: BaseColor to
// Glossiness and the two images.
constexpr int kTextureChannels[] = {
    KE_CH_BASE_COLOR,   KE_CH_LUMINOSITY,   KE_CH_DIFFUSE,          KE_CH_SPECULARITY,
    KE_CH_REFLECTIVITY, KE_CH_TRANSPARENCY, KE_CH_TRANSLUCENCY,     KE_CH_IOR,
    KE_CH_BUMP,         KE_CH_GLOSSINESS,   KE_CH_REFLECTION_IMAGE, KE_CH_REFRACTION_IMAGE};

// This semantic has no channel behind it; its texture is reflectionImage2_, which is put on a
// material pass by pass.
constexpr const char* kReflectionImage2Semantic = "LW_Tex_ReflectionImage2";

// The channel is not range checked here, so callers must pass a valid one, as the entries of
// kTextureChannels are.
const std::string& textureSemantic(int channel)
{
    // Built once, on the first call, so matching semantics for each parameter does not build
    // strings again, and the returned references stay valid.
    static const auto semantics = []
    {
        std::array<std::string, KE_SURFACE_CHANNEL_COUNT> names;
        for (size_t i = 0; i < names.size(); ++i)
            names[i] = std::string("LW_Tex_") + keSurfaceChannelNames[i];
        return names;
    }();
    return semantics[size_t(channel)];
}

// The second-set flag the node reports for each texture macro, in the order
// of the USE_UV2_TEX_ bits.
constexpr uint32_t kSecondSetByMacro[] = {
    KE_UV2_COLOR,        KE_UV2_LUMINOSITY,   KE_UV2_DIFFUSE,
    KE_UV2_SPECULAR,     KE_UV2_GLOSSINESS,   KE_UV2_REFLECTIVITY,
    KE_UV2_TRANSPARENCY, KE_UV2_TRANSLUCENCY, KE_UV2_NORMAL};

// Option channels come from scenes as integers or as floats.
int optionValue(const CKeSurfaceLightwave& surface, int channel)
{
    // A nonzero integer wins over the float. The float is truncated, so 2.0 gives 2 but 1.9 gives
    // 1.
    const s32 asInt = surface.getInt(channel);
    return asInt != 0 ? asInt : int(surface.getFloat(channel));
}

} // namespace

// Flags of 0 give bilinear filtering without trilinear or sRGB: point sampling is the flag that
// switches bilinear off. Clamping sets U and V together, and without it the sampler's default
// wrapping stays.
uint32_t keSurfaceSamplerFlags(uint8_t textureFlags)
{
    SKeFxSampler sampler;
    if (textureFlags & KE_SURFACE_TEXTURE_CLAMP)
        sampler.wrapU = sampler.wrapV = video::ETC_CLAMP_TO_EDGE;
    sampler.bilinear = (textureFlags & KE_SURFACE_TEXTURE_POINT) == 0;
    sampler.trilinear = (textureFlags & KE_SURFACE_TEXTURE_TRILINEAR) != 0;
    sampler.srgb = (textureFlags & KE_SURFACE_TEXTURE_SRGB) != 0;
    return sampler.flags();
}

CKeSurfaceLightwave::CKeSurfaceLightwave(IKeVideoDriverExt* driverExt) : driverExt_(driverExt) {}

// The one range check for channel indices. The setters and getters go through it or its const
// twin, which is why they test for null instead of checking the index.
SKeSurfaceChannelValue* CKeSurfaceLightwave::channel(int index)
{
    return index >= 0 && index < KE_SURFACE_CHANNEL_COUNT ? &channels_[size_t(index)] : nullptr;
}

const SKeSurfaceChannelValue* CKeSurfaceLightwave::channel(int index) const
{
    return index >= 0 && index < KE_SURFACE_CHANNEL_COUNT ? &channels_[size_t(index)] : nullptr;
}

// Also decides the computed-tangent macro in macroBits, so what the surface asks of the mesh and
// what the shader is built for follow the same test.
bool CKeSurfaceLightwave::needsTangents() const
{
    return hasTexture(KE_CH_BUMP);
}

bool CKeSurfaceLightwave::isCubeMap(video::ITexture* texture) const
{
    // Without the driver extension the kind cannot be asked, so a cube map is treated as a 2D
    // texture and gets no cube macro.
    if (!texture || !driverExt_)
        return false;
    const std::optional<EKeTextureKind> kind = driverExt_->getTextureKind(texture);
    return kind && *kind == EKeTextureKind::Cube;
}

// Bits that depend on the channels alone come first; those that need the node follow and are left
// out when it is null. The same surface can therefore ask for different effect variants on
// different nodes.
uint32_t CKeSurfaceLightwave::macroBits(const SKeSurfaceNodeFacts* node) const
{
    uint32_t bits = 0;
    const auto set = [&bits](bool condition, uint32_t bit)
    {
        if (condition)
            bits |= bit;
    };
    set(hasTexture(KE_CH_BASE_COLOR), KE_USE_TEX_COLOR);
    set(hasTexture(KE_CH_LUMINOSITY), KE_USE_TEX_LUMINOSITY);
    set(hasTexture(KE_CH_DIFFUSE), KE_USE_TEX_DIFFUSE);
    set(hasTexture(KE_CH_SPECULARITY), KE_USE_TEX_SPECULAR);
    set(hasTexture(KE_CH_GLOSSINESS), KE_USE_TEX_GLOSSINESS);
    video::ITexture* reflection = getTexture(KE_CH_REFLECTION_IMAGE);
    // An image alone is not enough: the option must be at least 2 as well. The reflectivity
    // texture and cube macros hang on this result, so neither appears when reflection is off.
    const bool reflects = reflection && optionValue(*this, KE_CH_REFLECTION_OPTIONS) > 1;
    set(reflects, KE_USE_TEX_REFLECIMG);
    set(reflects && hasTexture(KE_CH_REFLECTIVITY), KE_USE_TEX_REFLECTIVITY);
    set(hasTexture(KE_CH_TRANSPARENCY), KE_USE_TEX_TRANSPARENCY);
    set(hasTexture(KE_CH_TRANSLUCENCY), KE_USE_TEX_TRANSLUCENCY);
    set(hasTexture(KE_CH_BUMP), KE_USE_TEX_NORMAL);
    set(hasTexture(KE_CH_TRANSPARENCY) || getFloat(KE_CH_TRANSPARENCY) != 0.0f, KE_USE_TRANSPARENT);
    set(hasTexture(KE_CH_TRANSLUCENCY) || getFloat(KE_CH_TRANSLUCENCY) != 0.0f,
        KE_USE_TRANSLUCENCY);
    set(reflects && isCubeMap(reflection), KE_USE_TEX_REFLECCUBE);
    // Transparency and translucency were set above from either a texture or a nonzero value, so a
    // plain 0.5 in the transparency channel is enough to select alpha blending later.
    if (!node)
        return bits;
    set(needsTangents() && !node->meshHasTangents, KE_USE_COMPTANGENT);
    set(node->meshHasSecondSet, KE_USE_UV2);
    set(node->meshHasTangents && node->meshHasSecondSet, KE_USE_UV2INTEX2);
    // The table and the USE_UV2_TEX_ bits must keep the same order, as the bit is found by
    // shifting. Entry 3 is the specular flag and gives 1u << 19, which is KE_USE_UV2_TEX_SPECULAR.
    for (size_t i = 0; i < std::size(kSecondSetByMacro); ++i)
        set((node->secondSetFlags & kSecondSetByMacro[i]) != 0, KE_USE_UV2_TEX_COLOR << i);
    // Testing the node's cube map first keeps two null pointers from counting as a match.
    const bool nodeCube = node->cubeMap && reflection == node->cubeMap;
    set(nodeCube && node->cubeMapHasBox, KE_USE_CUBEMAPAABB);
    set(nodeCube, KE_USE_NODECUBEMAP);
    return bits;
}

// Looks at the transparency bit alone; translucency does not change the base material.
int CKeSurfaceLightwave::baseMaterialOf(uint32_t macroBits)
{
    return (macroBits & KE_USE_TRANSPARENT) ? kTransparentAlpha : kSolid;
}

// On entry capacity is the room in macros; on success it becomes the number of macros written,
// without the end pair. On failure capacity and baseMaterial keep their values, but macros may
// already hold some entries. Three macros need a capacity of 4: with 3, the last one is refused
// because 2 + 1 >= 3.
bool CKeSurfaceLightwave::getEffectCompileParameters(int& baseMaterial, SKeShaderDefine* macros,
                                                     int& capacity,
                                                     const SKeSurfaceNodeFacts* node) const
{
    const uint32_t bits = macroBits(node);
    int count = 0;
    for (int bit = 0; bit < KE_SURFACE_MACRO_COUNT; ++bit)
    {
        if ((bits & (1u << bit)) == 0)
            continue;
        // The end pair needs a place of its own.
        if (count + 1 >= capacity)
        {
            keLog(KE_LOG_ERROR,
                  "CKeSurfaceLightwave::getEffectCompileParameters Not enough space for macros");
            return false;
        }
        macros[count++] = {keSurfaceMacroNames[size_t(bit)], nullptr};
    }
    // Matters when no bit is set: the loop then checked nothing, and the end pair would be written
    // into an array without room. Once a macro has been stored, the loop's check has already kept
    // that place.
    if (capacity < 1)
    {
        keLog(KE_LOG_ERROR,
              "CKeSurfaceLightwave::getEffectCompileParameters Not enough space for macros");
        return false;
    }
    macros[count] = {nullptr, nullptr};
    capacity = count;
    baseMaterial = baseMaterialOf(bits);
    return true;
}

// Stops at the first failure, so parameters handled before it keep their new textures. Parameters
// whose semantic matches no listed channel are passed over without an error.
bool CKeSurfaceLightwave::setEffectTextures(CKeEffect& effect) const
{
    for (int parameter = 0; parameter < effect.getParameterCount(); ++parameter)
    {
        const std::string& semantic = effect.getParameter(parameter)->semantic;
        if (!semantic.starts_with("LW_Tex_"))
            continue;
        for (const int c : kTextureChannels)
        {
            if (semantic != textureSemantic(c))
                continue;
            // A channel without a texture still makes this call, with null, so the effect is told
            // about the empty channel too.
            if (!effect.setTexture(parameter, getTexture(c),
                                   keSurfaceSamplerFlags(getTextureFlags(c))))
            {
                keLog(KE_LOG_ERROR,
                      "CKeSurfaceLightwave::setEffectTextures setSamplerTexture failed for %s",
                      semantic.c_str());
                return false;
            }
        }
    }
    return true;
}

bool CKeSurfaceLightwave::setEffectTextureOnMaterial(const CKeEffect& effect, int technique,
                                                     int pass, video::SMaterial& material) const
{
    // Shared by the second reflection image and the channels, so both get the same flag conversion
    // and the same error message.
    const auto put =
        [&](int parameter, video::ITexture* texture, uint8_t flags, const std::string& semantic)
    {
        if (effect.setPassTexture(technique, pass, parameter, material, texture,
                                  keSurfaceSamplerFlags(flags)))
            return true;
        keLog(KE_LOG_ERROR,
              "CKeSurfaceLightwave::setEffectTextureOnMaterial setSamplerTextureOnMaterial "
              "failed for %s",
              semantic.c_str());
        return false;
    };
    for (int parameter = 0; parameter < effect.getParameterCount(); ++parameter)
    {
        const std::string& semantic = effect.getParameter(parameter)->semantic;
        if (!semantic.starts_with("LW_Tex_"))
            continue;
        // Handled before the channel search because it reads its own member. It has no flags of
        // its own, so 0 is passed, meaning bilinear filtering.
        if (semantic == kReflectionImage2Semantic)
        {
            if (!put(parameter, reflectionImage2_.get(), 0, semantic))
                return false;
            continue;
        }
        for (const int c : kTextureChannels)
            if (semantic == textureSemantic(c) &&
                !put(parameter, getTexture(c), getTextureFlags(c), semantic))
                return false;
    }
    return true;
}

void CKeSurfaceLightwave::getBaseTexture(video::SMaterialLayer& layer) const
{
    // A texture already on the layer is kept along with its sampler settings; the flags are
    // applied only together with the surface's own texture.
    if (layer.Texture || !hasTexture(KE_CH_BASE_COLOR))
        return;
    layer.Texture = getTexture(KE_CH_BASE_COLOR);
    SKeFxSampler::fromFlags(keSurfaceSamplerFlags(getTextureFlags(KE_CH_BASE_COLOR)))
        .applyTo(layer);
}

// Copies values, textures and flags, while the second reflection image and the driver extension of
// this surface stay as they were.
void CKeSurfaceLightwave::copyChannels(const CKeSurfaceLightwave& other)
{
    channels_ = other.channels_;
}

// Writes the first component only: after a vector of 1, 2, 3, setting 5 leaves 5, 2, 3.
void CKeSurfaceLightwave::setFloat(int index, f32 value)
{
    if (SKeSurfaceChannelValue* c = channel(index))
        c->value[0] = value;
}

// The integer is stored apart from the floats, so setting one does not change the other. For
// option channels a nonzero integer left here hides a float set later.
void CKeSurfaceLightwave::setInt(int index, s32 value)
{
    if (SKeSurfaceChannelValue* c = channel(index))
        c->intValue = value;
}

void CKeSurfaceLightwave::setVector(int index, const core::vector3df& value)
{
    if (SKeSurfaceChannelValue* c = channel(index))
    {
        c->value[0] = value.X;
        c->value[1] = value.Y;
        c->value[2] = value.Z;
    }
}

void CKeSurfaceLightwave::setTexture(int index, video::ITexture* texture)
{
    if (SKeSurfaceChannelValue* c = channel(index))
        c->texture = KeIrrPtr<video::ITexture>::share(texture);
}

void CKeSurfaceLightwave::setTextureFlags(int index, uint8_t flags)
{
    if (SKeSurfaceChannelValue* c = channel(index))
        c->textureFlags = flags;
}

f32 CKeSurfaceLightwave::getFloat(int index) const
{
    const SKeSurfaceChannelValue* c = channel(index);
    return c ? c->value[0] : 0.0f;
}

s32 CKeSurfaceLightwave::getInt(int index) const
{
    const SKeSurfaceChannelValue* c = channel(index);
    return c ? c->intValue : 0;
}

core::vector3df CKeSurfaceLightwave::getVector(int index) const
{
    const SKeSurfaceChannelValue* c = channel(index);
    return c ? core::vector3df(c->value[0], c->value[1], c->value[2]) : core::vector3df();
}

video::ITexture* CKeSurfaceLightwave::getTexture(int index) const
{
    const SKeSurfaceChannelValue* c = channel(index);
    return c ? c->texture.get() : nullptr;
}

uint8_t CKeSurfaceLightwave::getTextureFlags(int index) const
{
    const SKeSurfaceChannelValue* c = channel(index);
    return c ? c->textureFlags : 0;
}

void CKeSurfaceLightwave::setReflectionImage2(video::ITexture* texture)
{
    reflectionImage2_ = KeIrrPtr<video::ITexture>::share(texture);
}

KeIrrPtr<CKeSurfaceLightwave> keCreateSurfaceFromMaterial(const video::SMaterial& material,
                                                          IKeVideoDriverExt* driverExt)
{
    auto surface = KeIrrPtr<CKeSurfaceLightwave>::adopt(new CKeSurfaceLightwave(driverExt));
    // SColorf scales the 0 to 255 colour components to 0 to 1, so 255 becomes 1.0. Alpha is not
    // carried over, so a translucent diffuse colour does not make the surface transparent.
    const video::SColorf diffuse(material.DiffuseColor);
    surface->setVector(KE_CH_BASE_COLOR, {diffuse.r, diffuse.g, diffuse.b});
    surface->setTexture(KE_CH_BASE_COLOR, material.getTexture(0));
    // Channels start at 0, so full diffuse has to be set explicitly.
    surface->setFloat(KE_CH_DIFFUSE, 1.0f);
    // Maps Irrlicht's 0 to 128 shininess onto 0 to 1: 32 becomes 0.25.
    surface->setFloat(KE_CH_GLOSSINESS, material.Shininess / 128.0f);
    return surface;
}
