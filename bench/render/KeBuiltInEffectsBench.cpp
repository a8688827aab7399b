// Start-up cost of the seven built-in effects the render services load
// (cube map to lat-long; the reflection filter plain, cube and seamless;
// spherical harmonics; the probe copy and texture-space effects), against
// loading one plain effect (Baseline_PlainEffect: a solid colour, one
// technique) in the same run. Each iteration builds them in a fresh engine
// manager, so no effect or program is reused from the one before; making
// and destroying the manager is not timed. The first compile of a process
// is paid before measuring. Run under a display:
//   xvfb-run -a -s "-screen 0 1280x720x24" kest_builtin_effects_bench
#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "effects/CKeEffectManager.h"
#include "render/CKeManager.h"
#include "render/CKeResourceManager.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

constexpr const char* kPlainEffect = R"(// [KEST_BEGIN]
// title Plain
// [KEST_END]
float4 vs_main(float4 position : POSITION) : POSITION { return position; }
float4 ps_main() : COLOR { return float4(1, 0, 0, 1); }
)";

std::string engineShader(const char* name)
{
    return std::string(KEST_SOURCE_DIR) + "/data/shaders/" + name;
}

struct SBench
{
    KeIrrPtr<irr::IrrlichtDevice> device;
    std::string plainFile;
};

bool loadBuiltIns(CKeManager& manager)
{
    CKeResourceManager& resources = *manager.getResourceManager();
    return resources.initEffectCubeMapToLatLong(engineShader("cubemaptolatlong.hlsl").c_str()) &&
           resources.initEffectReflectionMapFilter(
               engineShader("ReflectionMapFilter.hlsl").c_str()) &&
           resources.initEffectSphericalHarmonicsProbes(engineShader("Harmonics.hlsl").c_str()) &&
           resources.initRenderProbes(engineShader("RenderProbesCopy.hlsl").c_str(),
                                      engineShader("UVWrite.hlsl").c_str());
}

// One device for the whole run: Xvfb opens only so many per process.
SBench* bench()
{
    static SBench shared;
    static bool tried = false;
    if (tried)
        return shared.device ? &shared : nullptr;
    tried = true;
    irr::SIrrlichtCreationParameters params;
    params.DriverType = irr::video::EDT_OPENGL;
    params.WindowSize = {64, 64};
    params.LoggingLevel = irr::ELL_NONE;
    shared.device = KeIrrPtr<irr::IrrlichtDevice>::adopt(irr::createDeviceEx(params));
    if (!shared.device)
        return nullptr;
    shared.plainFile = (std::filesystem::temp_directory_path() /
                        ("kest-plain-effect-" + std::to_string(::getpid()) + ".fx"))
                           .string();
    std::ofstream(shared.plainFile) << kPlainEffect;
    // The compiler's first use in a process costs more than any later one.
    const auto warm = KeIrrPtr<CKeManager>::adopt(new CKeManager(shared.device.get()));
    if (!warm->succeeded() || !loadBuiltIns(*warm))
        shared.device.reset();
    return shared.device ? &shared : nullptr;
}

template <class Load> void measure(benchmark::State& state, Load&& load)
{
    SBench* b = bench();
    if (!b)
    {
        state.SkipWithError("no OpenGL device or the built-in effects do not load");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        auto manager = KeIrrPtr<CKeManager>::adopt(new CKeManager(b->device.get()));
        state.ResumeTiming();
        if (!load(*manager, *b))
        {
            state.SkipWithError("load failed");
            break;
        }
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
}

void BuiltInEffects(benchmark::State& state)
{
    measure(state, [](CKeManager& manager, SBench&) { return loadBuiltIns(manager); });
}
BENCHMARK(BuiltInEffects)->Unit(benchmark::kMillisecond)->Iterations(20);

void Baseline_PlainEffect(benchmark::State& state)
{
    measure(state, [](CKeManager& manager, SBench& b)
            { return bool(manager.getEffectManager()->createEffect(b.plainFile, nullptr)); });
}
BENCHMARK(Baseline_PlainEffect)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
