// The advanced renderer context (see IKeRendererCtxAdv). It finds the named
// render targets the renderer manager made, keeps the shadow-map pool,
// declares the post chain's global effect parameters and loads the post
// effects; the renderers read everything through the getters below.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "effects/CKeEffectBindSemanticMap.h"
#include "render/CKePostAntialias.h"
#include "render/CKePostChain.h"
#include "render/CKePostDof.h"
#include "render/CKePostEffect.h"
#include "render/CKePostGamma.h"
#include "render/CKePostGlow.h"
#include "render/CKePostSMAA.h"
#include "render/CKePostStreak.h"
#include "render/CKeRenderLightBuffer.h"
#include "render/CKeRenderLightPass.h"
#include "render/CKeRenderLightShadowMap.h"
#include "render/CKeRenderLightVolumetric.h"
#include "render/IKeRendererCtxAdv.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

class IKeManager;

// The half- to sixty-fourth-size target pairs, in this order.
enum class EKeScreenLevel
{
    Half,
    Quarter,
    Eighth,
    Sixteenth,
    ThirtySecond,
    SixtyFourth,
    Count,
};

class CKeRendererCtxAdv final : public IKeRendererCtxAdv
{
public:
    // Neither is owned; the manager must outlive the context.
    CKeRendererCtxAdv(irr::IrrlichtDevice* device, IKeManager* manager);
    ~CKeRendererCtxAdv() override;

    // The file list of `init` with each engine file's path from `resolve`
    // (the application's shader-directory lookup).
    static SKeRendererShaderFiles
    shaderFiles(bool smaa, const std::function<std::string(const char*)>& resolve);

    SKeFrameInfo& getFrameInfo() override { return frameInfo_; }
    SKeRenderSettings& getRenderSettings() override { return renderSettings_; }
    SKeStreakSettings& getStreakSettings() override { return streakSettings_; }
    SKeAntialiasSettings& getAntialiasSettings() override { return antialiasSettings_; }
    void setPostEffects(const std::vector<CKeEffect*>& effects) override;
    bool init(const SKeRendererShaderFiles& shaderFiles) override;

    bool isInitialised() const { return initialised_; }
    bool isSmaaEnabled() const { return smaa_; }
    irr::IrrlichtDevice* getDevice() const { return device_; }
    IKeManager* getManager() const { return manager_; }
    // The effect manager's map of the post chain's global parameters
    // ("BloomThreshold", "FocalDistance", "ShadowEpsilon" ...).
    CKeEffectBindSemanticMap* getGlobalParameters() const { return globals_.get(); }
    std::vector<SKeShadowTexBind>& getShadowPool() { return shadowPool_; }
    // Target `index` (0 or 1) of a level pair.
    irr::video::ITexture* getScreenLevel(EKeScreenLevel level, int index) const;

    // The effect of one engine file (the light renderers' and SMAA files
    // excepted); null before init.
    CKePostEffect* getPostEffect(EKeCtxShader file) const;
    CKePostChain* getPostChain() const { return postChain_.get(); }
    CKePostBlur* getBlur() const { return blur_.get(); }
    CKePostCompose* getCompose() const { return compose_.get(); }
    CKePostStreak* getStreak() const { return streak_.get(); }
    CKePostGlow* getGlow() const { return glow_.get(); }
    CKePostDof* getDof() const { return dof_.get(); }
    CKePostGamma* getGamma() const { return gamma_.get(); }
    // The light renderers; null before init.
    CKeRenderLightBuffer* getLightBuffer() const { return lightBuffer_.get(); }
    CKeRenderLightShadowMap* getShadowMapRenderer() const { return shadowMapRenderer_.get(); }
    CKeRenderLightPass* getLightPass() const { return lightPass_.get(); }
    CKeRenderLightVolumetric* getVolumetric() const { return volumetric_.get(); }
    // Null unless the SMAA switch was on at init.
    CKePostSMAA* getSMAA() const { return smaaPost_.get(); }
    CKePostAntialias* getAntialias() const { return temporal_.get(); }

private:
    bool findScreenLevels();
    bool findShadowMaps();
    bool declareGlobalParameters();
    // The light buffer, shadow-map renderer, light pass and volumetric
    // lights (defined in CKeRendererCtxAdvLights.cpp).
    bool initLightRenderers(const SKeRendererShaderFiles& files);
    // SMAA and the temporal antialias, when the SMAA switch is on.
    bool initAntialias(const SKeRendererShaderFiles& files);
    bool initPostEffects(const SKeRendererShaderFiles& files);
    bool loadPostEffect(EKeCtxShader file, const SKeRendererShaderFiles& files);

    irr::IrrlichtDevice* device_;
    IKeManager* manager_;
    bool initialised_ = false;
    bool smaa_ = false;

    SKeFrameInfo frameInfo_;
    SKeRenderSettings renderSettings_;
    SKeStreakSettings streakSettings_;
    SKeAntialiasSettings antialiasSettings_;

    std::array<std::array<irr::video::ITexture*, 2>, static_cast<size_t>(EKeScreenLevel::Count)>
        levels_{};
    std::vector<SKeShadowTexBind> shadowPool_;
    KeIrrPtr<CKeEffectBindSemanticMap> globals_;

    // --- Light renderers (light pre-pass) -----------------------------------
    KeIrrPtr<CKeRenderLightBuffer> lightBuffer_;
    KeIrrPtr<CKeRenderLightShadowMap> shadowMapRenderer_;
    KeIrrPtr<CKeRenderLightPass> lightPass_;
    KeIrrPtr<CKeRenderLightVolumetric> volumetric_;
    // -------------------------------------------------------------------------

    // Made only when the SMAA switch is on; the temporal pass follows the
    // antialias record above and calls the SMAA post.
    KeIrrPtr<CKePostSMAA> smaaPost_;
    KeIrrPtr<CKePostAntialias> temporal_;

    std::array<KeIrrPtr<CKePostEffect>, static_cast<size_t>(EKeCtxShader::Count)> effects_;
    KeIrrPtr<CKePostBlur> blur_;
    KeIrrPtr<CKePostCompose> compose_;
    KeIrrPtr<CKePostStreak> streak_;
    KeIrrPtr<CKePostGlow> glow_;
    KeIrrPtr<CKePostDof> dof_;
    KeIrrPtr<CKePostGamma> gamma_;
    KeIrrPtr<CKePostChain> postChain_;
};
