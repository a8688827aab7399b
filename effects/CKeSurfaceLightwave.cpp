#include "effects/CKeSurfaceLightwave.h"

using namespace irr;

SKeSurfaceChannelValue* CKeSurfaceLightwave::channel(int index)
{
    return index >= 0 && index < KE_SURFACE_CHANNEL_COUNT ? &channels_[size_t(index)] : nullptr;
}

const SKeSurfaceChannelValue* CKeSurfaceLightwave::channel(int index) const
{
    return index >= 0 && index < KE_SURFACE_CHANNEL_COUNT ? &channels_[size_t(index)] : nullptr;
}

bool CKeSurfaceLightwave::needsTangents() const
{
    return getTexture(KE_CH_BUMP) != nullptr;
}

void CKeSurfaceLightwave::setFloat(int index, f32 value)
{
    if (SKeSurfaceChannelValue* c = channel(index))
        c->value[0] = value;
}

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

KeIrrPtr<CKeSurfaceLightwave> keCreateSurfaceFromMaterial(const video::SMaterial& material)
{
    auto surface = KeIrrPtr<CKeSurfaceLightwave>::adopt(new CKeSurfaceLightwave());
    const video::SColorf diffuse(material.DiffuseColor);
    surface->setVector(KE_CH_BASE_COLOR, {diffuse.r, diffuse.g, diffuse.b});
    surface->setTexture(KE_CH_BASE_COLOR, material.getTexture(0));
    surface->setFloat(KE_CH_DIFFUSE, 1.0f);
    surface->setFloat(KE_CH_GLOSSINESS, material.Shininess / 128.0f);
    return surface;
}
