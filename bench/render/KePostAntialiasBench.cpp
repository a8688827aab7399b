// Antialiasing at 1280x720 against a plain full-screen copy of the same
// target (the baseline, run first): SMAA's three passes, and the temporal
// history blend with its history copy. The image is full of staircases
// (stripes one in three), so SMAA finds edges in many pixels. Each
// iteration waits for the GPU. The "vs_copy" counter is the ratio of an
// iteration's time to the copy's in the same run. Run under a display (Xvfb).
#include "app/KeBootstrap.h"
#include "app/KeEngine.h"
#include "core/KeLog.h"
#include "core/KeTextureFlagGuard.h"
#include "effects/CKeEffectManager.h"
#include "render/CKeManager.h"
#include "render/CKePostAntialias.h"
#include "render/CKePostSMAA.h"
#include "render/CKeRenderServices.h"
#include "render/gl/IKeVideoDriverExt.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <string>

using namespace irr;

namespace
{

const core::dimension2du kSize(1280, 720);

// Filled once by bench() and shared by the three benchmarks. The raw pointers are borrowed from
// the engine or its driver; the two KeIrrPtr members hold references of their own.
struct SBench
{
    video::IVideoDriver* driver = nullptr;
    IKeVideoDriverExt* ext = nullptr;
    CKeRenderServices* services = nullptr;
    video::ITexture* source = nullptr;
    video::ITexture* destination = nullptr;
    video::ITexture* work = nullptr;
    video::ITexture* history = nullptr;
    KeIrrPtr<CKePostSMAA> smaa;
    KeIrrPtr<CKePostAntialias> temporal;
    double copySeconds = 0; // per iteration, from the baseline
};

std::string dataFile(const char* folder, const char* name)
{
    return std::string(KEST_SOURCE_DIR) + "/data/" + folder + "/" + name;
}

// Returns the shared state, or null when a setup step failed. The outcome is kept in a static, so
// a failure is not retried and the three benchmarks skip alike. The engine is declared before the
// state, so at exit the state is destroyed first and its passes are released while the engine
// object still exists.
SBench* bench()
{
    // One engine for the whole run; the benchmark process ends with it.
    static KeEngine theEngine;
    static SBench state;
    static const bool ready = []
    {
        keSetLogLevel(KE_LOG_WARN);
        SKeSettings request;
        request.width = kSize.Width;
        request.height = kSize.Height;
        request.vsync = false;
        request.antialias = 0;
        request.lightPrePass = 0;
        if (keCreateEngine(request) != 0)
            return false;
        KeEngineDevice* device = keEngineDevice();
        state.driver = device->driver;
        state.ext = device->manager->getVideoDriverExt();
        state.services = device->manager->getRenderServices();
        CKeEffectManager* effects = device->manager->getEffectManager();

        auto image = KeIrrPtr<video::IImage>::adopt(
            state.driver->createImage(video::ECF_A8R8G8B8, kSize));
        // Stripes 16 rows high that climb one row every three columns. On row 0, x = 47 gives (0 +
        // 15) / 16 = 0, the dark colour, and x = 48 gives 16 / 16 = 1, the bright one.
        for (u32 y = 0; y < kSize.Height; ++y)
            for (u32 x = 0; x < kSize.Width; ++x)
                image->setPixel(x, y, ((y + x / 3) / 16) % 2 ? video::SColor(255, 230, 200, 40)
                                                              : video::SColor(255, 20, 30, 90));
        // Lives to the end of the lambda, so it covers the source image, the targets and whatever
        // textures the passes load in init().
        const KeTextureFlagGuard noMipMaps(state.driver, video::ETCF_CREATE_MIP_MAPS, false);
        state.source = state.driver->addTexture("BenchAntialiasSource", image.get());
        state.destination = state.driver->addRenderTargetTexture(kSize, "BenchAntialiasDestination",
                                                                 video::ECF_A8R8G8B8);
        state.work =
            state.driver->addRenderTargetTexture(kSize, "BenchAntialiasWork", video::ECF_A8R8G8B8);
        state.history = state.driver->addRenderTargetTexture(kSize, "BenchAntialiasHistory",
                                                             video::ECF_A8R8G8B8);

        state.smaa = KeIrrPtr<CKePostSMAA>::adopt(new CKePostSMAA());
        const std::string conversion = dataFile("shaders", "Gamma.hlsl");
        if (!state.smaa->init(state.driver, effects,
                              dataFile("shaders", "SMAA-1-LumaEdgeDetection.fx").c_str(),
                              dataFile("shaders", "SMAA-2-BlendingWeightCalculation.fx").c_str(),
                              dataFile("shaders", "SMAA-3-NeighborhoodBlending.fx").c_str(),
                              conversion.c_str(), dataFile("textures", "AreaTexDX9.png").c_str(),
                              dataFile("textures", "SearchTex.png").c_str()))
            return false;
        state.temporal = KeIrrPtr<CKePostAntialias>::adopt(new CKePostAntialias());
        if (!state.temporal->init(effects, dataFile("shaders", "BlendAntialias.hlsl").c_str()))
            return false;
        SKeAntialiasSettings& settings = state.temporal->settings();
        settings.smaaMode = 0;
        settings.temporalMode = 1;
        settings.historyBlend = 4;
        // The textures are checked together at the end; one null among them fails the whole setup.
        return state.source && state.destination && state.work && state.history;
    }();
    return ready ? &state : nullptr;
}

// Times `step` per iteration (with the GPU done) and reports it against the copy.
void measure(benchmark::State& state, SBench& b, const std::function<void()>& step,
             bool baseline)
{
    // Programs are linked at their first draw: one untimed round first.
    b.driver->beginScene(false, false);
    step();
    b.ext->setRenderTarget(nullptr, false, false, video::SColor(0));
    b.ext->finish();
    b.driver->endScene();
    double seconds = 0;
    for (auto _ : state)
    {
        // The time is taken by hand because the ratio needs the figure inside this function. It
        // covers the swap in endScene() too, for the copy and the passes alike.
        const auto start = std::chrono::steady_clock::now();
        b.driver->beginScene(false, false);
        step();
        // Goes back to the window's buffer before the frame ends; finish() then blocks until the
        // GPU is done. Without that wait the clock would mostly see commands being queued.
        b.ext->setRenderTarget(nullptr, false, false, video::SColor(0));
        b.ext->finish();
        b.driver->endScene();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The library may call a benchmark several times with growing iteration counts, so the
    // baseline is overwritten and its last run stands. With a copy at 2 ms and a step at 5 ms,
    // vs_copy is 2.5.
    const double perIteration = seconds / static_cast<double>(state.iterations());
    if (baseline)
        b.copySeconds = perIteration;
    else if (b.copySeconds > 0)
        state.counters["vs_copy"] = perIteration / b.copySeconds;
}

void BM_PlainFullScreenCopy(benchmark::State& state)
{
    SBench* b = bench();
    if (!b)
        return state.SkipWithError("no engine (is there a display?)");
    measure(
        state, *b,
        [b]
        {
            b->ext->setRenderTarget(b->destination, false, false, video::SColor(0));
            b->services->copyTexture(b->source);
        },
        true);
}
// Has to stay registered ahead of the other two: benchmarks run in registration order, and they
// divide by the time this one stores. If a filter leaves it out, copySeconds stays 0 and they
// report no vs_copy.
BENCHMARK(BM_PlainFullScreenCopy)->Unit(benchmark::kMillisecond);

void BM_SMAA(benchmark::State& state)
{
    SBench* b = bench();
    if (!b)
        return state.SkipWithError("no engine (is there a display?)");
    // Reads the same source and writes the same destination as the plain copy, so the ratio
    // reflects the passes and not a different target.
    measure(
        state, *b,
        [b] { b->smaa->render(b->driver, b->ext, b->destination, b->source, b->work, false, false); },
        false);
}
BENCHMARK(BM_SMAA)->Unit(benchmark::kMillisecond);

void BM_TemporalBlend(benchmark::State& state)
{
    SBench* b = bench();
    if (!b)
        return state.SkipWithError("no engine (is there a display?)");
    // The untimed round in measure() runs this step too, so the first use of the history target
    // falls outside the timing.
    measure(
        state, *b,
        [b]
        {
            b->temporal->antialias(b->driver, b->ext, b->services, b->destination, b->source,
                                   b->work, b->history, nullptr, false, false, false);
        },
        false);
}
BENCHMARK(BM_TemporalBlend)->Unit(benchmark::kMillisecond);

} // namespace
