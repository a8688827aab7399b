// One full-screen camera effect at 1280x720 (an invert drawn from a target
// of that size into the back buffer) against a plain copy of the same
// texture by Irrlicht's 2D draw. Each frame ends with its swap, so the GPU
// work is inside the timing. Run under a display (Xvfb).
#include "app/KeBootstrap.h"
#include "app/KeEngine.h"
#include "core/KeLog.h"
#include "effects/CKeEffect.h"
#include "render/CKeCameraEffectPass.h"
#include "render/CKeManager.h"
#include "scene/KeEffects.h"
#include "tests/support/KeCameraEffectFiles.h"

#include <benchmark/benchmark.h>
#include <filesystem>

using namespace irr;

namespace
{
struct SBench
{
    video::IVideoDriver* driver = nullptr;
    video::ITexture* source = nullptr;
    CKeEffect* effect = nullptr;
    KeIrrPtr<CKeCameraEffectPass> pass;
};

SBench* bench()
{
    // One engine for the whole run; the benchmark process ends with it.
    static KeEngine theEngine;
    static SBench state;
    static const bool ready = []
    {
        keSetLogLevel(KE_LOG_WARN);
        SKeSettings request;
        request.width = 1280;
        request.height = 720;
        request.vsync = false;
        request.antialias = 0;
        request.lightPrePass = 0;
        if (keCreateEngine(request) != 0)
            return false;
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / "kest-camera-effect-bench";
        std::filesystem::create_directories(folder);
        keWriteTestCameraEffects(folder.string());
        if (keLoadEffect((folder / "Invert.fx").c_str(), 1) != 0)
            return false;
        state.effect = keEffectObject(1);
        state.driver = keEngineDevice()->driver;
        state.source =
            state.driver->addRenderTargetTexture({1280, 720}, "BenchSource", video::ECF_A8R8G8B8);
        state.pass = KeIrrPtr<CKeCameraEffectPass>::adopt(new CKeCameraEffectPass(
            keEngineDevice()->device.get(), keEngineDevice()->manager->getVideoDriverExt()));
        return state.source != nullptr;
    }();
    return ready ? &state : nullptr;
}

void BM_CameraEffectFullScreen(benchmark::State& state)
{
    SBench* b = bench();
    if (!b)
        return state.SkipWithError("no engine (is there a display?)");
    for (auto _ : state)
    {
        b->driver->beginScene(true, false, video::SColor(0));
        b->pass->drawFullScreen(*b->effect, b->source);
        b->driver->endScene();
    }
}
BENCHMARK(BM_CameraEffectFullScreen)->Unit(benchmark::kMicrosecond);

void BM_PlainTextureCopy(benchmark::State& state)
{
    SBench* b = bench();
    if (!b)
        return state.SkipWithError("no engine (is there a display?)");
    for (auto _ : state)
    {
        b->driver->beginScene(true, false, video::SColor(0));
        b->driver->draw2DImage(b->source, core::position2di(0, 0));
        b->driver->endScene();
    }
}
BENCHMARK(BM_PlainTextureCopy)->Unit(benchmark::kMicrosecond);
} // namespace
