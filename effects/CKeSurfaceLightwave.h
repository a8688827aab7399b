// A LightWave surface's channel values and textures. Effects read them when
// they choose a variant and bind textures; this is the data they read.
#pragma once

#include "core/KeIrrPtr.h"
#include "effects/IKeSurface.h"
#include "effects/KeSurfaceChannels.h"

#include <array>

struct SKeSurfaceChannelValue
{
    // One float, one integer or three floats, as the channel needs.
    irr::f32 value[3] = {0, 0, 0};
    irr::s32 intValue = 0;
    KeIrrPtr<irr::video::ITexture> texture;
    uint8_t textureFlags = 0;
};

constexpr uint32_t KE_SURFACE_LIGHTWAVE = keFourCC('l', 'w', 's', 'r');

class CKeSurfaceLightwave final : public IKeSurface
{
public:
    uint32_t getType() const override { return KE_SURFACE_LIGHTWAVE; }
    bool needsTangents() const override;

    void copyChannels(const CKeSurfaceLightwave& other) { channels_ = other.channels_; }
    // Setters ignore a channel past the last.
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

    std::array<SKeSurfaceChannelValue, KE_SURFACE_CHANNEL_COUNT> channels_;
    KeIrrPtr<irr::video::ITexture> reflectionImage2_;
};

// A surface that looks like an Irrlicht material: its diffuse colour and
// first texture as the base colour, full diffuse, its shininess as
// glossiness.
KeIrrPtr<CKeSurfaceLightwave> keCreateSurfaceFromMaterial(const irr::video::SMaterial& material);
