// The advanced renderer context: besides the frame information it holds the
// render-settings, light-streak and antialias records, the shadow-map pool,
// the light renderers and the post effects that the light pre-pass and
// command-file renderers share between frames.
#pragma once

#include "render/IKeRendererCtx.h"
#include "render/IKeRendererManager.h"
#include "render/SKeRenderSettings.h"

#include <array>
#include <vector>

class CKeEffect;
namespace irr::scene
{
class ISceneNode;
}

// The engine shader files of the context, in the order of
// SKeRendererShaderFiles::paths.
enum class EKeCtxShader
{
    LppDepthClear,
    LppLightPass,
    LppShadowDepth,
    GaussianBlur,
    DownSampleBlur,
    ComposeUpSample,
    LightStreakMaxInt,
    LightStreakDraw,
    GlowAlphaMul,
    DofCocArtist,
    DofCocPhysical,
    Dof,
    Gamma,
    BlendAntialias,
    VolumetricSpotLight,
    VolumetricPointLight,
    SmaaEdgeDetection,
    SmaaBlendingWeights,
    SmaaNeighborhoodBlending,
    SmaaAreaTexture,
    SmaaSearchTexture,
    Count,
};

inline constexpr std::array<const char*, static_cast<size_t>(EKeCtxShader::Count)>
    kKeCtxShaderFileNames = {"LppDepthClear.hlsl",
                             "LppLightPass.hlsl",
                             "LppShadowDepth.hlsl",
                             "GaussianBlur.hlsl",
                             "DownSampleBlur.hlsl",
                             "ComposeUpSample.hlsl",
                             "LightStreakMaxInt.hlsl",
                             "LightStreakDraw.hlsl",
                             "GlowAlphaMul.hlsl",
                             "DofCocArtist.hlsl",
                             "DofCocPhysical.hlsl",
                             "Dof.hlsl",
                             "Gamma.hlsl",
                             "BlendAntialias.hlsl",
                             "VolumetricSpotLight.hlsl",
                             "VolumetricPointLight.hlsl",
                             "SMAA-1-LumaEdgeDetection.fx",
                             "SMAA-2-BlendingWeightCalculation.fx",
                             "SMAA-3-NeighborhoodBlending.fx",
                             "AreaTexDX9.png",
                             "SearchTex.png"};

inline const char* keCtxShaderFileName(EKeCtxShader file)
{
    return kKeCtxShaderFileNames[static_cast<size_t>(file)];
}

// One shadow map of the pool and the light it serves this frame (none at
// the start of each frame).
struct SKeShadowTexBind
{
    irr::video::ITexture* texture = nullptr;
    irr::scene::ISceneNode* light = nullptr;
};

class IKeRendererCtxAdv : public IKeRendererCtx
{
public:
    ~IKeRendererCtxAdv() override = default;

    // Each record itself, for in-place update before each frame.
    virtual SKeRenderSettings& getRenderSettings() = 0;
    virtual SKeStreakSettings& getStreakSettings() = 0;
    virtual SKeAntialiasSettings& getAntialiasSettings() = 0;
    // The scene's camera shaders for the post chain, in scene order: the
    // new ones are grabbed, the old ones dropped.
    virtual void setPostEffects(const std::vector<CKeEffect*>& effects) = 0;
    // Finds the targets and loads every effect; once only (a second call
    // returns false and changes nothing).
    virtual bool init(const SKeRendererShaderFiles& shaderFiles) = 0;
};
