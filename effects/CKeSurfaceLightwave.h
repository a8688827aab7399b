// A LightWave surface: 39 channels, each a value and optionally a texture.
// It picks the effect variant its channels need (one USE_ macro per feature)
// and hands its textures to the effect parameters whose semantics name the
// channels ("LW_Tex_" + channel). The LightWave binds read the values.
#pragma once

#include "core/KeIrrPtr.h"
#include "effects/IKeSurface.h"
#include "effects/KeSurfaceChannels.h"

#include <array>

class IKeVideoDriverExt;

struct SKeSurfaceChannelValue
{
    // One float, one integer or three floats, as the channel needs.
    irr::f32 value[3] = {0, 0, 0};
    irr::s32 intValue = 0;
    KeIrrPtr<irr::video::ITexture> texture;
    uint8_t textureFlags = 0; // EKeSurfaceTextureFlag bits
};

constexpr uint32_t KE_SURFACE_LIGHTWAVE = keFourCC('l', 'w', 's', 'r');

// The macros of a LightWave surface, by bit, in the order they are emitted.
enum EKeSurfaceMacro : uint32_t
{
    KE_USE_TEX_COLOR = 1u << 0,
    KE_USE_TEX_LUMINOSITY = 1u << 1,
    KE_USE_TEX_DIFFUSE = 1u << 2,
    KE_USE_TEX_SPECULAR = 1u << 3,
    KE_USE_TEX_GLOSSINESS = 1u << 4,
    KE_USE_TEX_REFLECIMG = 1u << 5,
    KE_USE_TEX_REFLECTIVITY = 1u << 6,
    KE_USE_TEX_TRANSPARENCY = 1u << 7,
    KE_USE_TEX_TRANSLUCENCY = 1u << 8,
    KE_USE_TEX_NORMAL = 1u << 9,
    KE_USE_TRANSPARENT = 1u << 10,
    KE_USE_TRANSLUCENCY = 1u << 11,
    KE_USE_TEX_REFLECCUBE = 1u << 12,
    KE_USE_COMPTANGENT = 1u << 13,
    KE_USE_UV2 = 1u << 14,
    KE_USE_UV2INTEX2 = 1u << 15,
    KE_USE_UV2_TEX_COLOR = 1u << 16,
    KE_USE_UV2_TEX_LUMINOSITY = 1u << 17,
    KE_USE_UV2_TEX_DIFFUSE = 1u << 18,
    KE_USE_UV2_TEX_SPECULAR = 1u << 19,
    KE_USE_UV2_TEX_GLOSSINESS = 1u << 20,
    KE_USE_UV2_TEX_REFLECTIVITY = 1u << 21,
    KE_USE_UV2_TEX_TRANSPARENCY = 1u << 22,
    KE_USE_UV2_TEX_TRANSLUCENCY = 1u << 23,
    KE_USE_UV2_TEX_NORMAL = 1u << 24,
    KE_USE_CUBEMAPAABB = 1u << 25,
    KE_USE_NODECUBEMAP = 1u << 26,
};
constexpr int KE_SURFACE_MACRO_COUNT = 27;
// The macro name of each bit, from bit 0 up.
extern const std::array<const char*, KE_SURFACE_MACRO_COUNT> keSurfaceMacroNames;

// The effect sampler word (CKeEffect's setters) of a channel's texture flags.
uint32_t keSurfaceSamplerFlags(uint8_t textureFlags);

class CKeSurfaceLightwave final : public IKeSurface
{
public:
    // The driver extension (may be null) tells cube maps from 2D textures.
    explicit CKeSurfaceLightwave(IKeVideoDriverExt* driverExt = nullptr);

    uint32_t getType() const override { return KE_SURFACE_LIGHTWAVE; }
    bool needsTangents() const override;
    bool getEffectCompileParameters(int& baseMaterial, SKeShaderDefine* macros, int& capacity,
                                    const SKeSurfaceNodeFacts* node) const override;
    bool setEffectTextures(CKeEffect& effect) const override;
    bool setEffectTextureOnMaterial(const CKeEffect& effect, int technique, int pass,
                                    irr::video::SMaterial& material) const override;
    void getBaseTexture(irr::video::SMaterialLayer& layer) const override;

    // The macro bits and base material the channels and node ask for.
    uint32_t macroBits(const SKeSurfaceNodeFacts* node) const;
    static int baseMaterialOf(uint32_t macroBits);

    void copyChannels(const CKeSurfaceLightwave& other);
    // Setters ignore a channel outside 0 to 38; getters give 0 or null.
    void setFloat(int channel, irr::f32 value);
    void setInt(int channel, irr::s32 value);
    void setVector(int channel, const irr::core::vector3df& value);
    void setTexture(int channel, irr::video::ITexture* texture);
    void setTextureFlags(int channel, uint8_t flags);
    irr::f32 getFloat(int channel) const;
    irr::s32 getInt(int channel) const;
    irr::core::vector3df getVector(int channel) const;
    irr::video::ITexture* getTexture(int channel) const;
    uint8_t getTextureFlags(int channel) const;
    void setReflectionImage2(irr::video::ITexture* texture);
    irr::video::ITexture* getReflectionImage2() const { return reflectionImage2_.get(); }

private:
    SKeSurfaceChannelValue* channel(int index);
    const SKeSurfaceChannelValue* channel(int index) const;
    bool hasTexture(int index) const { return getTexture(index) != nullptr; }
    bool isCubeMap(irr::video::ITexture* texture) const;

    IKeVideoDriverExt* driverExt_;
    std::array<SKeSurfaceChannelValue, KE_SURFACE_CHANNEL_COUNT> channels_;
    KeIrrPtr<irr::video::ITexture> reflectionImage2_;
};

// A surface that looks like an Irrlicht material: its diffuse colour and
// first texture as the base colour, full diffuse, its shininess as
// glossiness.
KeIrrPtr<CKeSurfaceLightwave> keCreateSurfaceFromMaterial(const irr::video::SMaterial& material,
                                                          IKeVideoDriverExt* driverExt = nullptr);
