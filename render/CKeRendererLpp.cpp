/*
 * Draws a frame by light pre-pass: solid objects first write normals and depth, the lights are
 * accumulated in a light target, and the solids are then drawn again with their materials.
 * Transparent objects, volumetric lights, post effects, antialiasing and the final copy follow.
 * init must succeed first; it finds the shared targets and takes the light renderers from an
 * initialised advanced context or builds its own. The passes share the node lists collected at the
 * start of the frame, the mirrored flag and the shadow pool. Most post stages return the texture
 * that now holds the picture, and the next step must use that one.
 */
#include "render/CKeRendererLpp.h"

#include "core/KeLog.h"
#include "effects/CKeEffectManager.h"
#include "render/CKeInertSceneManager.h"
#include "render/CKeRenderServices.h"
#include "render/IKeLastFrameInfo.h"
#include "render/IKeManager.h"
#include "render/IKeSceneNodeExt.h"
#include "render/KeSurfaceEffects.h"
#include "render/gl/IKeVideoDriverExt.h"

#include <algorithm>

using namespace irr;

namespace
{
// The lookup index every effect registers its "depth" technique under.
constexpr int kDepthTechnique = 0;
// The key under which init declares the parameter and setProjectionJitter writes it, so both must
// use this constant.
constexpr const char* kProjectionJitter = "ProjectionJitter";
constexpr s32 kThumbnailWidth = 160;
constexpr s32 kThumbnailHeight = 120;

video::ITexture* findTexture(video::IVideoDriver* driver, const std::string& name)
{
    return driver->findTexture(name.c_str());
}

// False for a node without the extension, so plain Irrlicht nodes count as having no effect. One
// material with an effect is enough for true.
bool hasEffect(const IKeSceneNodeExt* ext)
{
    if (!ext)
        return false;
    for (u32 i = 0; i < ext->getMaterialCount(); ++i)
        if (ext->getEffect(i))
            return true;
    return false;
}

// Materials of a mirrored view cull the other face for one draw.
class KeMirroredCulling
{
public:
    // An unmirrored view stores a null node, which turns both swaps into no-ops.
    KeMirroredCulling(scene::ISceneNode* node, bool mirrored) : node_(mirrored ? node : nullptr)
    {
        swap();
    }
    // Swapping a second time restores the flags, so the node must outlive this object and keep its
    // materials during the draw.
    ~KeMirroredCulling() { swap(); }
    // A copy would swap once more on its own destruction and leave the flags reversed.
    KeMirroredCulling(const KeMirroredCulling&) = delete;
    KeMirroredCulling& operator=(const KeMirroredCulling&) = delete;

private:
    void swap()
    {
        if (!node_)
            return;
        // Back on and front off becomes back off and front on; a material culling both faces or
        // neither is left as it was.
        for (u32 i = 0; i < node_->getMaterialCount(); ++i)
        {
            video::SMaterial& material = node_->getMaterial(i);
            const bool back = material.BackfaceCulling;
            material.BackfaceCulling = material.FrontfaceCulling;
            material.FrontfaceCulling = back;
        }
    }
    scene::ISceneNode* node_;
};
// Irrlicht's mesh nodes draw the materials of the pass their scene manager
// says is running, and only drawAll sets it. A node drawn outside drawAll
// for a transparent pass hangs under this manager for the draw.
class CKePassSceneManager final : public CKeInertSceneManager
{
public:
    CKePassSceneManager(video::IVideoDriver* driver, scene::E_SCENE_NODE_RENDER_PASS pass)
        : driver_(driver), pass_(pass), root_(KeIrrPtr<CKePassRoot>::adopt(new CKePassRoot(this)))
    {
    }
    video::IVideoDriver* getVideoDriver() override { return driver_; }
    scene::E_SCENE_NODE_RENDER_PASS getSceneNodeRenderPass() const override { return pass_; }
    scene::ISceneNode* getRootSceneNode() override { return root_.get(); }

    // Moving the node under root_ makes Irrlicht switch the node's scene manager to this one,
    // which is how its render sees pass_. Adding it back to the parent switches the manager again,
    // but puts the node at the end of the parent's child list.
    void render(scene::ISceneNode* node)
    {
        scene::ISceneNode* parent = node->getParent();
        // Changing parents drops the old parent's reference, so this one keeps the node alive
        // through both moves.
        const KeIrrPtr<scene::ISceneNode> held = KeIrrPtr<scene::ISceneNode>::share(node);
        root_->addChild(node);
        node->render();
        if (parent)
            parent->addChild(node);
        else
            node->remove();
    }

private:
    // Exists only to be a parent that carries the pass manager; it draws nothing and has an empty
    // box.
    class CKePassRoot final : public scene::ISceneNode
    {
    public:
        explicit CKePassRoot(scene::ISceneManager* manager) : ISceneNode(nullptr, manager, -1) {}
        void render() override {}
        const core::aabbox3df& getBoundingBox() const override { return box_; }

    private:
        core::aabbox3df box_{0, 0, 0, 0, 0, 0};
    };

    video::IVideoDriver* driver_;
    scene::E_SCENE_NODE_RENDER_PASS pass_;
    KeIrrPtr<CKePassRoot> root_;
};

// The engine manager's draw list; one of the renderer's own without it.
KeIrrPtr<CKeSceneDrawList> sharedDrawList(IrrlichtDevice* device, IKeManager* manager)
{
    // The cast fails for a null list and for another implementation of the interface alike; both
    // end in a list of the renderer's own.
    if (auto* list =
            dynamic_cast<CKeSceneDrawList*>(manager ? manager->getSceneDrawList() : nullptr))
        return KeIrrPtr<CKeSceneDrawList>::share(list);
    return KeIrrPtr<CKeSceneDrawList>::adopt(new CKeSceneDrawList(device));
}
} // namespace

CKeRendererLpp::CKeRendererLpp(IrrlichtDevice* device, IKeManager* manager, IKeRendererCtx* context)
    : device_(device), manager_(manager),
      driverExt_(manager ? manager->getVideoDriverExt() : nullptr),
      context_(KeIrrPtr<IKeRendererCtx>::share(context)), drawList_(sharedDrawList(device, manager))
{
    // Only the depth test is overridden; materials keep their other states. Less-or-equal is
    // needed because the shading pass draws surfaces at the very depth the geometry pass left,
    // which a strict "less" would reject.
    shadingOverride_.EnableFlags = video::EMF_ZBUFFER;
    shadingOverride_.Material.ZBuffer = video::ECFN_LESSEQUAL;
    shadingOverride_.Enabled = true;
    // Transparent surfaces are still tested against the solid depths but don't write their own, so
    // one of them cannot hide another drawn after it.
    forwardOverride_.EnableFlags = video::EMF_ZWRITE_ENABLE;
    forwardOverride_.Material.ZWriteEnable = false;
    forwardOverride_.Enabled = true;
}

// Takes the sign of the upper 3x3 determinant, so translation has no influence. Identity gives 1
// and false; a view that flips x gives -1 and true.
bool CKeRendererLpp::isMirrored(const core::matrix4& view)
{
    const f32 determinant = view(0, 0) * (view(1, 1) * view(2, 2) - view(1, 2) * view(2, 1)) -
                            view(0, 1) * (view(1, 0) * view(2, 2) - view(1, 2) * view(2, 0)) +
                            view(0, 2) * (view(1, 0) * view(2, 1) - view(1, 1) * view(2, 0));
    return determinant < 0;
}

bool CKeRendererLpp::getMaterialEffect(core::stringc& outEffectFile, SShaderMacroList& outMacros,
                                       int materialType)
{
    if (!surfaceEffects_)
        return IKeRenderer::getMaterialEffect(outEffectFile, outMacros, materialType);
    // Types 12 to 15 take the forward effect and all others the deferred one: 13 is forward, while
    // 11 and 16 are deferred.
    const bool forward = materialType >= 12 && materialType <= 15;
    outEffectFile = forward ? forwardEffect_.c_str() : deferredEffect_.c_str();
    // Whatever the caller had in the list is discarded, so extra macros have to be added after
    // this call.
    outMacros.clear();
    outMacros.push_back({"USE_OUTDEPTH", ""});
    if (advanced_)
    {
        // Forward and deferred materials have separate velocity switches, which match the passes
        // that bind the velocity target.
        const SKeRenderSettings& settings = advanced_->getRenderSettings();
        if (forward ? settings.velocityForward : settings.velocityDeferred)
            outMacros.push_back({"USE_OUTVELOCITY", ""});
    }
    return true;
}

bool CKeRendererLpp::findTargets()
{
    video::IVideoDriver* driver = device_->getVideoDriver();
    bool found = true;
    // Keeps going after a miss, so every slot is assigned, if only with null, and the error is
    // logged once at the end.
    const auto take = [&](video::ITexture*& slot, const std::string& name)
    {
        slot = findTexture(driver, name);
        found = found && slot;
    };
    for (size_t i = 0; i < targets_.back.size(); ++i)
        take(targets_.back[i], "BackRTT[" + std::to_string(i) + "]");
    take(targets_.depth, "DepthRTT");
    take(targets_.normal, "NormalRTT");
    take(targets_.light, "LightRTT");
    for (size_t i = 0; i < targets_.half.size(); ++i)
        take(targets_.half[i], "HalfScreen[" + std::to_string(i) + "]");
    for (size_t i = 0; i < targets_.quarter.size(); ++i)
        take(targets_.quarter[i], "QuarterScreen[" + std::to_string(i) + "]");
    take(targets_.velocity, "Velocity");
    if (!found)
        keLog(KE_LOG_ERROR, "CKeRendererLpp failed to find render targets");
    return found;
}

bool CKeRendererLpp::initLightRenderers()
{
    // The advanced context's renderers are shared rather than built twice. pool_ then points into
    // the context's own vector, which stays valid because context_ holds the context.
    if (advanced_)
    {
        lightBuffer_ = KeIrrPtr<CKeRenderLightBuffer>::share(advanced_->getLightBuffer());
        shadowMap_ = KeIrrPtr<CKeRenderLightShadowMap>::share(advanced_->getShadowMapRenderer());
        lightPass_ = KeIrrPtr<CKeRenderLightPass>::share(advanced_->getLightPass());
        volumetric_ = KeIrrPtr<CKeRenderLightVolumetric>::share(advanced_->getVolumetric());
        pool_ = &advanced_->getShadowPool();
        return lightBuffer_ && shadowMap_ && lightPass_ && volumetric_;
    }
    CKeEffectManager* effects = manager_ ? manager_->getEffectManager() : nullptr;
    if (!effects)
        return false;
    const auto path = [&](const char* name) { return keFindEngineShader(*effects, name); };
    lightBuffer_ =
        KeIrrPtr<CKeRenderLightBuffer>::adopt(new CKeRenderLightBuffer(device_, driverExt_));
    shadowMap_ =
        KeIrrPtr<CKeRenderLightShadowMap>::adopt(new CKeRenderLightShadowMap(device_, driverExt_));
    lightPass_ = KeIrrPtr<CKeRenderLightPass>::adopt(new CKeRenderLightPass(device_));
    volumetric_ = KeIrrPtr<CKeRenderLightVolumetric>::adopt(new CKeRenderLightVolumetric(device_));
    // The light pass comes third because it is initialised with the buffer and the shadow-map
    // renderer; || stops at the first failure.
    if (!lightBuffer_->init(effects, path("LppLightPass.hlsl")) ||
        !shadowMap_->init(effects, path("LppShadowDepth.hlsl")) ||
        !lightPass_->init(lightBuffer_.get(), shadowMap_.get()) ||
        !volumetric_->init(effects, path("VolumetricSpotLight.hlsl"),
                           path("VolumetricPointLight.hlsl")))
        return false;
    video::IVideoDriver* driver = device_->getVideoDriver();
    // Same names and order as the advanced context's pool, so an index means the same map
    // whichever pool is in use.
    for (const char* name : {"ShadowMap.256", "ShadowMap.512", "ShadowMap.512.1", "ShadowMap.1024"})
    {
        video::ITexture* texture = driver->findTexture(name);
        if (!texture)
        {
            keLog(KE_LOG_ERROR, "CKeRendererLpp failed to find render targets");
            return false;
        }
        shadowPool_.push_back({texture, nullptr});
    }
    return true;
}

bool CKeRendererLpp::init(const std::vector<std::string>& effectFiles)
{
    if (initialised_)
        return false;
    // The list counts only as a pair, deferred first and forward second; a single entry is ignored
    // and both names stay as they were.
    if (effectFiles.size() >= 2)
    {
        deferredEffect_ = effectFiles[0];
        forwardEffect_ = effectFiles[1];
    }
    // A context of another kind, or one whose init has not completed, is treated as none. Later
    // code takes a null advanced_ to mean no post work, no antialiasing and no global parameters.
    advanced_ = dynamic_cast<CKeRendererCtxAdv*>(context_.get());
    if (advanced_ && !advanced_->isInitialised())
        advanced_ = nullptr;
    // The extension is tested before the light renderers are built, as they are constructed with
    // it.
    if (!findTargets() || !driverExt_ || !initLightRenderers())
        return false;
    // Materials writing velocity read the frame's projection jitter from
    // the global parameters; declared before any of them is built.
    if (CKeEffectBindSemanticMap* globals = advanced_ ? advanced_->getGlobalParameters() : nullptr)
        if (!globals->value(kProjectionJitter))
            globals->addSemantic(kProjectionJitter, EKeFxType::Float4);
    // Set last, so render keeps refusing to draw after a failed init.
    initialised_ = true;
    return true;
}

void CKeRendererLpp::setTargets(std::initializer_list<video::ITexture*> targets, bool clearColor,
                                bool clearDepth, video::SColor color)
{
    // The order of several targets is the order of the shader outputs: with normal, depth and
    // velocity, the third output lands in velocity.
    if (targets.size() == 1)
    {
        driverExt_->setRenderTarget(*targets.begin(), clearColor, clearDepth, color);
        return;
    }
    core::array<video::IRenderTarget> list;
    for (video::ITexture* texture : targets)
        list.push_back(video::IRenderTarget(texture));
    driverExt_->setRenderTargets(list, clearColor, clearDepth, color);
}

void CKeRendererLpp::collectLists()
{
    // The getters below read what collect gathers, so it has to come first.
    drawList_->collect();
    drawList_->getLights(lights_);
    drawList_->getSolidNodes(solid_);
    drawList_->getTransparentNodes(transparent_);
    drawList_->getTransparentEffectNodes(transparentEffects_);
    drawList_->getShadowCasters(casters_);
    // Forward materials read the scene's lights from the driver, Irrlicht's
    // own materials its ambient light too (drawAll sets both).
    video::IVideoDriver* driver = device_->getVideoDriver();
    // The driver keeps its lights from frame to frame, so without this each frame would add the
    // scene's lights on top of the last frame's.
    driver->deleteAllDynamicLights();
    driver->setAmbientLight(device_->getSceneManager()->getAmbientLight());
    // Rendering an Irrlicht light node adds its light to the driver, so this has to follow the
    // deletion above.
    for (u32 i = 0; i < lights_.size(); ++i)
        lights_[i]->render();
}

// Draws only the nodes whose hasEffect equals withEffects, so one call with true and one with
// false cover each node exactly once. A negative technique draws the nodes with the effects as
// they stand. Returns the number of nodes drawn, which geometryPass relies on.
u32 CKeRendererLpp::drawNodes(const IKeSceneDrawList::NodeArray& nodes, int technique,
                              bool withEffects, scene::E_SCENE_NODE_RENDER_PASS pass)
{
    KeIrrPtr<CKePassSceneManager> passManager;
    if (pass != scene::ESNRP_SOLID)
        passManager = KeIrrPtr<CKePassSceneManager>::adopt(
            new CKePassSceneManager(device_->getVideoDriver(), pass));
    const auto draw = [&](scene::ISceneNode* node)
    {
        if (passManager)
            passManager->render(node);
        else
            node->render();
    };
    u32 drawn = 0;
    for (u32 i = 0; i < nodes.size(); ++i)
    {
        scene::ISceneNode* node = nodes[i];
        IKeSceneNodeExt* ext = keFindNodeExt(node);
        if (hasEffect(ext) != withEffects)
            continue;
        // Lives until the end of this iteration, so the culling flags are restored on the continue
        // path too.
        KeMirroredCulling culling(node, mirrored_);
        if (technique < 0 || !ext)
        {
            draw(node);
            ++drawn;
            continue;
        }
        // Selecting a technique changes the node's effects, so they are saved first and restored
        // even when nothing is drawn.
        std::vector<SKeNodeExtSavedEffect> saved;
        ext->saveEffects(saved);
        // A node where no material has the technique is skipped and not counted.
        if (ext->setTechniqueForLookup(technique) > 0)
        {
            draw(node);
            ++drawn;
        }
        ext->restoreEffects(saved);
    }
    return drawn;
}

void CKeRendererLpp::geometryPass(bool velocity, bool clearDepth)
{
    // Nothing drawn reads as depth 0 (and no motion): the light pass leaves
    // such pixels dark.
    if (velocity)
        setTargets({targets_.normal, targets_.depth, targets_.velocity}, true, clearDepth,
                   video::SColor(0));
    else
        setTargets({targets_.normal, targets_.depth}, true, clearDepth, video::SColor(0));
    // Counts the nodes that should write depth, to compare with those that actually do.
    u32 withEffects = 0;
    for (u32 i = 0; i < solid_.size(); ++i)
        withEffects += hasEffect(keFindNodeExt(solid_[i])) ? 1 : 0;
    // The call inside is the geometry draw itself. With 10 effect nodes of which 8 were drawn,
    // withoutDepth_ becomes 2, and the shading pass then binds the depth target for them. The min
    // keeps the unsigned subtraction from wrapping.
    withoutDepth_ = withEffects - std::min(withEffects, drawNodes(solid_, kDepthTechnique, true));
}

// With targetBound the caller has already bound and cleared the output, and no target is changed
// here.
void CKeRendererLpp::shadingPass(bool targetBound)
{
    video::IVideoDriver* driver = device_->getVideoDriver();
    video::SOverrideMaterial& override = driver->getOverrideMaterial();
    // The reference is the driver's live state, so the whole record is copied and put back at the
    // end; otherwise later draws would inherit the depth override.
    const video::SOverrideMaterial saved = override;
    override = shadingOverride_;
    // The depth target already holds what every object drawn by the
    // geometry pass would write again.
    if (!targetBound && withoutDepth_ > 0)
        setTargets({targets_.back[0], targets_.depth}, false, false, video::SColor(0));
    else if (!targetBound)
        setTargets({targets_.back[0]}, false, false, video::SColor(0));
    // Plain assignment starts this frame's count; the nodes without effects are added below.
    stats_.solid = drawNodes(solid_, -1, true);
    // Irrlicht's own materials write one colour, which GL would copy to
    // every target: they draw into the colour target alone.
    if (!targetBound && withoutDepth_ > 0)
        setTargets({targets_.back[0]}, false, false, video::SColor(0));
    stats_.solid += drawNodes(solid_, -1, false);
    override = saved;
}

void CKeRendererLpp::forwardPass(bool velocity)
{
    // Reset before the early return, so a frame without transparent nodes does not report the last
    // frame's count.
    stats_.transparent = 0;
    if (transparent_.empty() && transparentEffects_.empty())
        return;
    video::IVideoDriver* driver = device_->getVideoDriver();
    video::SOverrideMaterial& override = driver->getOverrideMaterial();
    const video::SOverrideMaterial saved = override;
    override = forwardOverride_;
    // Blending would mix the transparent surfaces' depths into the depth
    // target: it keeps the solid depths the volumetric lights stop at.
    // Materials writing velocity leave it alone by their depth's alpha.
    if (velocity)
        setTargets({targets_.back[0], targets_.depth, targets_.velocity}, false, false,
                   video::SColor(0));
    else
        setTargets({targets_.back[0]}, false, false, video::SColor(0));
    // The two calls split the list by hasEffect, so each node is drawn and counted once.
    const auto both =
        [&](const IKeSceneDrawList::NodeArray& nodes, scene::E_SCENE_NODE_RENDER_PASS pass)
    { return drawNodes(nodes, -1, true, pass) + drawNodes(nodes, -1, false, pass); };
    stats_.transparent = both(transparent_, scene::ESNRP_TRANSPARENT) +
                         both(transparentEffects_, scene::ESNRP_TRANSPARENT_EFFECT);
    override = saved;
}

void CKeRendererLpp::setProjectionJitter(const core::matrix4& jitter)
{
    CKeEffectBindSemanticMap* globals = advanced_ ? advanced_->getGlobalParameters() : nullptr;
    // Without an advanced context there is no map to write to, and init has declared no jitter
    // parameter.
    if (!globals)
        return;
    // The jitter is a clip-space translation after the projection: x and y
    // move by its offset times w, so by the offset itself after the divide.
    const f32 offset[4] = {jitter[12], jitter[13], 0, 0};
    globals->setSemanticValue(kProjectionJitter, offset, sizeof offset);
}

bool CKeRendererLpp::hasPostWork(const SKeRenderSettings& settings) const
{
    // These conditions have to stay in step with the tests in postEffects and render: an effect
    // missing here could be skipped, because render may then draw straight to the back buffer.
    if (settings.noPostEffects || !advanced_)
        return false;
    const CKePostChain* chain = advanced_->getPostChain();
    return (chain && !chain->getEffects().empty()) ||
           (settings.glowEnabled && settings.glowIntensity != 0 && advanced_->getGlow()) ||
           (settings.dofEnabled && advanced_->getDof()) ||
           (settings.gammaEnabled && advanced_->getGamma());
}

// A null target is the back buffer. Without render services nothing is bound and false is
// returned.
bool CKeRendererLpp::copyToTarget(video::ITexture* source, video::ITexture* target)
{
    CKeRenderServices* services = manager_ ? manager_->getRenderServices() : nullptr;
    if (!services)
        return false;
    driverExt_->setRenderTarget(target, false, false, video::SColor(0));
    return services->copyTexture(source);
}

void CKeRendererLpp::setGlobalParameters(const SKeRenderSettings& settings)
{
    // The caller must have checked advanced_. When the bloom override is off, intensity 0 and a
    // threshold of 100000 are written instead of leaving older values in the map.
    CKeEffectBindSemanticMap* globals = advanced_->getGlobalParameters();
    if (!globals)
        return;
    const auto set = [&](const char* name, f32 value)
    { globals->setSemanticValue(name, &value, sizeof value); };
    set("BloomThreshold", settings.bloomOverride ? settings.bloomThreshold : 100000.0f);
    set("BloomIntensity", settings.bloomOverride ? settings.bloomIntensity : 0.0f);
    set("GlowSurfaceIntensity", settings.glowSurfaceIntensity);
    set("FocalDistance", settings.dofFocalDistance);
    set("FStop", settings.dofFStop);
    set("DofFocalRangeMin", settings.dofRangeMin);
    set("DofFocalRangeFocused", settings.dofRangeFocused);
    set("DofFocalRangeMax", settings.dofRangeMax);
    // The setting is in units of 0.00001: the default 5 is written as 0.00005. The light buffer,
    // by contrast, gets the override unscaled.
    const f32 epsilon = settings.shadowEpsilonOverride ? settings.shadowEpsilon : 5.0f;
    set("ShadowEpsilon", epsilon * 0.00001f);
}

video::ITexture* CKeRendererLpp::otherBack(video::ITexture* current) const
{
    // Lets a pass read one back target while writing the other. Anything but back[0], including a
    // texture that is no back target, gives back[0].
    return current == targets_.back[0] ? targets_.back[1] : targets_.back[0];
}

video::ITexture* CKeRendererLpp::postStage(const char* tag, video::ITexture* destination,
                                           video::ITexture* source, video::ITexture* other,
                                           bool glow)
{
    // With no chain or an empty one the source comes back untouched and the destination is not
    // written, so callers must go on with the returned texture and not assume the destination.
    CKePostChain* chain = advanced_ ? advanced_->getPostChain() : nullptr;
    if (!chain || chain->getEffects().empty())
        return source;
    // Null from the chain also means that the source still holds the picture.
    video::ITexture* result = chain->apply(device_->getVideoDriver(), manager_->getRenderServices(),
                                           destination, source, other, tag, false, glow);
    return result ? result : source;
}

video::ITexture* CKeRendererLpp::postEffects(video::ITexture* current,
                                             const SKeRenderSettings& settings)
{
    video::IVideoDriver* driver = device_->getVideoDriver();
    CKeRenderServices* services = manager_->getRenderServices();
    // Also passed on to the chain at the end, so it has to tell whether the glow was really
    // rendered.
    const bool glow = settings.glowEnabled && settings.glowIntensity != 0 && advanced_->getGlow();
    if (glow)
    {
        // The glow is built from a half-size copy of the frame.
        driverExt_->setRenderTarget(targets_.half[2], false, false, video::SColor(0));
        services->copyTexture(current);
        advanced_->getGlow()->renderGlow(driver, current, targets_.half[2], settings.glowSize,
                                         settings.glowIntensity, settings.streaksEnabled);
    }
    if (settings.dofEnabled && advanced_->getDof())
    {
        // Depth of field reads current, so it needs the other back target for its output.
        video::ITexture* output = otherBack(current);
        const bool done =
            settings.dofAdvanced == 0
                ? advanced_->getDof()->renderPhysical(driver, output, current, targets_.depth,
                                                      targets_.back[2])
                : advanced_->getDof()->renderArtist(driver, output, current, targets_.depth,
                                                    targets_.back[2], settings.dofRadiusScale);
        // Only a successful pass moves the picture on; otherwise the source is still the valid
        // one.
        if (done)
            current = output;
    }
    // Uses current as depth of field left it: if that wrote back[1], the chain reads back[1] and
    // may write back[0].
    return postStage(nullptr, otherBack(current), current, otherBack(current), glow);
}

// Covers four cases: gamma alone draws straight into the target, antialiasing alone reads current,
// both run gamma first into the spare back target, and neither is a plain copy. A null target
// means the screen.
void CKeRendererLpp::finishFrame(video::ITexture* current, video::ITexture* target, bool gamma,
                                 bool antialias, bool cameraCut, video::ITexture* velocity)
{
    video::IVideoDriver* driver = device_->getVideoDriver();
    if (gamma)
    {
        // Antialiasing reads the corrected colour from the other back target.
        video::ITexture* into = antialias ? otherBack(current) : target;
        advanced_->getGamma()->render(driver, into, current);
        if (!antialias)
            return;
        // From here on otherBack(current) is the target gamma read from, which is free to be
        // overwritten.
        current = into;
    }
    if (!antialias)
    {
        copyToTarget(current, target);
        return;
    }
    // Into the target; for the screen through "BackRTT[2]", the final pass
    // copying to the back buffer.
    video::ITexture* destination = target ? target : targets_.back[2];
    video::ITexture* result = advanced_->getAntialias()->antialias(
        driver, driverExt_, manager_->getRenderServices(), destination, current, otherBack(current),
        targets_.back[3], velocity, target == nullptr, false, cameraCut);
    // The antialias result may lie in another texture than the one asked for, and is then copied
    // over. Nothing is copied here for the screen, whose copy is requested through the target ==
    // nullptr argument.
    if (target && result && result != target)
        copyToTarget(result, target);
}

// Draws one frame into target, or to the screen when it is null. False means only that init has
// not succeeded; failures inside single stages fall back to the last good texture instead.
bool CKeRendererLpp::render(video::ITexture* target)
{
    if (!initialised_)
        return false;
    video::IVideoDriver* driver = device_->getVideoDriver();
    const video::SColor clear = context_ ? context_->getFrameInfo().clearColor : video::SColor(0);
    const bool debug = context_ && context_->getFrameInfo().debugDisplay != 0;
    // Without an advanced context the defaults apply with post effects off, which keeps post and
    // hasPostWork false.
    SKeRenderSettings settings;
    settings.noPostEffects = true;
    if (advanced_)
    {
        // A copy, so the whole frame works with the values read here.
        settings = advanced_->getRenderSettings();
        setGlobalParameters(settings);
    }
    const bool post = !settings.noPostEffects;
    lightBuffer_->setDebug(debug);
    lightBuffer_->setShadowEpsilonOverride(
        settings.shadowEpsilonOverride ? std::optional<f32>(settings.shadowEpsilon) : std::nullopt);

    // Comes before the choice of the direct path below, which depends on the lists being filled.
    collectLists();
    scene::ICameraSceneNode* camera = device_->getSceneManager()->getActiveCamera();
    // Decided once per frame and used by the node draws, the light pass and the volumetric lights,
    // so that all of them cull the same faces.
    mirrored_ = camera && isMirrored(camera->getViewMatrix());
    // The projection without jitter; it is put back on both ways out, so the offset does not pile
    // up over frames.
    const core::matrix4 savedProjection = driver->getTransform(video::ETS_PROJECTION);
    // Antialiasing runs when the context made it (the setup's switch) and
    // the settings turn SMAA or the history blend on. Only frames for the
    // screen jitter and compare cameras.
    const SKeAntialiasSettings aa =
        advanced_ ? advanced_->getAntialiasSettings() : SKeAntialiasSettings{};
    const bool antialias =
        advanced_ && advanced_->getAntialias() && (aa.smaaMode == 1 || aa.temporalMode != 0);
    const bool cameraCut = !target && camera && lastFrameInfo_ &&
                           lastFrameInfo_->isCameraCut(camera->getViewMatrix(), 1.0f, 20.0f);
    // Irrlicht applies the right-hand matrix first, so the product takes a world position through
    // last frame's view and then its projection. The current projection is passed without jitter.
    if (antialias && aa.temporalMode == 2 && camera && lastFrameInfo_)
        advanced_->getAntialias()->setCamera(
            camera->getViewMatrix(), savedProjection,
            lastFrameInfo_->getPrevProjection() * lastFrameInfo_->getPrevView(), targets_.depth);
    // Starts as identity, which yields a zero offset when jitter is off.
    core::matrix4 jitter;
    if (!target && aa.jitterPattern != 0)
    {
        // Patterns 1 to 3 map straight to the enum; any other non-zero value, such as 4, selects
        // Random.
        jitter_.setPattern(aa.jitterPattern >= 1 && aa.jitterPattern <= 3
                               ? EKeJitterPattern(aa.jitterPattern)
                               : EKeJitterPattern::Random);
        // Read before the passes below bind targets of their own.
        const core::dimension2du screen = driver->getCurrentRenderTargetSize();
        jitter = jitter_.nextFrameMatrix(screen.Width, screen.Height);
        driver->setTransform(video::ETS_PROJECTION, jitter * savedProjection);
    }
    // Called without jitter too, so that the zero offset replaces the one from an earlier jittered
    // frame.
    setProjectionJitter(jitter);

    // When nothing after the solid objects needs the frame in a target
    // (no transparent objects, volumetric lights, post work or
    // antialiasing), they are shaded straight into the back buffer: no
    // colour target to clear and no copy at the end.
    bool volumetricLights = false;
    for (u32 i = 0; i < lights_.size(); ++i)
        volumetricLights = volumetricLights || keIsVolumetricLight(lights_[i]);
    // A new stage that reads or changes the finished colour needs a condition here, or it would be
    // skipped whenever the others are off.
    const bool direct = !target && !antialias && !hasPostWork(settings) &&
                        transparent_.empty() && transparentEffects_.empty() && !volumetricLights;
    stats_.direct = direct;
    const bool velocity = settings.velocityDeferred || settings.velocityForward;
    // Here the geometry pass does not bind the velocity target and so would not clear it, while
    // the forward pass binds it without clearing; old motion would remain.
    if (settings.velocityForward && !settings.velocityDeferred)
        setTargets({targets_.velocity}, true, false, video::SColor(0));
    core::array<scene::ISceneNode*> skyBoxes;
    drawList_->getSkyBoxes(skyBoxes);
    if (!direct)
    {
        // Clears depth as well, which is why the geometry pass is told to keep it on this path.
        // The sky goes in first, and the solids are drawn over it.
        setTargets({targets_.back[0]}, true, true, clear);
        for (u32 i = 0; i < skyBoxes.size(); ++i)
            skyBoxes[i]->render();
    }

    // On the direct path nothing has cleared the depth buffer yet, so this pass has to do it.
    geometryPass(settings.velocityDeferred, direct);
    // Runs once per frame, before the pool is first used; the volumetric lights get the same pool
    // later.
    CKeRenderLightPass::clearAssignments(*pool_);
    lightBuffer_->setDepthBounded(depthBoundedLights_);
    lightPass_->render(targets_.light, lights_, casters_, *pool_, mirrored_);
    // Switched off again because the light buffer may be shared with the advanced context.
    lightBuffer_->setDepthBounded(false);
    stats_.lights = lights_.size();
    stats_.shadowMaps = lightBuffer_->counts().shadowed;
    if (direct)
    {
        // The back buffer has had nothing drawn for this frame, so colour and depth are both
        // cleared here and the sky is drawn now instead of earlier.
        driverExt_->setRenderTarget(nullptr, true, true, clear);
        for (u32 i = 0; i < skyBoxes.size(); ++i)
            skyBoxes[i]->render();
        shadingPass(true);
        stats_.volumetric = 0;
        // Comes before the debug thumbnails and the projection restore, since drawAll sets driver
        // state of its own.
        finishSceneFrame();
        if (debug)
            drawDebug();
        driver->setTransform(video::ETS_PROJECTION, savedProjection);
        return true;
    }
    // Works in place on the light target, with back[1] as the spare, and has to run before the
    // shading pass so that the change can reach the materials.
    if (post)
        postStage("lightpost", targets_.light, targets_.light, targets_.back[1]);
    shadingPass(false);
    if (post)
        postStage("solidpost", targets_.back[0], targets_.back[0], targets_.back[1]);
    forwardPass(settings.velocityForward);
    video::ITexture* current = targets_.back[0];
    // With no effects in the chain, current stays back[0]; otherwise it may become back[1]. The
    // later steps therefore ask otherBack instead of naming a target.
    if (post)
        current = postStage("transpost", targets_.back[1], current, targets_.back[1]);
    stats_.volumetric = volumetric_->render(current, lights_, *pool_, mirrored_);
    if (post)
        current = postStage("prepost", otherBack(current), current, otherBack(current));

    // Antialiasing before the post effects (stage 2) or after gamma (1).
    if (antialias && settings.antialiasStage == 2)
        if (video::ITexture* result = advanced_->getAntialias()->antialias(
                driver, driverExt_, manager_->getRenderServices(), otherBack(current), current,
                targets_.back[2], targets_.back[3], velocity ? targets_.velocity : nullptr, false,
                false, cameraCut))
            current = result;
    if (post)
        current = postEffects(current, settings);
    // The antialias stage is either 1 or 2, so at most one of the two calls runs in a frame.
    finishFrame(current, target, post && settings.gammaEnabled && advanced_->getGamma(),
                antialias && settings.antialiasStage == 1, cameraCut,
                velocity ? targets_.velocity : nullptr);
    finishSceneFrame();
    // Thumbnails are drawn on the screen only, never into a caller's target.
    if (debug && !target)
        drawDebug();
    driver->setTransform(video::ETS_PROJECTION, savedProjection);
    return true;
}

// Irrlicht's drawAll ends a frame by removing the nodes queued for deletion
// (a delete animator queues its node while the nodes animate) and letting go
// of its light list. Irrlicht 1.8 cannot run that step alone, and every pass
// was drawn here already: with the root hidden for the call, drawAll neither
// animates nor registers a node.
void CKeRendererLpp::finishSceneFrame()
{
    scene::ISceneManager* smgr = device_->getSceneManager();
    scene::ISceneNode* root = smgr->getRootSceneNode();
    // Saved because the application may have hidden the root itself; it must not come back
    // visible.
    const bool visible = root->isVisible();
    root->setVisible(false);
    smgr->drawAll();
    root->setVisible(visible);
}

void CKeRendererLpp::drawThumbnail(video::ITexture* texture, s32 x, s32 y, s32 width, s32 height)
{
    // The caller still advances its position, so a missing texture leaves a gap and the others
    // keep their places.
    if (!texture)
        return;
    video::IVideoDriver* driver = device_->getVideoDriver();
    const core::dimension2du size = texture->getSize();
    // Targets hold their top row first, which Irrlicht's 2D draw turns
    // upside down: the source rectangle is given bottom up.
    driver->draw2DImage(texture, core::recti(x, y, x + width, y + height),
                        core::recti(0, s32(size.Height), s32(size.Width), 0));
}

void CKeRendererLpp::drawDebug()
{
    // A pool with fewer than two maps gives null, which is then drawn as an empty slot.
    video::ITexture* secondShadowMap = pool_->size() > 1 ? (*pool_)[1].texture : nullptr;
    const std::array<video::ITexture*, 7> shown = {
        targets_.normal,  targets_.depth,      targets_.light,     secondShadowMap,
        targets_.half[1], targets_.quarter[0], targets_.quarter[1]};
    const core::dimension2du screen = device_->getVideoDriver()->getScreenSize();
    s32 x = 0;
    s32 y = 0;
    for (video::ITexture* texture : shown)
    {
        // Starts a new row when the next thumbnail would cross the right edge. On a screen 640
        // wide, four fit at x = 0, 160, 320 and 480; the fifth goes to x = 0, y = 120, and the
        // remaining two follow it.
        if (x + kThumbnailWidth > s32(screen.Width))
        {
            x = 0;
            y += kThumbnailHeight;
        }
        drawThumbnail(texture, x, y, kThumbnailWidth, kThumbnailHeight);
        x += kThumbnailWidth;
    }
}
