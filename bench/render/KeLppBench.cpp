// One frame of the light pre-pass renderer (post effects off, then on)
// against the simple renderer on the same scene: a floor and 50
// shadow-casting boxes with LightWave surfaces, a shadowed spot light, a
// shadowed directional light and 8 point lights. Run under a display (Xvfb) at 640x360; the
// ratio of the two times is the figure to watch. The CPU column is the whole
// process's, Mesa's rasterizer threads included: on a busy machine its ratio
// moves less than the wall-clock one.
#include "app/KeEngine.h"
#include "core/KeLog.h"
#include "effects/CKeSurfaceLightwave.h"
#include "render/CKeLightSceneNodeExt.h"
#include "render/CKeManager.h"
#include "render/CKeSceneManager.h"
#include "render/CKeSceneNodeExt.h"
#include "render/KeRendering.h"
#include "render/KeSurfaceEffects.h"
#include "render/gl/IKeVideoDriverExt.h"

#include <benchmark/benchmark.h>
#include <vector>

using namespace irr;

namespace
{

KeEngine& engine()
{
    // One engine for the whole run; the benchmark process ends with it.
    static KeEngine theEngine;
    static const bool started = []
    {
        keSetLogLevel(KE_LOG_ERROR);
        SKeSettings request;
        request.width = 640;
        request.height = 360;
        request.vsync = false;
        request.antialias = 0;
        request.lightPrePass = 0;
        request.driver = EKeDriver::OpenGL;
        return theEngine.start(request);
    }();
    (void)started;
    return theEngine;
}

void addLight(scene::ISceneManager* smgr, video::E_LIGHT_TYPE type, core::vector3df position,
              core::vector3df direction, bool shadow, f32 radius)
{
    scene::ILightSceneNode* node =
        smgr->addLightSceneNode(nullptr, position, video::SColorf(0.6f, 0.6f, 0.6f), radius);
    node->setLightType(type);
    node->setRotation(direction.getHorizontalAngle());
    node->enableCastShadow(shadow);
    auto ext = KeIrrPtr<CKeLightSceneNodeExt>::adopt(new CKeLightSceneNodeExt());
    ext->settings().directionalDistance = 40;
    node->getLightData().InnerCone = 25;
    node->getLightData().OuterCone = 35;
    node->addAnimator(ext.get());
}

// Builds the scene for the renderer now current (materials take its effects).
bool buildScene(bool lightPrePass, bool lights)
{
    KeEngineDevice* running = engine().running();
    if (!running)
        return false;
    SKeRendererChoice choice;
    choice.lightPrePass = lightPrePass;
    if (!keInitRenderers(running->device.get(), running->manager.get(), running->sceneExt.get(),
                         choice) ||
        keAdvancedRendering() != lightPrePass)
        return false;
    scene::ISceneManager* smgr = running->device->getSceneManager();
    smgr->clear();
    smgr->addCameraSceneNode(nullptr, {0, 14, -22}, {0, 0, 0});
    static const KeIrrPtr<CKeSurfaceLightwave> surface = []
    {
        auto made = KeIrrPtr<CKeSurfaceLightwave>::adopt(new CKeSurfaceLightwave());
        made->setVector(KE_CH_BASE_COLOR, {0.8f, 0.8f, 0.8f});
        made->setFloat(KE_CH_DIFFUSE, 1.0f);
        made->setFloat(KE_CH_SPECULARITY, 0.3f);
        return made;
    }();
    const auto dress = [&](scene::ISceneNode* node, bool caster)
    {
        auto ext = KeIrrPtr<CKeSceneNodeExt>::adopt(new CKeSceneNodeExt(node));
        node->addAnimator(ext.get());
        ext->setSurface(0, surface.get());
        ext->setCastShadow(caster);
        return keApplySurfaceEffects(*ext, running->manager->getEffectManager(),
                                     keCurrentRenderer());
    };
    scene::IMesh* plane = smgr->getGeometryCreator()->createPlaneMesh({60, 60}, {1, 1});
    bool dressed = dress(smgr->addMeshSceneNode(plane), false);
    plane->drop();
    for (int i = 0; i < 50; ++i)
    {
        const core::vector3df at(f32(i % 10) * 3.0f - 13.5f, 1.0f, f32(i / 10) * 3.0f - 6.0f);
        dressed = dressed && dress(smgr->addCubeSceneNode(1.5f, nullptr, -1, at), true);
    }
    if (!lights)
        return dressed;
    addLight(smgr, video::ELT_SPOT, {-6, 12, -6}, core::vector3df(0.4f, -1, 0.4f).normalize(), true,
             40);
    addLight(smgr, video::ELT_DIRECTIONAL, {0, 0, 0}, core::vector3df(-1, -2, 1).normalize(), true,
             100);
    for (int i = 0; i < 8; ++i)
        addLight(smgr, video::ELT_POINT, {f32(i % 4) * 8.0f - 12.0f, 2.5f, f32(i / 4) * 8 - 4},
                 {0, -1, 0}, false, 6);
    return dressed;
}

void frames(benchmark::State& state, bool lightPrePass, bool lights = true, bool post = false)
{
    if (!buildScene(lightPrePass, lights))
        return state.SkipWithError("no engine or renderer (is there a display?)");
    SKeRenderSettings& render = keAppRenderSettings()->render;
    render = {};
    render.noPostEffects = !post;
    if (post)
    {
        // Every effect the chain has: glow of size 32 with streaks, the
        // artist's depth of field and gamma.
        render.glowEnabled = true;
        render.glowIntensity = 1;
        render.glowSize = 32;
        render.streaksEnabled = true;
        render.dofEnabled = true;
        render.dofAdvanced = 1;
        render.dofRangeMin = 5;
        render.dofRangeFocused = 20;
        render.dofRangeMax = 40;
        render.dofRadiusScale = 1;
        render.gammaEnabled = true;
    }
    IKeVideoDriverExt* driverExt = engine().running()->manager->getVideoDriverExt();
    keRenderFrame(); // the first frame builds the GL programs
    for (auto _ : state)
    {
        keRenderFrame();
        driverExt->finish();
    }
    // Nodes carrying effects go before the engine's effect manager does.
    engine().running()->device->getSceneManager()->clear();
}

void BM_LightPrePassFrame(benchmark::State& state)
{
    frames(state, true);
}
BENCHMARK(BM_LightPrePassFrame)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The same frame without its ten lights: what the passes cost by themselves.
void BM_LightPrePassFrameWithoutLights(benchmark::State& state)
{
    frames(state, true, false);
}
BENCHMARK(BM_LightPrePassFrameWithoutLights)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The same frame through the post chain.
void BM_LightPrePassFrameWithPostChain(benchmark::State& state)
{
    frames(state, true, true, true);
}
BENCHMARK(BM_LightPrePassFrameWithPostChain)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_SimpleRendererFrame(benchmark::State& state)
{
    frames(state, false);
}
BENCHMARK(BM_SimpleRendererFrame)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace
