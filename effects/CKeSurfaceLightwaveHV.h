// The surface of particles drawn as HyperVoxels sprites: a colour, a size
// and a rotation per particle, optional colour and size gradients over the
// particle's life, a clip image and how sprites blend with what is behind.
#pragma once

#include "core/KeIrrPtr.h"
#include "effects/IKeSurface.h"

#include <vector>

constexpr uint32_t KE_SURFACE_LIGHTWAVE_HV = keFourCC('l', 'w', 'h', 'v');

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

class CKeSurfaceLightwaveHV final : public IKeSurface
{
public:
    uint32_t getType() const override { return KE_SURFACE_LIGHTWAVE_HV; }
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
    // A gradient is present when it has keys.
    void setColorGradient(std::vector<SKeGradientKey> keys) { colorGradient_ = std::move(keys); }
    const std::vector<SKeGradientKey>& getColorGradient() const { return colorGradient_; }
    void setSizeGradient(std::vector<SKeGradientKey> keys) { sizeGradient_ = std::move(keys); }
    const std::vector<SKeGradientKey>& getSizeGradient() const { return sizeGradient_; }
    void setRotation(irr::f32 rotation) { rotation_ = rotation; }
    irr::f32 getRotation() const { return rotation_; }
    // Any int: a mode other than the three gets no blend macro and a solid base.
    void setBlendMode(int mode) { blendMode_ = mode; }
    int getBlendMode() const { return blendMode_; }
    void setColor(const irr::core::vector3df& color) { color_ = color; }
    const irr::core::vector3df& getColor() const { return color_; }
    void setSize(irr::f32 size) { size_ = size; }
    irr::f32 getSize() const { return size_; }
    void setClipTexture(irr::video::ITexture* texture, uint8_t flags = 0);
    irr::video::ITexture* getClipTexture() const { return clipTexture_.get(); }

private:
    bool colorTexture_ = false;
    std::vector<SKeGradientKey> colorGradient_;
    std::vector<SKeGradientKey> sizeGradient_;
    irr::f32 rotation_ = 0;
    int blendMode_ = int(EKeSpriteBlend::Alpha);
    irr::core::vector3df color_{1, 1, 1};
    irr::f32 size_ = 1;
    KeIrrPtr<irr::video::ITexture> clipTexture_;
    uint8_t clipFlags_ = 0;
};
