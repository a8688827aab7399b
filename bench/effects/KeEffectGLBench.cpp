// Effects through the real OpenGL extension (run under a display):
// - start-up of 20 effect files, each built for 3 macro sets, with an empty
//   compiled-shader cache (compile, translate, link) against a warm one
//   (SPIR-V and linked program binaries read back), each on a fresh device
//   (made and destroyed outside the timing), as a process starts. Each
//   iteration makes a window, and under Xvfb a process gets about a dozen
//   OpenGL devices before the display refuses to open ("Could not open
//   display"): the iteration counts are small and fixed, and the warm-context
//   benchmark is best run on its own (--benchmark_filter=WarmContext);
// - the per-draw cost of applying a pass with 10 constants and 4 textures:
//   copying the pass material, attaching the pass-use record and setting
//   every constant through the GL material renderer, against the floor of
//   copying an Irrlicht material.
#include "core/KeIrrPtr.h"
#include "core/KeLog.h"
#include "effects/CKeEffectManager.h"
#include "render/CKeManager.h"
#include "render/gl/CKeGLVideoDriverExt.h"
#include "render/gl/KeGLProgramRecord.h"
#include "shader/CKeShaderCache.h"
#include "tests/render/KeTestDevice.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <random>

namespace
{

constexpr int kEffects = 20;
constexpr int kMacroSets = 3;

// `variant` changes a constant so that every file compiles anew.
std::string effectSource(int variant)
{
    const std::string k = std::to_string(variant + 1) + ".0";
    return "// [KEST_BEGIN]\n"
           "// title Bench " +
           std::to_string(variant) +
           "\n"
           "// float4x4 xform : 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1 : vertex\n"
           "// float4 tint : 1,1,1,1 : pixel color\n"
           "// float gloss : 0.5 : pixel\n"
           "// texture diffuse : white.png : repeat\n"
           "// [KEST_END]\n"
           "float4x4 xform;\nfloat4 tint;\nfloat gloss;\nsampler2D diffuse;\n"
           "struct VsOut { float4 p : POSITION; float2 uv : TEXCOORD0; float3 n : TEXCOORD1; };\n"
           "VsOut vs_main(float4 p : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD0)\n"
           "{\n    VsOut o;\n    o.p = mul(p, xform);\n    o.uv = uv * " +
           k +
           ";\n    o.n = n;\n    return o;\n}\n"
           "float4 ps_main(VsOut i) : COLOR\n{\n"
           "    float l = saturate(dot(normalize(i.n), normalize(float3(1, 2, " +
           k +
           "))));\n"
           "    float4 c = tex2D(diffuse, i.uv) * tint * (l + gloss);\n"
           "#ifdef USE_FOG\n    c.rgb = lerp(c.rgb, float3(0.5, 0.5, 0.5), 0.25);\n#endif\n"
           "#ifdef USE_GAMMA\n    c.rgb = pow(c.rgb, 1.0 / 2.2);\n#endif\n"
           "    return c;\n}\n";
}

// Ten float4 constants and four textures in the pixel stage.
const char* const kWideEffect =
    "// [KEST_BEGIN]\n"
    "// float4 c0 : 1,0,0,1 : pixel\n// float4 c1 : 0,1,0,1 : pixel\n"
    "// float4 c2 : 0,0,1,1 : pixel\n// float4 c3 : 1,1,0,1 : pixel\n"
    "// float4 c4 : 1,0,1,1 : pixel\n// float4 c5 : 0,1,1,1 : pixel\n"
    "// float4 c6 : 1,1,1,1 : pixel\n// float4 c7 : 0.5,0,0,1 : pixel\n"
    "// float4 c8 : 0,0.5,0,1 : pixel\n// float4 c9 : 0,0,0.5,1 : pixel\n"
    "// texture t0 : white.png\n// texture t1 : white.png\n"
    "// texture t2 : white.png\n// texture t3 : white.png\n"
    "// [KEST_END]\n"
    "float4 c0, c1, c2, c3, c4, c5, c6, c7, c8, c9;\n"
    "sampler2D t0;\nsampler2D t1;\nsampler2D t2;\nsampler2D t3;\n"
    "struct VsOut { float4 p : POSITION; float2 uv : TEXCOORD0; };\n"
    "VsOut vs_main(float4 p : POSITION, float2 uv : TEXCOORD0)\n"
    "{\n    VsOut o;\n    o.p = p;\n    o.uv = uv;\n    return o;\n}\n"
    "float4 ps_main(float2 uv : TEXCOORD0) : COLOR\n{\n"
    "    float4 t = tex2D(t0, uv) + tex2D(t1, uv) + tex2D(t2, uv) + tex2D(t3, uv);\n"
    "    return t * (c0 + c1 + c2 + c3 + c4 + c5 + c6 + c7 + c8 + c9);\n}\n";

class EffectSet
{
public:
    EffectSet()
    {
        keSetLogLevel(KE_LOG_ERROR);
        std::random_device random;
        root_ = std::filesystem::temp_directory_path() /
                ("kest-effect-bench-" + std::to_string(random()));
        std::filesystem::create_directories(root_);
        // Every measurement makes its own OpenGL device (a device's context
        // is current only until another device comes and goes).
        usable_ = static_cast<bool>(keTestDevice(irr::video::EDT_OPENGL));
        const auto writer = keTestDevice(irr::video::EDT_NULL);
        irr::video::IVideoDriver* driver = writer->getVideoDriver();
        irr::video::IImage* white =
            driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(4, 4));
        white->fill(irr::video::SColor(255, 255, 255, 255));
        driver->writeImageToFile(white, (root_ / "white.png").c_str());
        white->drop();
        for (int i = 0; i < kEffects; ++i)
        {
            const auto file = root_ / ("Effect" + std::to_string(i) + ".fx");
            std::ofstream(file) << effectSource(i);
            files_.push_back(file.generic_string());
        }
        std::ofstream(root_ / "Wide.fx") << kWideEffect;
    }
    ~EffectSet()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    bool usable() const { return usable_; }
    std::string path(const char* name) const { return (root_ / name).generic_string(); }

    std::string cacheDir() const { return (root_ / "shadersCache").generic_string(); }
    void clearCache() const
    {
        std::filesystem::remove_all(cacheDir());
        std::filesystem::create_directories(cacheDir());
    }

    // What a start-up makes: an engine manager over the device, its shader
    // services on the cache, and every effect for every macro set.
    bool startUp(int flags, irr::IrrlichtDevice* device) const
    {
        if (!device)
            return false; // the display refused another window
        const auto engine = KeIrrPtr<CKeManager>::adopt(new CKeManager(device));
        engine->getGPUProgrammingServices()->setCacheDirectory(cacheDir().c_str(), flags);
        const auto effects = KeIrrPtr<CKeEffectManager>::adopt(
            new CKeEffectManager(engine->getGPUProgrammingServices(), device->getVideoDriver(),
                                 engine->getVideoDriverExt()));
        static const SKeShaderDefine kSets[kMacroSets][3] = {
            {{}, {}, {}},
            {{"USE_FOG", nullptr}, {}, {}},
            {{"USE_FOG", nullptr}, {"USE_GAMMA", "1"}, {}},
        };
        for (const std::string& file : files_)
            for (const auto& macros : kSets)
                if (!effects->createEffect(file, macros))
                    return false;
        return true;
    }

private:
    std::filesystem::path root_;
    std::vector<std::string> files_;
    bool usable_ = false;
};

EffectSet* usableSet(benchmark::State& state)
{
    static EffectSet set;
    if (set.usable())
        return &set;
    state.SkipWithError("no OpenGL device (run under a display)");
    return nullptr;
}

constexpr int kFlags = CacheRead | CacheCheckDates | CacheWrite;

void BM_EffectStartUpEmptyCache(benchmark::State& state)
{
    EffectSet* set = usableSet(state);
    if (!set)
        return;
    for (auto _ : state)
    {
        state.PauseTiming();
        set->clearCache();
        auto device = keTestDevice(irr::video::EDT_OPENGL);
        if (!device)
        {
            state.SkipWithError("no further OpenGL device");
            return;
        }
        state.ResumeTiming();
        if (!set->startUp(kFlags, device.get()))
            state.SkipWithError("an effect did not build");
        state.PauseTiming();
        device.reset();
        state.ResumeTiming();
    }
    state.counters["effects"] = kEffects * kMacroSets;
}
BENCHMARK(BM_EffectStartUpEmptyCache)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_EffectStartUpWarmCache(benchmark::State& state)
{
    EffectSet* set = usableSet(state);
    if (!set)
        return;
    set->clearCache();
    if (!set->startUp(kFlags, keTestDevice(irr::video::EDT_OPENGL).get()))
        state.SkipWithError("an effect did not build");
    for (auto _ : state)
    {
        state.PauseTiming();
        auto device = keTestDevice(irr::video::EDT_OPENGL);
        if (!device)
        {
            state.SkipWithError("no further OpenGL device");
            return;
        }
        state.ResumeTiming();
        if (!set->startUp(kFlags, device.get()))
            state.SkipWithError("an effect did not load");
        state.PauseTiming();
        device.reset();
        state.ResumeTiming();
    }
    state.counters["effects"] = kEffects * kMacroSets;
}
BENCHMARK(BM_EffectStartUpWarmCache)->Unit(benchmark::kMillisecond)->Iterations(4);

// The same warm start on a device whose GL context has already made these
// programs once (outside the timing): what is left is the engine's own work
// and the driver's per-program cost once its per-context work is done.
void BM_EffectStartUpWarmCacheWarmContext(benchmark::State& state)
{
    EffectSet* set = usableSet(state);
    if (!set)
        return;
    set->clearCache();
    if (!set->startUp(kFlags, keTestDevice(irr::video::EDT_OPENGL).get()))
        state.SkipWithError("an effect did not build");
    for (auto _ : state)
    {
        state.PauseTiming();
        auto device = keTestDevice(irr::video::EDT_OPENGL);
        if (!set->startUp(kFlags, device.get()))
        {
            state.SkipWithError("an effect did not load");
            return;
        }
        state.ResumeTiming();
        if (!set->startUp(kFlags, device.get()))
            state.SkipWithError("an effect did not load");
        state.PauseTiming();
        device.reset();
        state.ResumeTiming();
    }
    state.counters["effects"] = kEffects * kMacroSets;
}
BENCHMARK(BM_EffectStartUpWarmCacheWarmContext)->Unit(benchmark::kMillisecond)->Iterations(4);

// What a start-up pays before any effect: the engine manager and its services.
void BM_EngineManagerOnly(benchmark::State& state)
{
    EffectSet* set = usableSet(state);
    if (!set)
        return;
    const auto device = keTestDevice(irr::video::EDT_OPENGL);
    for (auto _ : state)
    {
        const auto engine = KeIrrPtr<CKeManager>::adopt(new CKeManager(device.get()));
        benchmark::DoNotOptimize(engine.get());
    }
}
BENCHMARK(BM_EngineManagerOnly)->Unit(benchmark::kMillisecond);

// The driver's part of a warm start: making the programs of one start-up
// from their cached binaries (records already in memory).
void BM_ProgramsFromBinaries(benchmark::State& state)
{
    EffectSet* set = usableSet(state);
    if (!set)
        return;
    set->clearCache();
    const auto device = keTestDevice(irr::video::EDT_OPENGL);
    if (!set->startUp(kFlags, device.get()))
        state.SkipWithError("an effect did not build");
    std::vector<SKeGLProgramRecord> records;
    for (const auto& entry : std::filesystem::directory_iterator(set->cacheDir()))
    {
        if (entry.path().extension() != ".glprog")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        SKeGLProgramRecord record;
        std::string error;
        if (keReadGLProgramRecord(bytes, record, error))
            records.push_back(std::move(record));
    }
    for (auto _ : state)
        for (const SKeGLProgramRecord& r : records)
            if (!KeGLProgram::fromBinary(r.binaryFormat, r.binary, r.vertex ? &*r.vertex : nullptr,
                                         r.pixel ? &*r.pixel : nullptr))
                state.SkipWithError("a binary was refused");
    state.counters["programs"] = static_cast<double>(records.size());
}
BENCHMARK(BM_ProgramsFromBinaries)->Unit(benchmark::kMillisecond);

// The engine's work per draw with an effect pass, with the pass's program
// bound as Irrlicht binds it before the constants.
void BM_ApplyPass(benchmark::State& state)
{
    EffectSet* set = usableSet(state);
    if (!set)
        return;
    const auto device = keTestDevice(irr::video::EDT_OPENGL);
    const auto engine = KeIrrPtr<CKeManager>::adopt(new CKeManager(device.get()));
    auto* ext = static_cast<CKeGLVideoDriverExt*>(engine->getVideoDriverExt());
    const auto effects = KeIrrPtr<CKeEffectManager>::adopt(
        new CKeEffectManager(engine->getGPUProgrammingServices(), device->getVideoDriver(),
                             engine->getVideoDriverExt()));
    const KeIrrPtr<CKeEffect> effect = effects->createEffect(set->path("Wide.fx"), nullptr);
    if (!effect)
    {
        state.SkipWithError(effects->getLastError().c_str());
        return;
    }
    const SKeFxPass& pass = *effect->getPass(0, 0);
    size_t constants = 0, textures = 0;
    for (const SKeFxShader& shader : pass.shaders)
    {
        constants += shader.constBinds.size();
        textures += shader.textureBinds.size();
    }
    CKeGLMaterialRenderer* renderer = ext->getShaderMaterialRenderer(pass.materialType);
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    auto* driverServices = dynamic_cast<irr::video::IMaterialRendererServices*>(driver);
    irr::video::SMaterial material;
    effect->getPassMaterial(0, 0, material, true);
    // Binds the program as Irrlicht does when the material type changes.
    renderer->OnSetMaterial(material, irr::video::SMaterial(), true, driverServices);
    for (auto _ : state)
    {
        effect->getPassMaterial(0, 0, material, true);
        SKePassUse use;
        use.effect = effect.get();
        KePassUseScope scope(material, use);
        effects->callback()->OnSetMaterial(material);
        effects->callback()->OnSetConstants(renderer, 0);
        benchmark::DoNotOptimize(material);
    }
    state.counters["constants"] = static_cast<double>(constants);
    state.counters["textures"] = static_cast<double>(textures);
    renderer->OnUnsetMaterial();
}
BENCHMARK(BM_ApplyPass)->Unit(benchmark::kNanosecond);

// The floor: copying a material as any Irrlicht draw does.
void BM_CopyMaterialFloor(benchmark::State& state)
{
    irr::video::SMaterial from;
    irr::video::SMaterial material;
    for (auto _ : state)
    {
        material = from;
        benchmark::DoNotOptimize(material);
    }
}
BENCHMARK(BM_CopyMaterialFloor)->Unit(benchmark::kNanosecond);

} // namespace
