// The post effects at 1280x720 on half-float targets: glow of size 32 with
// light streaks, and depth of field (artist and lens), each against a plain
// full-screen copy of the same target into the back buffer. Every frame
// ends with its swap and a finish, so the GPU work is inside the timing;
// "vs_copy" is the frame time over the copy's, measured in the same run.
// Run under a display (Xvfb); llvmpipe is slow, so read the ratios.
#include "core/KeLog.h"
#include "render/CKeManager.h"
#include "render/CKeRenderServices.h"
#include "render/CKeRendererCtxAdv.h"
#include "render/CKeRendererManager.h"
#include "render/gl/IKeVideoDriverExt.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <string>

using namespace irr;

namespace
{
struct SBench
{
    KeIrrPtr<IrrlichtDevice> device;
    video::IVideoDriver* driver = nullptr;
    KeIrrPtr<CKeManager> manager;
    KeIrrPtr<CKeRendererManager> renderers;
    KeIrrPtr<IKeRendererCtx> context;
    CKeRendererCtxAdv* adv = nullptr;
    IKeVideoDriverExt* ext = nullptr;
    video::ITexture* target(const char* name) const { return ext->findTexture(name); }
};

std::string engineShader(const char* name)
{
    return std::string(KEST_SOURCE_DIR) + "/data/shaders/" + name;
}

SBench* bench()
{
    // One device for the whole run; the benchmark process ends with it.
    static SBench state;
    static const bool ready = []
    {
        keSetLogLevel(KE_LOG_WARN);
        SIrrlichtCreationParameters params;
        params.DriverType = video::EDT_OPENGL;
        params.WindowSize = core::dimension2du(1280, 720);
        params.LoggingLevel = ELL_NONE;
        params.Stencilbuffer = true;
        params.Vsync = false;
        state.device = KeIrrPtr<IrrlichtDevice>::adopt(createDeviceEx(params));
        if (!state.device)
            return false;
        state.driver = state.device->getVideoDriver();
        state.manager = KeIrrPtr<CKeManager>::adopt(new CKeManager(state.device.get()));
        state.ext = state.manager->getVideoDriverExt();
        state.renderers = KeIrrPtr<CKeRendererManager>::adopt(
            new CKeRendererManager(state.device.get(), state.manager.get(), nullptr));
        if (!state.renderers->createRenderTargets(13, std::nullopt))
            return false;
        state.context =
            state.renderers->createContextAdv(CKeRendererCtxAdv::shaderFiles(false, engineShader));
        state.adv = dynamic_cast<CKeRendererCtxAdv*>(state.context.get());
        if (!state.adv)
            return false;
        // Something to blur: mid grey with a bright, glowing alpha.
        for (const char* name : {"BackRTT[0]", "HalfScreen[0]"})
            state.ext->setRenderTarget(state.target(name), true, true,
                                       video::SColor(255, 200, 180, 160));
        // Everything far behind the focus: the widest blur everywhere.
        state.ext->setRenderTarget(state.target("DepthRTT"), true, true,
                                   video::SColor(255, 255, 255, 255));
        state.ext->setRenderTarget(nullptr, false, false, video::SColor(0));
        const float range[] = {0.25f, 0.5f, 0.75f, 0.5f, 2.f};
        const char* names[] = {"DofFocalRangeMin", "DofFocalRangeFocused", "DofFocalRangeMax",
                               "FocalDistance", "FStop"};
        for (int i = 0; i < 5; ++i)
            state.adv->getGlobalParameters()->setSemanticValue(names[i], &range[i],
                                                               sizeof range[i]);
        return true;
    }();
    return ready ? &state : nullptr;
}

// One presented frame that runs `work`, then waits for the GPU.
double frameSeconds(SBench& b, const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    b.driver->beginScene(false, false, video::SColor(0));
    work();
    b.ext->setRenderTarget(nullptr, false, false, video::SColor(0));
    b.driver->endScene();
    b.ext->finish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void copyFrame(SBench& b)
{
    b.ext->setRenderTarget(nullptr, false, false, video::SColor(0));
    b.manager->getRenderServices()->copyTexture(b.target("BackRTT[0]"));
}

// The copy's mean frame time, measured once per run.
double copySeconds(SBench& b)
{
    static const double seconds = [&b]
    {
        for (int i = 0; i < 5; ++i)
            frameSeconds(b, [&] { copyFrame(b); });
        double total = 0;
        constexpr int kFrames = 40;
        for (int i = 0; i < kFrames; ++i)
            total += frameSeconds(b, [&] { copyFrame(b); });
        return total / kFrames;
    }();
    return seconds;
}

void run(benchmark::State& state, const std::function<void(SBench&)>& work)
{
    SBench* b = bench();
    if (!b)
        return state.SkipWithError("no OpenGL device or post effects (is there a display?)");
    const double baseline = copySeconds(*b);
    double total = 0;
    for (auto _ : state)
        total += frameSeconds(*b, [&] { work(*b); });
    state.counters["vs_copy"] = total / static_cast<double>(state.iterations()) / baseline;
}

void BM_PlainCopy(benchmark::State& state)
{
    run(state, copyFrame);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Glow32WithStreaks(benchmark::State& state)
{
    run(state,
        [](SBench& b)
        {
            b.adv->getGlow()->renderGlow(b.driver, b.target("BackRTT[1]"),
                                         b.target("HalfScreen[0]"), 32.f, 1.f, true);
        });
}
BENCHMARK(BM_Glow32WithStreaks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DepthOfFieldArtist(benchmark::State& state)
{
    run(state,
        [](SBench& b)
        {
            b.adv->getDof()->renderArtist(b.driver, b.target("BackRTT[1]"), b.target("BackRTT[0]"),
                                          b.target("DepthRTT"), b.target("BackRTT[2]"), 1.f);
        });
}
BENCHMARK(BM_DepthOfFieldArtist)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DepthOfFieldLens(benchmark::State& state)
{
    run(state,
        [](SBench& b)
        {
            b.adv->getDof()->renderPhysical(b.driver, b.target("BackRTT[1]"),
                                            b.target("BackRTT[0]"), b.target("DepthRTT"),
                                            b.target("BackRTT[2]"));
        });
}
BENCHMARK(BM_DepthOfFieldLens)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
