// One frame of the sample scene through the simple renderer against
// Irrlicht's own drawAll of the same nodes, and scene loads from the text
// and binary forms. Run under a display (Xvfb) at 640x360.
#include "app/KeBootstrap.h"
#include "app/KeEngine.h"
#include "core/KeLog.h"
#include "render/KeRendering.h"
#include "render/SKeRenderSettings.h"
#include "scene/KeSceneRegistry.h"
#include "scene/KeSceneSchema.h"

#include <benchmark/benchmark.h>
#include <string>

using namespace irr;

namespace
{
const std::string kFolder = KEST_SOURCE_DIR "/examples/hello";

// The engine and the shown sample scene, made once for the whole run.
bool engine()
{
    // One engine for the whole run; the benchmark process ends with it.
    static KeEngine theEngine;
    static const bool ready = []
    {
        keSetLogLevel(KE_LOG_WARN);
        SKeSettings request;
        request.width = 640;
        request.height = 360;
        request.vsync = false;
        request.antialias = 0;
        request.lightPrePass = 0;
        if (keCreateEngine(request) != 0)
            return false;
        keEngineDevice()->device->getFileSystem()->changeWorkingDirectoryTo(kFolder.c_str());
        if (keLoadScene(0, "hello.lws.ini", "hello", {}) != 0)
            return false;
        keShowScene(0);
        keAnimateScene(0, 500);
        return true;
    }();
    return ready;
}

void BM_SimpleRendererFrame(benchmark::State& state)
{
    if (!engine())
        return state.SkipWithError("no engine (is there a display?)");
    for (auto _ : state)
        keRenderFrame();
}
BENCHMARK(BM_SimpleRendererFrame)->Unit(benchmark::kMicrosecond);

void BM_IrrlichtDrawAll(benchmark::State& state)
{
    if (!engine())
        return state.SkipWithError("no engine (is there a display?)");
    video::IVideoDriver* driver = keEngineDevice()->driver;
    scene::ISceneManager* smgr = keEngineDevice()->sceneManager;
    const video::SColor background = keAppRenderSettings()->background;
    for (auto _ : state)
    {
        driver->beginScene(true, true, background);
        smgr->drawAll();
        driver->endScene();
    }
}
BENCHMARK(BM_IrrlichtDrawAll)->Unit(benchmark::kMicrosecond);

SKeSceneLoadIds ids()
{
    SKeSceneLoadIds out;
    out.objectBase = 100;
    out.lightBase = 100;
    return out;
}

const char* sceneFile(const benchmark::State& state)
{
    return state.range(0) == 0 ? "hello.lws.ini" : "hello.lws.ini.bin";
}

// The whole load: file, schema, lights and objects (meshes come from
// Irrlicht's mesh cache after the first load).
void BM_LoadScene(benchmark::State& state)
{
    if (!engine())
        return state.SkipWithError("no engine (is there a display?)");
    state.SetLabel(state.range(0) == 0 ? "text" : "binary");
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(keLoadScene(1, sceneFile(state), "bench", ids()));
        keDeleteScene(1);
    }
}
BENCHMARK(BM_LoadScene)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The file and its resolution into the scene record only.
void BM_LoadSceneSchema(benchmark::State& state)
{
    state.SetLabel(state.range(0) == 0 ? "text" : "binary");
    const std::string path = kFolder + "/" + sceneFile(state);
    std::string error;
    for (auto _ : state)
        benchmark::DoNotOptimize(keLoadSceneSchema(path.c_str(), error));
}
BENCHMARK(BM_LoadSceneSchema)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace
