// One frame of a command list that redoes the light pre-pass renderer's
// fixed frame (post effects off) against the light pre-pass renderer itself
// on the same scene: a floor and 50 shadow-casting boxes with LightWave
// surfaces, a shadowed spot light, a shadowed directional light and 8 point
// lights, at 640x360 under a display (Xvfb). The ratio of the two times is
// the figure to watch (goal: the list at most 1.1 times the renderer).
#include "app/KeEngine.h"
#include "core/KeLog.h"
#include "effects/CKeSurfaceLightwave.h"
#include "render/CKeLightSceneNodeExt.h"
#include "render/CKeManager.h"
#include "render/CKeRendererManager.h"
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

SKeCommandParameter intParam(const char* name, int value)
{
    SKeCommandParameter p;
    p.name = name;
    p.kind = KE_CMD_PARAM_INT;
    p.intValue = value;
    return p;
}

SKeCommandParameter textParam(const char* name, const char* value)
{
    SKeCommandParameter p;
    p.name = name;
    p.kind = KE_CMD_PARAM_STRING;
    p.text = value;
    return p;
}

// The light pre-pass renderer's frame with post effects off, as commands.
std::vector<SKeRenderCommand> lightPrePassList()
{
    const auto make = [](const char* name, const char* type, std::vector<SKeCommandConnect> inputs,
                         std::vector<SKeCommandConnect> outputs,
                         std::vector<SKeCommandParameter> parameters)
    {
        return SKeRenderCommand{name, type, std::move(inputs), std::move(outputs),
                                std::move(parameters)};
    };
    return {
        make("Clear colour", "Clear", {}, {{"Color0", "BackRTT[0]"}},
             {intParam("ClearTarget", 1), intParam("ClearZBuffer", 1), intParam("UseBgColor", 1)}),
        make("Clear normals", "Clear", {}, {{"Color0", "NormalRTT"}}, {intParam("ClearTarget", 1)}),
        make("Clear depths", "Clear", {}, {{"Color0", "DepthRTT"}}, {intParam("ClearTarget", 1)}),
        make("Geometry", "Render Objects", {}, {{"Color0", "NormalRTT"}, {"Color1", "DepthRTT"}},
             {intParam("RenderList", 1), textParam("Technique", "depth")}),
        make("Lights", "Light Pass", {}, {{"Color0", "LightRTT"}}, {}),
        make("Shading", "Render Objects", {}, {{"Color0", "BackRTT[0]"}, {"Color1", "DepthRTT"}},
             {intParam("RenderList", 1), intParam("ZBuffer", 2)}),
        make("Transparent", "Render Objects", {}, {{"Color0", "BackRTT[0]"}},
             {intParam("RenderList", 2), intParam("RenderPass", 1), intParam("ZWrite", 2),
              intParam("SeparateAlpha", 1)}),
        make("Volumetric", "Light Volumetric", {}, {{"Color0", "BackRTT[0]"}}, {}),
        make("Show", "Gamma", {{"Source", "BackRTT[0]"}}, {{"Color0", "Display"}},
             {intParam("When", 1)}),
    };
}

void frames(benchmark::State& state, bool commands)
{
    if (!buildScene(true, true))
        return state.SkipWithError("no engine or renderer (is there a display?)");
    SKeRenderSettings& render = keAppRenderSettings()->render;
    render = {};
    render.noPostEffects = false;
    KeIrrPtr<IKeRenderer> list;
    if (commands)
    {
        auto* manager = static_cast<CKeRendererManager*>(keRendererManager());
        list = manager->createRendererCommands(keRendererContext(), lightPrePassList(), {}, {});
        if (!list)
            return state.SkipWithError("the command list was refused");
        keSelectRenderer(list.get());
    }
    IKeVideoDriverExt* driverExt = engine().running()->manager->getVideoDriverExt();
    keRenderFrame(); // the first frame builds the GL programs
    for (auto _ : state)
    {
        keRenderFrame();
        driverExt->finish();
    }
    keSelectRenderer(nullptr);
    // Nodes carrying effects go before the engine's effect manager does.
    engine().running()->device->getSceneManager()->clear();
}

void BM_LightPrePassRendererFrame(benchmark::State& state)
{
    frames(state, false);
}
BENCHMARK(BM_LightPrePassRendererFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_LightPrePassCommandListFrame(benchmark::State& state)
{
    frames(state, true);
}
BENCHMARK(BM_LightPrePassCommandListFrame)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

} // namespace
