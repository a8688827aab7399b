// The texture manager's per-frame paths, each against a named baseline in
// the same run:
// - sampleCurlNoise per particle (goal: at most 10 ns) against reading the
//   nearest voxel (Baseline_NearestVoxel), what any table lookup costs, for
//   particles spread over the field and in one cloud;
// - the render-target cache lookup of a renderer's twenty targets against a
//   std::map of the same keys (Baseline_MapLookup).
//   kest_render_textures_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only
#include "render/KeCurlNoise.h"
#include "render/KeRenderTargetCache.h"

#include <benchmark/benchmark.h>
#include <map>
#include <random>
#include <tuple>
#include <vector>

namespace
{

constexpr size_t kParticles = 4096;

// Spread over the whole field (every sample a cache miss) or, as an emitter's
// particles are, in one cloud a few voxels wide.
std::vector<irr::core::vector3df> particlePositions(bool cloud)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(cloud ? 10.f : -500.f, cloud ? 16.f : 500.f);
    std::vector<irr::core::vector3df> points(kParticles);
    for (auto& p : points)
        p.set(coordinate(random), coordinate(random), coordinate(random));
    return points;
}

const KeCurlNoise& proceduralField()
{
    // Built once for every benchmark of the run.
    static KeCurlNoise field;
    if (field.isEmpty())
        field.buildCurlNoiseProcedural();
    return field;
}

void sampleCurlNoise(benchmark::State& state)
{
    const KeCurlNoise& noise = proceduralField();
    const auto points = particlePositions(state.range(0) != 0);
    for (auto _ : state)
        for (const auto& p : points)
            benchmark::DoNotOptimize(noise.sampleCurlNoise(p));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kParticles));
}
BENCHMARK(sampleCurlNoise)->ArgName("cloud")->Arg(0)->Arg(1);

void Baseline_NearestVoxel(benchmark::State& state)
{
    const KeCurlNoise& noise = proceduralField();
    const auto data = noise.data();
    const int n = noise.side();
    const auto points = particlePositions(state.range(0) != 0);
    for (auto _ : state)
        for (const auto& p : points)
        {
            const int i = static_cast<int>(p.X) & (n - 1), j = static_cast<int>(p.Y) & (n - 1),
                      k = static_cast<int>(p.Z) & (n - 1);
            const int8_t* v = &data[static_cast<size_t>(3 * (i + j * n + k * n * n))];
            benchmark::DoNotOptimize(irr::core::vector3df(v[0], v[1], v[2]));
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kParticles));
}
BENCHMARK(Baseline_NearestVoxel)->ArgName("cloud")->Arg(0)->Arg(1);

// What a renderer asks for: full, half, quarter and smaller sizes of a
// 1280 x 720 frame in four formats.
std::vector<std::pair<irr::core::dimension2du, irr::video::ECOLOR_FORMAT>> targetRequests()
{
    std::vector<std::pair<irr::core::dimension2du, irr::video::ECOLOR_FORMAT>> requests;
    for (irr::u32 divisor : {1u, 2u, 4u, 8u, 16u})
        for (auto format : {irr::video::ECF_A8R8G8B8, irr::video::ECF_A16B16G16R16F,
                            irr::video::ECF_R32F, irr::video::ECF_G16R16F})
            requests.emplace_back(irr::core::dimension2du(1280 / divisor, 720 / divisor), format);
    return requests;
}

void renderTargetCacheLookup(benchmark::State& state)
{
    KeRenderTargetCache cache;
    const auto requests = targetRequests();
    std::vector<int> stand(requests.size());
    size_t made = 0;
    const auto create = [&](irr::core::dimension2du, irr::video::ECOLOR_FORMAT)
    { return reinterpret_cast<irr::video::ITexture*>(&stand[made++]); };
    for (const auto& [size, format] : requests)
        cache.get(size, format, create);
    for (auto _ : state)
        for (const auto& [size, format] : requests)
            benchmark::DoNotOptimize(cache.get(size, format, create));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * requests.size()));
}
BENCHMARK(renderTargetCacheLookup);

void Baseline_MapLookup(benchmark::State& state)
{
    std::map<std::tuple<irr::u32, irr::u32, unsigned>, int> map;
    const auto requests = targetRequests();
    int next = 0;
    for (const auto& [size, format] : requests)
        map[{size.Width, size.Height, static_cast<unsigned>(format)}] = next++;
    for (auto _ : state)
        for (const auto& [size, format] : requests)
            benchmark::DoNotOptimize(
                map.find({size.Width, size.Height, static_cast<unsigned>(format)}));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * requests.size()));
}
BENCHMARK(Baseline_MapLookup);

} // namespace
