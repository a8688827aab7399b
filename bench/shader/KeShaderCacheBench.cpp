// Start-up cost of 20 shader pairs with an empty and with a warm compiled-
// shader cache, and the cost of asking again for a pair already made.
// "CompileOnly" runs need no display: the compile-only shader backend
// compiles with glslang exactly as the GL extension does but makes no GL
// programs. "GL" runs (under a display) go through the OpenGL extension,
// which also translates the SPIR-V to GLSL and links the programs.
#include "core/KeIrrPtr.h"
#include "core/KeLog.h"
#include "pack/KeFileSystem.h"
#include "render/CKeManager.h"
#include "shader/CKeCompileOnlyShaderBackend.h"
#include "shader/CKeGPUProgrammingServices.h"
#include "tests/render/KeTestDevice.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <random>

namespace
{

constexpr int kPairs = 20;

// Every pair includes this text as Common.hlsl, so each compile also resolves an include, and the
// vertex and pixel stages agree on VS_OUTPUT.
const char* kCommon = "float4x4 WorldViewProj;\nfloat4 Tint;\nsampler2D DiffuseMap;\n"
                      "struct VS_OUTPUT { float4 Position : POSITION; float2 Uv : TEXCOORD0;\n"
                      "                   float4 Color : COLOR0; };\n";

// A small lit, textured pair; `variant` changes constants so every file compiles anew.
std::string pairSource(int variant)
{
    // Variant 0 gives "1.0" and variant 19 gives "20.0"; the + 1 keeps the first pair from
    // multiplying by zero.
    const std::string k = std::to_string(variant + 1) + ".0";
    return "#include \"Common.hlsl\"\n"
           "VS_OUTPUT vs_main(float4 pos : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD0)\n"
           "{\n    VS_OUTPUT o;\n    o.Position = mul(pos, WorldViewProj);\n"
           "    o.Uv = uv * " +
           k +
           ";\n"
           "    float l = saturate(dot(normalize(n), normalize(float3(1, 2, " +
           k +
           "))));\n"
           "    o.Color = float4(l, l, l, 1);\n    return o;\n}\n"
           "float4 ps_main(VS_OUTPUT i) : COLOR0\n{\n"
           "    float4 c = tex2D(DiffuseMap, i.Uv) * i.Color * Tint;\n"
           "#ifdef GAMMA\n    c.rgb = pow(c.rgb, 1.0 / GAMMA);\n#endif\n"
           "    return c * " +
           k + ";\n}\n";
}

// Owns a temporary folder with the generated sources and the cache, plus the device that the
// services run on. The sources are written once, while the cache can be emptied between
// measurements.
class ShaderSet
{
public:
    explicit ShaderSet(bool gl) : gl_(gl)
    {
        keSetLogLevel(KE_LOG_ERROR);
        // The random suffix gives each set a folder of its own, since the compile-only and the GL
        // set can live in one process.
        std::random_device random;
        root_ = std::filesystem::temp_directory_path() /
                ("kest-shader-bench-" + std::to_string(random()));
        std::filesystem::create_directories(root_ / "shadersPP");
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before a compile reads it.
        std::ofstream(root_ / "shadersPP" / "Common.hlsl") << kCommon;
        for (int i = 0; i < kPairs; ++i)
        {
            const auto file = root_ / "shadersPP" / ("Pair" + std::to_string(i) + ".hlsl");
            std::ofstream(file) << pairSource(i);
            files_.push_back(file.generic_string());
        }
        device_ = keTestDevice(gl ? irr::video::EDT_OPENGL : irr::video::EDT_NULL);
    }
    // The error_code overload reports a failed removal without a filesystem exception, which would
    // end the process if it left a destructor.
    ~ShaderSet()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::string cacheDir() const { return (root_ / "shadersCache").generic_string(); }
    // Leaves an empty, existing cache folder whether or not there was one before; the sources
    // beside it stay.
    void clearCache() const
    {
        std::filesystem::remove_all(cacheDir());
        std::filesystem::create_directories(cacheDir());
    }

    bool usable() const { return static_cast<bool>(device_); }

    // Each call makes a new services object on the same device, so a start-up does not begin with
    // the pairs that an earlier object holds.
    KeIrrPtr<CKeGPUProgrammingServices> services(int flags)
    {
        if (gl_)
        {
            auto ext = keCreateVideoDriverExt(device_.get());
            // ext still holds its own reference until the block ends, so the backend is shared
            // here. Adopting it would drop a single reference twice.
            auto services =
                KeIrrPtr<CKeGPUProgrammingServices>::adopt(new CKeGPUProgrammingServices(
                    device_.get(), KeIrrPtr<IKeShaderBackend>::share(ext.get())));
            services->setCacheDirectory(cacheDir().c_str(), flags);
            return services;
        }
        // Both new objects start with one reference, which adopt takes over; share would add a
        // second one that nobody drops.
        auto services = KeIrrPtr<CKeGPUProgrammingServices>::adopt(new CKeGPUProgrammingServices(
            device_.get(), KeIrrPtr<IKeShaderBackend>::adopt(new CKeCompileOnlyShaderBackend)));
        services->setCacheDirectory(cacheDir().c_str(), flags);
        return services;
    }

    // pair indexes files_ unchecked, so it must lie from 0 to kPairs - 1. startUp treats a
    // negative result as a failure.
    int material(CKeGPUProgrammingServices& services, int pair) const
    {
        // GAMMA switches on the #ifdef branch of ps_main, where the exponent becomes 1.0 / 2.2.
        static const SKeShaderDefine macros[] = {{"GAMMA", "2.2"}, {"SHADOWS", "1"}, {}};
        SKeShaderRequest request;
        // Both stages come from one file and are told apart by their entry points.
        request.vertexFile = request.pixelFile = files_[pair];
        request.vertexEntry = "vs_main";
        request.pixelEntry = "ps_main";
        request.macros = macros;
        return services.getShaderMaterial(request);
    }

    // Every pair, as a start-up makes them; false when one fails.
    bool startUp(CKeGPUProgrammingServices& services) const
    {
        for (int i = 0; i < kPairs; ++i)
            if (material(services, i) < 0)
                return false;
        return true;
    }

private:
    bool gl_;
    std::filesystem::path root_;
    std::vector<std::string> files_;
    KeIrrPtr<irr::IrrlichtDevice> device_;
};

// Each set is built on first use and then kept until the process exits, so repeated calls of a
// benchmark function reuse its files and device. A GL device is not requested until a GL run asks
// for one.
ShaderSet& shaderSet(bool gl)
{
    static ShaderSet compileOnly(false);
    if (!gl)
        return compileOnly;
    static ShaderSet withGL(true);
    return withGL;
}

// Arguments: GL (1) or compile-only (0), and for warm runs the cache flags.
ShaderSet* usableSet(benchmark::State& state)
{
    ShaderSet& set = shaderSet(state.range(0) != 0);
    if (set.usable())
        return &set;
    // The run is marked as skipped here, so a caller that gets null must return without entering
    // its timing loop.
    state.SkipWithError("no OpenGL device (run under a display)");
    return nullptr;
}

void BM_StartUpEmptyCache(benchmark::State& state)
{
    ShaderSet* found = usableSet(state);
    if (!found)
        return;
    ShaderSet& set = *found;
    for (auto _ : state)
    {
        // Emptying the folder is left out of the measured time; making the services object and all
        // pairs is counted.
        state.PauseTiming();
        set.clearCache();
        state.ResumeTiming();
        auto services = set.services(CacheRead | CacheCheckDates | CacheWrite);
        if (!set.startUp(*services))
            state.SkipWithError("a shader pair did not compile");
    }
    // The reported time covers all 20 pairs: 40 ms per iteration would mean 2 ms per pair.
    state.counters["pairs"] = kPairs;
}
BENCHMARK(BM_StartUpEmptyCache)
    ->ArgName("gl")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

// flags 7: a loose data folder (dates checked); flags 1: a packed demo.
void BM_StartUpWarmCache(benchmark::State& state)
{
    ShaderSet* found = usableSet(state);
    if (!found)
        return;
    ShaderSet& set = *found;
    const int flags = static_cast<int>(state.range(1));
    // Starts from an empty folder, so that entries left by an earlier benchmark are not mistaken
    // for this run's warm cache.
    set.clearCache();
    {
        // Fills the cache before timing starts. The inner block releases this object, so the timed
        // ones have only the files it wrote to start from.
        auto warm = set.services(CacheRead | CacheWrite);
        if (!set.startUp(*warm))
            state.SkipWithError("a shader pair did not compile");
    }
    for (auto _ : state)
    {
        auto services = set.services(flags);
        if (!set.startUp(*services))
            state.SkipWithError("a shader pair did not load");
    }
    state.counters["pairs"] = kPairs;
}
// The product gives four runs: each backend with dates checked and writing on, and each with
// reading alone.
BENCHMARK(BM_StartUpWarmCache)
    ->ArgNames({"gl", "flags"})
    ->ArgsProduct({{0, 1}, {CacheRead | CacheCheckDates | CacheWrite, CacheRead}})
    ->Unit(benchmark::kMillisecond);

// All pairs are made on one services object before the loop, and the loop keeps asking that same
// object, unlike the start-up runs.
void BM_RepeatedRequest(benchmark::State& state)
{
    ShaderSet& set = shaderSet(false);
    set.clearCache();
    auto services = set.services(CacheRead | CacheWrite);
    if (!set.startUp(*services))
        state.SkipWithError("a shader pair did not compile");
    int pair = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(set.material(*services, pair));
        // 7 and 20 share no factor, so the walk 0, 7, 14, 1, 8 and so on visits all 20 pairs
        // before it repeats.
        pair = (pair + 7) % kPairs;
    }
}
BENCHMARK(BM_RepeatedRequest);

} // namespace
