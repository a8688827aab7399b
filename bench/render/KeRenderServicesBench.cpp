// The render services' GPU work on GL, each against a baseline in the same
// run (llvmpipe is slow: compare ratios, not times):
// - the exact copy of a 1280 x 720 RGBA16F target into one of its size and
//   format (copyTexture copies it as stored) and into an RGBA32F one (drawn
//   by the copy shader), against glCopyImageSubData of the same texture
//   (Baseline_CopyImage);
// - pre-filtering a 128 x 128 cube (8 levels, each face of each level drawn
//   with the filter effect), plain and seamless, against copying the same
//   cube's six faces into the target's first level (Baseline_CopyCubeFaces).
// Every iteration waits for the GPU. Run under a display:
//   xvfb-run -a -s "-screen 0 1280x720x24" kest_render_services_bench
#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "render/CKeManager.h"
#include "render/CKeRenderServices.h"
#include "render/CKeResourceManager.h"

#include <benchmark/benchmark.h>
#include <string>

namespace
{

using irr::video::ITexture;

struct SBenchEngine
{
    KeIrrPtr<irr::IrrlichtDevice> device;
    KeIrrPtr<CKeManager> manager;
    CKeRenderServices* services = nullptr;
    IKeVideoDriverExt* ext = nullptr;
    ITexture* source = nullptr;
    ITexture* target = nullptr;
    ITexture* wideTarget = nullptr;
    ITexture* cube = nullptr;
    ITexture* filtered = nullptr;
};

std::string engineShader(const char* name)
{
    return std::string(KEST_SOURCE_DIR) + "/data/shaders/" + name;
}

// One device for the whole run: Xvfb opens only so many per process.
SBenchEngine* benchEngine()
{
    static SBenchEngine engine;
    static bool tried = false;
    if (tried)
        return engine.services ? &engine : nullptr;
    tried = true;
    irr::SIrrlichtCreationParameters params;
    params.DriverType = irr::video::EDT_OPENGL;
    params.WindowSize = {64, 64};
    params.LoggingLevel = irr::ELL_NONE;
    engine.device = KeIrrPtr<irr::IrrlichtDevice>::adopt(irr::createDeviceEx(params));
    if (!engine.device)
        return nullptr;
    engine.manager = KeIrrPtr<CKeManager>::adopt(new CKeManager(engine.device.get()));
    if (!engine.manager->succeeded() ||
        !engine.manager->getResourceManager()->initEffectReflectionMapFilter(
            engineShader("ReflectionMapFilter.hlsl").c_str()))
        return nullptr;
    irr::video::IVideoDriver* driver = engine.device->getVideoDriver();
    engine.ext = engine.manager->getVideoDriverExt();
    const irr::core::dimension2du size(1280, 720);
    engine.source = driver->addRenderTargetTexture(size, "source", irr::video::ECF_A16B16G16R16F);
    engine.target = driver->addRenderTargetTexture(size, "target", irr::video::ECF_A16B16G16R16F);
    engine.wideTarget = driver->addRenderTargetTexture(size, "wide", irr::video::ECF_A32B32G32R32F);
    engine.cube = engine.ext->addTexture("cube", EKeTextureKind::Cube, {128, 128}, 1,
                                         irr::video::ECF_A8R8G8B8, 1);
    engine.filtered = engine.manager->getTextureManager()->createTextureCubeManualMipMap(
        128, irr::video::ECF_A8R8G8B8, "filtered");
    if (!engine.source || !engine.target || !engine.wideTarget || !engine.cube || !engine.filtered)
        return nullptr;
    // Six faces of their own colour, so the filter has edges to blur.
    for (int face = 0; face < 6; ++face)
    {
        const irr::video::SColor colour(255, face & 1 ? 255 : 0, face & 2 ? 255 : 0,
                                        face & 4 ? 255 : 0);
        engine.ext->setRenderTargetLevel(engine.cube, face, 0, true, colour);
    }
    engine.ext->setRenderTarget(engine.source, true, false, irr::video::SColor(255, 10, 20, 30));
    engine.ext->setRenderTarget(nullptr, false, false, 0);
    engine.services = engine.manager->getRenderServices();
    return &engine;
}

void CopyTexture(benchmark::State& state)
{
    SBenchEngine* engine = benchEngine();
    if (!engine)
        return state.SkipWithError("no GL engine (is a display available?)");
    ITexture* target = state.range(0) ? engine->wideTarget : engine->target;
    for (auto _ : state)
    {
        engine->services->setRenderTargets(&target, 1, false, false, 0);
        engine->services->copyTexture(engine->source);
        engine->ext->finish();
    }
    engine->services->setRenderTargets(nullptr, 0, false, false, 0);
}
BENCHMARK(CopyTexture)->ArgName("drawn")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void Baseline_CopyImage(benchmark::State& state)
{
    SBenchEngine* engine = benchEngine();
    if (!engine || !engine->ext->copyTextureImage(engine->source, engine->target))
        return state.SkipWithError("no image copy");
    for (auto _ : state)
    {
        engine->ext->copyTextureImage(engine->source, engine->target);
        engine->ext->finish();
    }
}
BENCHMARK(Baseline_CopyImage)->Unit(benchmark::kMicrosecond);

void PrefilterCube128(benchmark::State& state)
{
    SBenchEngine* engine = benchEngine();
    if (!engine)
        return state.SkipWithError("no GL engine (is a display available?)");
    const bool seamless = state.range(0) != 0;
    for (auto _ : state)
    {
        const bool ok = seamless ? engine->services->renderReflectionMapSeamlessCube(
                                       engine->filtered, engine->cube, false)
                                 : engine->services->renderReflectionMapFilteredCube(
                                       engine->filtered, engine->cube, false);
        engine->ext->finish();
        if (!ok)
            return state.SkipWithError("filter failed");
    }
}
BENCHMARK(PrefilterCube128)->ArgName("seamless")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void Baseline_CopyCubeFaces(benchmark::State& state)
{
    SBenchEngine* engine = benchEngine();
    if (!engine)
        return state.SkipWithError("no GL engine (is a display available?)");
    for (auto _ : state)
    {
        const bool ok = engine->services->copyTextureCubeToMip(engine->filtered, engine->cube, 0);
        engine->ext->finish();
        if (!ok)
            return state.SkipWithError("copy failed");
    }
}
BENCHMARK(Baseline_CopyCubeFaces)->Unit(benchmark::kMillisecond);

} // namespace
