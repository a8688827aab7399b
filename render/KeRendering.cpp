#include "render/KeRendering.h"

#include "core/KeIrrlicht.h"
#include "core/KeLog.h"
#include "render/CKeManager.h"
#include "render/CKeRendererCtxAdv.h"
#include "render/CKeRendererLpp.h"
#include "render/CKeRendererManager.h"
#include "render/CKeRendererSimple.h"
#include "render/IKeRendererCtxAdv.h"
#include "render/KeRenderTargets.h"
#include "render/KeSurfaceEffects.h"
#include "render/SKeRendering.h"

#include <cstdlib>

using namespace irr;

namespace
{
// The engine's record, lent through keUseRendering: a pointer, so the
// render layer keeps no state of its own and needs no engine type.
SKeRendering* g_lent = nullptr;

void createDummyTarget(SKeRendering& state)
{
    video::IVideoDriver* driver = state.device->getVideoDriver();
    const bool mipMaps = driver->getTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS);
    driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, false);
    state.dummyTarget =
        driver->addRenderTargetTexture({32, 32}, "DummyRenderTarget", video::ECF_A8R8G8B8);
    driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, mipMaps);
}

// The light pre-pass path; false leaves the simple path to be taken.
bool createAdvanced(SKeRendering& state, IKeManager* manager, const SKeRendererChoice& choice)
{
    CKeEffectManager* effects = manager ? manager->getEffectManager() : nullptr;
    if (!effects || !state.manager->createRenderTargets(KE_FMT_A16B16G16R16F, std::nullopt))
        return false;
    const SKeRendererShaderFiles files = CKeRendererCtxAdv::shaderFiles(
        choice.antialias, [&](const char* name) { return keFindEngineShader(*effects, name); });
    state.context = state.manager->createContextAdv(files);
    // Without the advanced context the frame information is all the light
    // pre-pass renderer reads: it draws with post effects off.
    if (!state.context)
        state.context = state.manager->createContextSimple();
    if (!state.context)
        return false;
    state.renderer =
        state.manager->createRendererLpp(state.context.get(), {"Lpp.hlsl", "Forward.hlsl"});
    if (auto* lpp = dynamic_cast<CKeRendererLpp*>(state.renderer.get()))
        lpp->useSurfaceEffects(choice.surfaceEffects);
    return bool(state.renderer);
}

void createSimple(SKeRendering& state, bool surfaceEffects)
{
    state.context = state.manager->createContextSimple();
    state.renderer = state.manager->createRendererSimple(state.context.get());
    if (auto* simple = dynamic_cast<CKeRendererSimple*>(state.renderer.get()))
        simple->useSurfaceEffects(surfaceEffects);
}

// Settings of the application as the context should see them for one frame.
// Renders into targets (images, probes, cube maps) get no post effects, no
// jitter and no history blend.
void copySettings(SKeRendering& state, bool intoTarget = false)
{
    state.context->getFrameInfo().clearColor = state.settings.background;
    // Renders into images, cube maps and probes carry no camera effects, in
    // the simple renderer as in the advanced one below.
    if (intoTarget)
        state.context->getFrameInfo().cameraEffects.clear();
    else
        state.context->getFrameInfo().cameraEffects = state.settings.cameraEffects;
    auto* advanced = dynamic_cast<IKeRendererCtxAdv*>(state.context.get());
    if (!advanced)
        return;
    advanced->getRenderSettings() = state.settings.render;
    advanced->getStreakSettings() = state.settings.streaks;
    advanced->getAntialiasSettings() = state.settings.antialias;
    if (!intoTarget)
    {
        advanced->setPostEffects(state.settings.cameraEffects);
        return;
    }
    advanced->getRenderSettings().noPostEffects = true;
    advanced->getAntialiasSettings().jitterPattern = 0;
    advanced->getAntialiasSettings().temporalMode = 0;
    advanced->setPostEffects({});
}
} // namespace

void keUseRendering(SKeRendering* rendering)
{
    g_lent = rendering;
}

SKeAppRenderSettings* keAppRenderSettings()
{
    return g_lent ? &g_lent->settings : nullptr;
}

bool keInitRenderers(IrrlichtDevice* device, IKeManager* manager, IKeSceneManager* sceneExt,
                     const SKeRendererChoice& choice)
{
    keReleaseRenderers();
    if (!g_lent)
        return false;
    SKeRendering& state = *g_lent;
    state.device = device;
    // The engine manager's renderer manager when it has one, so its
    // last-frame information outlives the renderers; a bare one otherwise.
    auto* engine = dynamic_cast<CKeManager*>(manager);
    if (engine && engine->getRendererManager() && sceneExt == engine->getSceneManager())
        state.manager = KeIrrPtr<CKeRendererManager>::share(engine->getRendererManager());
    else
        state.manager =
            KeIrrPtr<CKeRendererManager>::adopt(new CKeRendererManager(device, manager, sceneExt));
    // The engine's binds read the scene time and the probes through it.
    if (engine)
        engine->setBindSceneExtension(sceneExt);
    createDummyTarget(state);
    const bool opengl = device->getVideoDriver()->getDriverType() == video::EDT_OPENGL;
    state.advanced = choice.lightPrePass && opengl && createAdvanced(state, manager, choice);
    if (!state.advanced)
    {
        if (choice.lightPrePass && opengl)
            keLog(KE_LOG_INFO, "Light pre-pass renderer unavailable, using the simple renderer");
        createSimple(state, choice.surfaceEffects && opengl);
    }
    if (!state.renderer)
    {
        keLog(KE_LOG_ERROR, "No renderer could be created");
        return false;
    }
    return true;
}

void keReleaseRenderers()
{
    if (!g_lent)
        return;
    SKeRendering& state = *g_lent;
    state.selected.reset();
    state.renderer.reset();
    state.context.reset();
    state.manager.reset();
    state.device = nullptr;
    state.dummyTarget = nullptr;
    state.advanced = false;
    state.sceneOpen = false;
    state.targetsRendered = false;
    state.deviceReset = false;
}

bool keBeginRendering()
{
    if (!g_lent || !g_lent->device)
        return false;
    SKeRendering& state = *g_lent;
    if (state.sceneOpen)
        return true;
    if (!state.device->getVideoDriver()->beginScene(false, false, state.settings.background))
    {
        keLog(KE_LOG_WARN, "beginScene failed");
        return false;
    }
    state.sceneOpen = true;
    return true;
}

bool keEndRendering()
{
    if (!g_lent || !g_lent->sceneOpen)
    {
        keLog(KE_LOG_WARN, "endRendering called while not in Rendering");
        return false;
    }
    SKeRendering& state = *g_lent;
    state.sceneOpen = false;
    if (!state.device->getVideoDriver()->endScene())
    {
        keLog(KE_LOG_WARN, "endScene failed");
        return false;
    }
    return true;
}

bool keIsRendering()
{
    return g_lent && g_lent->sceneOpen;
}

namespace
{
IKeRenderer* activeRenderer(const SKeRendering& state)
{
    return state.selected ? state.selected.get() : state.renderer.get();
}

// The steps a visible and a dummy frame share; false when nothing is drawn.
bool openFrame(SKeRendering& state)
{
    if (!state.renderer)
        return false;
    if (state.device->isWindowMinimized())
    {
        state.device->yield();
        return false;
    }
    if (state.deviceReset && state.targetsRendered)
    {
        keLogFatal(0, "Graphic Device lost, cannot re-create rendered textures, exiting");
        std::exit(0);
    }
    if (!keBeginRendering())
        return false;
    copySettings(state);
    return true;
}

// Also called when no frame could be opened: the overlay then only drops
// what was queued, so a minimised window does not fill its list.
void flushOverlay(SKeRendering& state)
{
    if (state.overlayFlush)
        state.overlayFlush();
}
} // namespace

void keRenderFrame(const std::function<void()>& beforePresent)
{
    if (!g_lent)
        return;
    SKeRendering& state = *g_lent;
    if (!openFrame(state))
        return flushOverlay(state);
    activeRenderer(state)->render(nullptr);
    flushOverlay(state);
    if (beforePresent)
        beforePresent();
    keEndRendering();
    state.manager->getLastFrameInfo()->frameUpdate(true);
}

void keRenderDummy()
{
    if (!g_lent)
        return;
    SKeRendering& state = *g_lent;
    if (!openFrame(state))
        return flushOverlay(state);
    activeRenderer(state)->render(state.dummyTarget);
    flushOverlay(state);
    state.device->getVideoDriver()->setRenderTarget(nullptr, false, false);
    keEndRendering();
}

bool keRenderIntoTarget(const std::function<void(IKeRenderer&)>& draw)
{
    if (!g_lent)
        return false;
    SKeRendering& state = *g_lent;
    if (!state.renderer || !keBeginRendering())
        return false;
    copySettings(state, true);
    draw(*activeRenderer(state));
    state.device->getVideoDriver()->setRenderTarget(nullptr, false, false);
    state.targetsRendered = true;
    return true;
}

void keSetVelocityOutput(bool deferred, bool forward)
{
    if (!g_lent)
        return;
    g_lent->settings.render.velocityDeferred = deferred;
    g_lent->settings.render.velocityForward = forward;
    // Materials built before the next frame ask the renderer whether to
    // write velocity: the context knows at once.
    if (auto* advanced = dynamic_cast<IKeRendererCtxAdv*>(g_lent->context.get()))
    {
        advanced->getRenderSettings().velocityDeferred = deferred;
        advanced->getRenderSettings().velocityForward = forward;
    }
}

void keSetOverlayFlush(std::function<void()> flush)
{
    if (g_lent)
        g_lent->overlayFlush = std::move(flush);
}

void keNoteDeviceReset()
{
    if (g_lent)
        g_lent->deviceReset = true;
}

IKeRendererManager* keRendererManager()
{
    return g_lent ? g_lent->manager.get() : nullptr;
}

IKeRenderer* keCurrentRenderer()
{
    return g_lent ? activeRenderer(*g_lent) : nullptr;
}

void keSelectRenderer(IKeRenderer* renderer)
{
    if (g_lent)
        g_lent->selected = KeIrrPtr<IKeRenderer>::share(renderer);
}

IKeRendererCtx* keRendererContext()
{
    return g_lent ? g_lent->context.get() : nullptr;
}

bool keAdvancedRendering()
{
    return g_lent && g_lent->advanced;
}
