// Emitter updates: particle steps per second on one core for 100,000
// particles under gravity, resistance and curl noise, then the same with
// back-to-front sorting, against the floor of a bare gravity step over an
// array of the same particles. Figures are CPU time: the machine may be
// shared.
//
//   build/release/bench/particles/kest_particles_bench
#include "particles/CKeFxEmitter.h"
#include "render/KeCurlNoise.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace
{
constexpr uint32_t kParticles = 100000;

const KeCurlNoise& curlField()
{
    static const KeCurlNoise* field = []
    {
        auto* f = new KeCurlNoise;
        f->buildCurlNoiseProcedural();
        return f;
    }();
    return *field;
}

void runEmitter(benchmark::State& state, bool sorting)
{
    CKeFxEmitter* e = CKeFxEmitter::create(false, 131072, &curlField());
    e->setGeneratorSize(20, 20, 20);
    e->setLifeTime(1.0e6f, 0.f);
    e->setVelocity(0, 3, 0);
    e->setVibration(2, 0);
    e->setGravity(0, -9.81f, 0);
    e->setResistance(0.5f, 0.f);
    e->setWeight(1.f, 0.f);
    e->setCurlNoisePower(5.f);
    e->setCurlNoiseFrequency(0.2f);
    e->setSorting(sorting);
    e->setEyePosition(0, 5, -40);
    uint32_t now = 0;
    e->update(now);
    e->setBirthRate(float(kParticles) * 1000.f);
    e->update(++now);
    e->setBirthRate(0.f);
    if (e->getLiveCount() != kParticles)
        state.SkipWithError("the pool did not hold the particles");
    for (auto _ : state)
        e->update(now += 16);
    state.SetItemsProcessed(int64_t(state.iterations()) * e->getLiveCount());
    e->drop();
}

void BM_EmitterGravityResistanceCurl(benchmark::State& state)
{
    runEmitter(state, false);
}
BENCHMARK(BM_EmitterGravityResistanceCurl)->Unit(benchmark::kMillisecond);

void BM_EmitterGravityResistanceCurlSorted(benchmark::State& state)
{
    runEmitter(state, true);
}
BENCHMARK(BM_EmitterGravityResistanceCurlSorted)->Unit(benchmark::kMillisecond);

// The floor: one gravity step over a plain array of the same particles.
void BM_BaselineGravityStep(benchmark::State& state)
{
    struct Particle
    {
        float p[3], v[3];
    };
    std::vector<Particle> all(kParticles, Particle{{0, 0, 0}, {0, 3, 0}});
    const float dt = 0.016f;
    for (auto _ : state)
    {
        for (Particle& q : all)
        {
            q.v[1] -= 9.81f * dt;
            for (int k = 0; k < 3; ++k)
                q.p[k] += q.v[k] * dt;
        }
        benchmark::DoNotOptimize(all.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_BaselineGravityStep)->Unit(benchmark::kMillisecond);
} // namespace
