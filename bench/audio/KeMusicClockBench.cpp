// The music clock against the wall clock: a piece of music plays on the audio
// output (the silent backend without a sound card) for the given seconds,
// and its position, the count of sample frames played, is read every
// millisecond. At each step of the position (the output mixes in blocks) the
// two clocks are compared; drift is how far the music clock moved from the
// wall clock (steady_clock, the baseline) between the first and the last
// step. Goal: within one frame at 60 fps, 16.7 ms, over 60 s.
//
//   build/release/bench/audio/kest_audio_bench --benchmark_filter=MusicClock
#include "audio/KeAudioOutput.h"
#include "audio/KeMusicPlayer.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

SKePcm tone(int seconds)
{
    SKePcm pcm;
    pcm.sampleRate = 44100;
    pcm.channels = 2;
    pcm.samples.resize(size_t(pcm.sampleRate) * size_t(seconds) * 2);
    for (size_t i = 0; i < pcm.samples.size(); i += 2)
    {
        const double t = double(i / 2) / pcm.sampleRate;
        pcm.samples[i] = pcm.samples[i + 1] = int16_t(3000 * std::sin(2 * M_PI * 440 * t));
    }
    return pcm;
}

void BM_MusicClockAgainstWallClock(benchmark::State& state)
{
    const int seconds = int(state.range(0));
    std::string error;
    const auto output = KeAudioOutput::open(error);
    if (!output)
    {
        state.SkipWithError(("no audio output: " + error).c_str());
        return;
    }
    const auto player = KeMusicPlayer::create(tone(seconds + 2), error);
    if (!player)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    double drift = 0;
    double worst = 0;
    double maxStep = 0;
    for (auto _ : state)
    {
        player->setPositionFrames(0);
        player->play();
        const auto start = Clock::now();
        int64_t lastFrames = player->positionFrames();
        bool first = true;
        double musicFirst = 0;
        double wallFirst = 0;
        double musicLast = 0;
        double wallLast = 0;
        while (Clock::now() - start < std::chrono::seconds(seconds))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const int64_t frames = player->positionFrames();
            if (frames == lastFrames)
                continue;
            const double wall =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            const double music = frames * 1000.0 / player->sampleRate();
            maxStep = std::max(maxStep, (frames - lastFrames) * 1000.0 / player->sampleRate());
            lastFrames = frames;
            if (first)
            {
                musicFirst = music;
                wallFirst = wall;
                first = false;
            }
            musicLast = music;
            wallLast = wall;
            // The music clock's lead over the wall clock since the first step.
            worst = std::max(worst, std::abs((music - musicFirst) - (wall - wallFirst)));
        }
        player->stop();
        drift = (musicLast - musicFirst) - (wallLast - wallFirst);
        state.counters["rate_ratio"] = (musicLast - musicFirst) / (wallLast - wallFirst);
    }
    state.counters["drift_ms"] = drift;
    state.counters["worst_offset_ms"] = worst;
    state.counters["max_step_ms"] = maxStep;
    state.SetLabel(output->deviceName() + " at " + std::to_string(output->mixRate()) + " Hz");
}
BENCHMARK(BM_MusicClockAgainstWallClock)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
