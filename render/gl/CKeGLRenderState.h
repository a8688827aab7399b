// The render states Irrlicht 1.8.5 has no material field for. Irrlicht sets
// its own blend and offset state late (in its material renderers, and only
// when the material changed), so the engine's material renderer re-applies
// these in OnRender, right before each draw; the setters apply at once for
// draws that do not go through it.
#pragma once

#include "core/KeIrrPtr.h"
#include "render/gl/CKeGLTexture.h"

#include <array>
#include <cstdint>
#include <irrlicht/IReferenceCounted.h>
#include <irrlicht/SColor.h>

class CKeGLRenderState final : public irr::IReferenceCounted
{
public:
    static constexpr int kBorderStages = 16;

    CKeGLRenderState();

    void enableSeparateAlpha(bool enable);
    void setAlphaFactors(uint32_t source, uint32_t destination);
    void setAlphaSource(uint32_t source);
    void setAlphaOperation(uint32_t operation);
    void setBlendColor(irr::video::SColor color);
    void setDepthBias(float bias, float slopeScale);
    void enableStencil(bool enable);
    void setStencilPassOp(uint32_t op);
    void setStencilFunc(uint32_t func);
    void setBorderColor(int stage, irr::video::SColor color);

    // Engine textures on sampler stages (0-15 pixel, 257-260 vertex).
    bool setEngineTexture(int stage, CKeGLTexture* texture);
    void forgetEngineTexture(CKeGLTexture* texture);

    // Everything above, over whatever Irrlicht set for the coming draw.
    void apply();
    // Gives Irrlicht's 2D bindings back where engine textures covered them,
    // so its texture cache stays true.
    void restoreIrrlichtBindings();

    struct TargetInfo
    {
        int width = 0;
        int height = 0;
        bool topRowFirst = false;
    };
    // Render targets keep Direct3D's row order (see CKeGLVideoDriverExt.h):
    // the clip-space origin follows the bound framebuffer.
    TargetInfo applyTargetConventions();

private:
    void bindEngineTextures();
    void applyBlend() const;
    void applyStencil() const;
    void applyDepthBias() const;
    void applyBorderColors() const;

    bool separateAlpha_ = false;
    uint32_t alphaSource_;
    uint32_t alphaDestination_;
    uint32_t alphaOperation_;
    bool blendColorSet_ = false;
    irr::video::SColor blendColor_;
    float depthBias_ = 0.f;
    float slopeScale_ = 0.f;
    float depthUnitsPerBias_ = 16777216.f;
    bool stencil_ = false;
    uint32_t stencilPassOp_;
    uint32_t stencilFunc_;
    std::array<bool, kBorderStages> borderSet_{};
    std::array<irr::video::SColor, kBorderStages> borderColor_{};
    int clipOrigin_ = 0;
    static constexpr int kUnits = 16;
    std::array<KeIrrPtr<CKeGLTexture>, kUnits> engineTextures_;
    std::array<GLuint, kUnits> coveredBindings_{};
    std::array<bool, kUnits> covered_{};
    std::array<GLuint, kUnits> coveringNames_{}; // what the engine bound over them
};
