// One frame of the light pre-pass renderer (post effects off, then on)
// against the simple renderer on the same scene: a floor and 50
// shadow-casting boxes with LightWave surfaces, a shadowed spot light, a
// shadowed directional light and 8 point lights. Run under a display (Xvfb) at 640x360; the
// ratio of the two times is the figure to watch. The CPU column is the whole
// process's, Mesa's rasterizer threads included: on a busy machine its ratio
// moves less than the wall-clock one.
#include "app/KeEngine.h"
#include "KeLightsBenchScene.h"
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

void frames(benchmark::State& state, bool lightPrePass, bool lights = true, bool post = false)
{
    if (!keBuildLightsBenchScene(lightPrePass, lights))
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
    IKeVideoDriverExt* driverExt = keBenchEngine().running()->manager->getVideoDriverExt();
    keRenderFrame(); // the first frame builds the GL programs
    for (auto _ : state)
    {
        keRenderFrame();
        driverExt->finish();
    }
    // Nodes carrying effects go before the engine's effect manager does.
    keBenchEngine().running()->device->getSceneManager()->clear();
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
