// The light pre-pass renderer. A frame: the solid objects write their
// view-space normals and depths; every light adds itself into a light
// buffer (with shadow maps from the pool); the solid objects are drawn again
// with their own materials, which read the light buffer; transparent
// objects are drawn forward over them; volumetric lights add the glow of the
// air; the result is copied to the target. Camera post effects run where a
// post chain exists; without one the frame is drawn with post effects off.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "render/CKeRenderLightBuffer.h"
#include "render/CKeRenderLightPass.h"
#include "render/CKeRenderLightShadowMap.h"
#include "render/CKeRenderLightVolumetric.h"
#include "render/CKeRendererCtxAdv.h"
#include "render/CKeSceneDrawList.h"
#include "render/IKeRenderer.h"
#include "render/IKeRendererCtx.h"
#include "render/KeJitter.h"

#include <array>
#include <string>
#include <vector>

class IKeLastFrameInfo;
class IKeManager;
class IKeVideoDriverExt;

// The targets the renderer draws through, found by name.
struct SKeLppTargets
{
    std::array<irr::video::ITexture*, 4> back{}; // "BackRTT[0]" .. "BackRTT[3]"
    irr::video::ITexture* depth = nullptr;       // "DepthRTT"
    irr::video::ITexture* normal = nullptr;      // "NormalRTT"
    irr::video::ITexture* light = nullptr;       // "LightRTT"
    std::array<irr::video::ITexture*, 3> half{}; // "HalfScreen[0]" .. "[2]"
    std::array<irr::video::ITexture*, 2> quarter{};
    irr::video::ITexture* velocity = nullptr; // "Velocity"
};

// What a frame drew, for tests and the debug view.
struct SKeLppFrameStats
{
    irr::u32 lights = 0;
    irr::u32 solid = 0;
    irr::u32 transparent = 0;
    irr::u32 shadowMaps = 0;
    irr::u32 volumetric = 0;
    // The solid objects were shaded straight into the back buffer, nothing
    // coming after them that needed the frame in a target of its own.
    bool direct = false;
};

class CKeRendererLpp final : public IKeRenderer
{
public:
    // None of them is owned; the context (may be the simple one) is held.
    CKeRendererLpp(irr::IrrlichtDevice* device, IKeManager* manager, IKeRendererCtx* context);

    bool render(irr::video::ITexture* target) override;
    // Types 12 to 15 (transparent) are drawn forward with "Forward.hlsl",
    // every other with "Lpp.hlsl"; both write depth ("USE_OUTDEPTH") and,
    // when the settings ask for it, velocity ("USE_OUTVELOCITY").
    bool getMaterialEffect(irr::core::stringc& outEffectFile, SShaderMacroList& outMacros,
                           int materialType) override;
    // Off (the setup's "shaders = 0"), materials get no effect and are drawn
    // with Irrlicht's own, lit by the driver's lights.
    void useSurfaceEffects(bool on) { surfaceEffects_ = on; }
    // The effect files are "Lpp.hlsl" and "Forward.hlsl" (deferred and forward
    // material effects, in that order); the light renderers' files are found
    // beside them. False when a target or an effect is missing.
    bool init() override { return init({"Lpp.hlsl", "Forward.hlsl"}); }
    bool init(const std::vector<std::string>& effectFiles);
    // Draws the intermediate targets as thumbnails over the frame.
    void drawDebug();
    void drawThumbnail(irr::video::ITexture* texture, irr::s32 x, irr::s32 y, irr::s32 width,
                       irr::s32 height);

    const SKeLppTargets& targets() const { return targets_; }
    const SKeLppFrameStats& lastFrame() const { return stats_; }
    CKeRenderLightBuffer* lightBuffer() const { return lightBuffer_.get(); }
    // Draws each light's volume only where the frame's depth lies within it
    // (far faces from inside, the directional quad only over drawn pixels).
    // Off by default: on a lit scene of boxes it still changes about 2% of
    // the pixels against the full volumes, by up to a quarter of the range.
    void setDepthBoundedLights(bool on) { depthBoundedLights_ = on; }
    std::vector<SKeShadowTexBind>& shadowPool() { return *pool_; }
    // Where the frame asks whether the camera cut (the history blend starts
    // afresh then); none: never a cut. Not owned.
    void setLastFrameInfo(IKeLastFrameInfo* info) { lastFrameInfo_ = info; }

    // Whether a view matrix mirrors (its rotation part has a negative
    // determinant): the front faces then appear clockwise the other way.
    static bool isMirrored(const irr::core::matrix4& view);

private:
    bool findTargets();
    // The advanced context's light renderers and pool, or (with the simple
    // context) renderers of its own.
    bool initLightRenderers();
    void setGlobalParameters(const SKeRenderSettings& settings);
    // The camera shaders of a stage from source; the texture holding the
    // result.
    irr::video::ITexture* postStage(const char* tag, irr::video::ITexture* destination,
                                    irr::video::ITexture* source, irr::video::ITexture* other,
                                    bool glow = false);
    irr::video::ITexture* otherBack(irr::video::ITexture* current) const;
    // Glow, depth of field and the untagged camera shaders; the texture
    // holding the result.
    irr::video::ITexture* postEffects(irr::video::ITexture* current,
                                      const SKeRenderSettings& settings);
    // The end of the frame: gamma when on, then the antialias pass of stage
    // 1 into target, or a plain copy. The velocity target is given when
    // the frame's materials wrote it.
    void finishFrame(irr::video::ITexture* current, irr::video::ITexture* target, bool gamma,
                     bool antialias, bool cameraCut, irr::video::ITexture* velocity);
    void collectLists();
    // The scene manager's end-of-frame step, without its passes.
    void finishSceneFrame();
    // Whether anything of the post chain would change the frame.
    bool hasPostWork(const SKeRenderSettings& settings) const;
    // Draws the solid objects' depth technique; velocity adds the velocity
    // target, clearing it with the others. With clearDepth the depth buffer
    // is cleared here rather than with the colour target.
    void geometryPass(bool velocity, bool clearDepth);
    // Into the target already bound, or into "BackRTT[0]", writing the view
    // depth again only for objects the geometry pass could not draw.
    void shadingPass(bool targetBound);
    void forwardPass(bool velocity);
    // The sub-pixel offset of the projection, for effects that leave it
    // out of motion.
    void setProjectionJitter(const irr::core::matrix4& jitter);
    bool copyToTarget(irr::video::ITexture* source, irr::video::ITexture* target);
    // Draws nodes with the technique of a lookup index (-1: their own);
    // nodes without it are skipped. withEffects picks nodes drawn through
    // effects (true) or Irrlicht's own materials (false); the pass is the
    // one their materials are drawn for.
    irr::u32 drawNodes(const IKeSceneDrawList::NodeArray& nodes, int technique, bool withEffects,
                       irr::scene::E_SCENE_NODE_RENDER_PASS pass = irr::scene::ESNRP_SOLID);
    void setTargets(std::initializer_list<irr::video::ITexture*> targets, bool clearColor,
                    bool clearDepth, irr::video::SColor color);

    irr::IrrlichtDevice* device_;
    IKeManager* manager_;
    IKeVideoDriverExt* driverExt_;
    KeIrrPtr<IKeRendererCtx> context_;
    std::string deferredEffect_ = "Lpp.hlsl";
    std::string forwardEffect_ = "Forward.hlsl";
    SKeLppTargets targets_;
    KeIrrPtr<CKeSceneDrawList> drawList_;
    IKeSceneDrawList::NodeArray lights_, solid_, transparent_, transparentEffects_, casters_;
    // Irrlicht's override materials of the shading and forward passes.
    irr::video::SOverrideMaterial shadingOverride_;
    irr::video::SOverrideMaterial forwardOverride_;

    KeIrrPtr<CKeRenderLightBuffer> lightBuffer_;
    bool depthBoundedLights_ = false;
    KeIrrPtr<CKeRenderLightShadowMap> shadowMap_;
    KeIrrPtr<CKeRenderLightPass> lightPass_;
    KeIrrPtr<CKeRenderLightVolumetric> volumetric_;
    std::vector<SKeShadowTexBind> shadowPool_;
    std::vector<SKeShadowTexBind>* pool_ = &shadowPool_;
    CKeRendererCtxAdv* advanced_ = nullptr; // the context, when it is the advanced one

    IKeLastFrameInfo* lastFrameInfo_ = nullptr;
    KeJitter jitter_;

    // Solid objects with effects that have no depth technique this frame.
    irr::u32 withoutDepth_ = 0;
    bool mirrored_ = false;
    bool surfaceEffects_ = true;
    bool initialised_ = false;
    SKeLppFrameStats stats_;
};
