// A surface describes how the geometry of one material looks (LightWave's
// channels for objects, sprite settings for particles); the node extension
// holds one per material. It chooses the variant of an effect its geometry
// needs (macros and base material) and feeds its textures to that effect.
#pragma once

#include "core/KeIrrlicht.h"
#include "shader/SKeShaderDefine.h"

#include <cstdint>

class CKeEffect;

constexpr uint32_t keFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

// Which texture of a surface reads the mesh's second coordinate set, as the
// node extension reports it per surface.
enum EKeSecondSetFlag : uint32_t
{
    KE_UV2_COLOR = 1,
    KE_UV2_DIFFUSE = 2,
    KE_UV2_LUMINOSITY = 4,
    KE_UV2_SPECULAR = 8,
    KE_UV2_REFLECTIVITY = 16,
    KE_UV2_TRANSPARENCY = 32,
    KE_UV2_NORMAL = 64,
    KE_UV2_TRANSLUCENCY = 128,
    KE_UV2_GLOSSINESS = 256,
};

// What the drawn node tells a surface about its mesh and reflections. The
// node extension fills it; a surface asked without one leaves every
// node-dependent macro out.
struct SKeSurfaceNodeFacts
{
    bool meshHasTangents = false;
    bool meshHasSecondSet = false;
    uint32_t secondSetFlags = 0;             // EKeSecondSetFlag bits of this surface
    irr::video::ITexture* cubeMap = nullptr; // the node's own reflection cube map
    bool cubeMapHasBox = false;
};

class IKeSurface : public virtual irr::IReferenceCounted
{
public:
    ~IKeSurface() override = default;

    // Four characters read as a little-endian integer ("lwsr" for LightWave).
    virtual uint32_t getType() const = 0;
    // True when drawing the surface needs per-vertex tangents.
    virtual bool needsTangents() const = 0;
    // The macros (name, null definition; ended by a null pair) and the
    // Irrlicht base material the surface's effect is built with. `capacity`
    // is the size of `macros` on entry and the number of macros on return;
    // false (logged) when they do not fit with the end pair.
    virtual bool getEffectCompileParameters(int& baseMaterial, SKeShaderDefine* macros,
                                            int& capacity,
                                            const SKeSurfaceNodeFacts* node) const = 0;
    // Every texture parameter of the effect that follows a channel of the
    // surface gets that channel's texture.
    virtual bool setEffectTextures(CKeEffect& effect) const = 0;
    // The same into the layers of one material drawn with a pass of the
    // effect, leaving the effect's own values alone.
    virtual bool setEffectTextureOnMaterial(const CKeEffect& effect, int technique, int pass,
                                            irr::video::SMaterial& material) const = 0;
    // Fills an empty layer with the surface's base texture.
    virtual void getBaseTexture(irr::video::SMaterialLayer& layer) const = 0;
};
