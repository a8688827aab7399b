// The surface of particles drawn as HyperVoxels sprites: a colour, a size
// and a rotation per particle, optional colour and size gradients over the
// particle's life, a clip image and how sprites blend with what is behind.
#pragma once

#include "core/KeIrrPtr.h"
#include "effects/IKeSurfaceLightwaveHV.h"

#include <vector>

enum class EKeSpriteBlend : int
{
    Alpha = 0,
    Add = 1,
    Subtract = 2,
};

// One key of a gradient: where on the particle's life it sits and its value
// (a colour uses three components, a size one).
struct SKeGradientKey
{
    irr::f32 parameter = 0;
    irr::f32 value[4] = {0, 0, 0, 0};
};

class CKeSurfaceLightwaveHV final : public IKeSurfaceLightwaveHV
{
public:
    const SKeParticleShading& getParticleShading() const override { return shading_; }
    bool needsTangents() const override { return false; }
    bool getEffectCompileParameters(int& baseMaterial, SKeShaderDefine* macros, int& capacity,
                                    const SKeSurfaceNodeFacts* node) const override;
    bool setEffectTextures(CKeEffect& effect) const override;
    bool setEffectTextureOnMaterial(const CKeEffect& effect, int technique, int pass,
                                    irr::video::SMaterial& material) const override;
    // Sprites have no base texture of their own beyond the clip image.
    void getBaseTexture(irr::video::SMaterialLayer& layer) const override;

    void setColorTexture(bool present) { colorTexture_ = present; }
    bool hasColorTexture() const { return colorTexture_; }
    // A gradient is present when it has keys; keys past the shading's room
    // are dropped.
    void setColorGradient(const std::vector<SKeGradientKey>& keys);
    void setSizeGradient(const std::vector<SKeGradientKey>& keys);
    void setRotation(irr::f32 rotation) { shading_.rotation = rotation; }
    // Any int: a mode other than the three gets no blend macro and a solid base.
    void setBlendMode(int mode) { blendMode_ = mode; }
    int getBlendMode() const { return blendMode_; }
    void setColor(const irr::core::vector3df& color)
    {
        shading_.color = {color.X, color.Y, color.Z, 1};
    }
    void setSize(irr::f32 size) { shading_.size = size; }
    void setClipTexture(irr::video::ITexture* texture, uint8_t flags = 0);
    irr::video::ITexture* getClipTexture() const { return clipTexture_.get(); }

private:
    bool colorTexture_ = false;
    int blendMode_ = int(EKeSpriteBlend::Alpha);
    SKeParticleShading shading_;
    KeIrrPtr<irr::video::ITexture> clipTexture_;
    uint8_t clipFlags_ = 0;
};
