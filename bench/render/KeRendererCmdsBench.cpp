// One frame of a command list that redoes the light pre-pass renderer's
// fixed frame (post effects off) against the light pre-pass renderer itself
// on the same scene: a floor and 50 shadow-casting boxes with LightWave
// surfaces, a shadowed spot light, a shadowed directional light and 8 point
// lights, at 640x360 under a display (Xvfb). The ratio of the two times is
// the figure to watch (goal: the list at most 1.1 times the renderer).
#include "app/KeEngine.h"
#include "KeLightsBenchScene.h"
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
    // With nothing transparent, no volumetric light and no post effect, the
    // renderer shades the solid objects straight into the back buffer; the
    // list does the same.
    return {
        make("Clear normals", "Clear", {}, {{"Color0", "NormalRTT"}},
             {intParam("ClearTarget", 1), intParam("ClearZBuffer", 1)}),
        make("Clear depths", "Clear", {}, {{"Color0", "DepthRTT"}}, {intParam("ClearTarget", 1)}),
        make("Geometry", "Render Objects", {}, {{"Color0", "NormalRTT"}, {"Color1", "DepthRTT"}},
             {intParam("RenderList", 1), textParam("Technique", "depth")}),
        make("Lights", "Light Pass", {}, {{"Color0", "LightRTT"}}, {}),
        make("Clear screen", "Clear", {}, {{"Color0", "Display"}},
             {intParam("ClearTarget", 1), intParam("ClearZBuffer", 1), intParam("UseBgColor", 1)}),
        make("Shading", "Render Objects", {}, {{"Color0", "Display"}},
             {intParam("RenderList", 1), intParam("ZBuffer", 2)}),
    };
}

void frames(benchmark::State& state, bool commands)
{
    if (!keBuildLightsBenchScene(true, true))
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
    IKeVideoDriverExt* driverExt = keBenchEngine().running()->manager->getVideoDriverExt();
    keRenderFrame(); // the first frame builds the GL programs
    for (auto _ : state)
    {
        keRenderFrame();
        driverExt->finish();
    }
    keSelectRenderer(nullptr);
    // Nodes carrying effects go before the engine's effect manager does.
    keBenchEngine().running()->device->getSceneManager()->clear();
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
