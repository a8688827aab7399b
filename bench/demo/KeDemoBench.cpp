// Two figures of the demo player.
//
// Capture throughput: the bundled demo (6 s, 150 frames at 25 fps, 640x360)
// captured by one kest process into PNG frames, against the baseline of
// kest-shot rendering frames of the same scene at the same size, one process
// per frame (how frames were made before capture existed). Counters:
// capture_fps, shot_fps and their ratio. Needs a display (run it under
// xvfb-run).
//
// Music clock against demo clock: a demo whose one part plays a 70 s music
// runs live on a headless engine for the given seconds, a step every 16 ms;
// at each step the demo time the music gives (position + musicStart) is
// compared with the engine timer's (now - base) wherever the music clock
// steps. Counters: drift_ms (music minus timer at the end, after the start
// offset is taken out) and worst_ms (largest departure during the run). Goal: within one frame at
// 60 fps (16.7 ms) over 60 s.
//
//   xvfb-run -a -s "-screen 0 1280x720x24" build/release/bench/demo/kest_demo_bench
#include "app/KeEngine.h"
#include "app/KeFrameCommands.h"
#include "app/KeSetup.h"
#include "audio/KeMusic.h"
#include "demo/KeDemo.h"
#include "demo/KeDemoTimeline.h"
#include "platform/KeProcess.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int kShotFrames = 10;

fs::path demoCopy(const std::string& name)
{
    const fs::path root = fs::temp_directory_path() / ("kest-demo-bench-" + name);
    fs::remove_all(root);
    fs::create_directories(root);
    for (const char* folder : {"hello", "badge", "music"})
        fs::copy(fs::path(KEST_SOURCE_DIR "/examples") / folder, root / folder,
                 fs::copy_options::recursive);
    fs::copy(KEST_SOURCE_DIR "/examples/intro.demo.ini", root / "intro.demo.ini");
    std::ofstream(root / "kest-setup.ini") << "[Setup]\ndisplay = 640 360 32\nwindowed = 1\nvsync = 0\n";
    return root;
}

KeProcessResult runIn(const fs::path& dir, const std::vector<std::string>& argv)
{
    std::string command = "cd '" + dir.string() + "' && exec";
    for (const std::string& a : argv)
        command += " '" + a + "'";
    return keRunProgram({"sh", "-c", command + " > /dev/null 2>&1"});
}

void BM_CaptureAgainstOneShotPerFrame(benchmark::State& state)
{
    if (!keHasDisplay())
    {
        state.SkipWithError("needs a display: run under xvfb-run");
        return;
    }
    const fs::path root = demoCopy("capture");
    double captureFps = 0;
    double shotFps = 0;
    for (auto _ : state)
    {
        fs::remove_all(root / "frames");
        fs::create_directories(root / "frames");
        const auto start = Clock::now();
        const KeProcessResult capture = runIn(
            root, {KEST_PROGRAM, "-cap", "frames/f.png", "-capfps", "25", "intro.demo.ini"});
        const double captureSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (capture.exitCode != 0)
        {
            state.SkipWithError("the capture failed");
            break;
        }
        captureFps = 150.0 / captureSeconds;

        const auto shotStart = Clock::now();
        for (int c = 0; c < kShotFrames; ++c)
        {
            const std::string out = (root / "frames" / ("shot" + std::to_string(c) + ".png")).string();
            const KeProcessResult shot = runIn(root, {KEST_SHOT, "hello/hello.lws.ini",
                                                      std::to_string(c * 40), out, "--size",
                                                      "640x360"});
            if (shot.exitCode != 0)
            {
                state.SkipWithError("kest-shot failed");
                break;
            }
        }
        const double shotSeconds = std::chrono::duration<double>(Clock::now() - shotStart).count();
        shotFps = kShotFrames / shotSeconds;
    }
    state.counters["capture_fps"] = captureFps;
    state.counters["shot_fps"] = shotFps;
    state.counters["ratio"] = shotFps > 0 ? captureFps / shotFps : 0;
    fs::remove_all(root);
}
BENCHMARK(BM_CaptureAgainstOneShotPerFrame)->Unit(benchmark::kSecond)->Iterations(1);

void BM_MusicClockAgainstDemoClock(benchmark::State& state)
{
    const int seconds = int(state.range(0));
    const fs::path root = demoCopy("drift");
    // 70 s of music: the example's frames seven times over (a decoder reads
    // MPEG frames one after the other, tags between them are skipped).
    {
        std::ifstream in(KEST_SOURCE_DIR "/examples/music/hello.mp3", std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        std::ofstream out(root / "music" / "long.mp3", std::ios::binary);
        for (int i = 0; i < 7; ++i)
            out << bytes;
    }
    std::ofstream(root / "drift.demo.ini")
        << "[setup]\nmusicdirectory = music\n[play_part]\ntime = 0\nmusic = long.mp3\n"
           "directory = hello\nfilename = hello.lws.ini\n[end_part]\ntime = 3600000\n";

    KeEngine engine;
    SKeSettings params;
    params.driver = EKeDriver::Null;
    params.width = 64;
    params.height = 64;
    if (keSetup(params) != 0)
    {
        state.SkipWithError("no engine");
        return;
    }
    double drift = 0;
    double worst = 0;
    for (auto _ : state)
    {
        SKeDemo demo;
        SKeDemoIds ids;
        if (keDemoLoad(demo, (root / "drift.demo.ini").c_str(), ids) != 0)
        {
            state.SkipWithError("the demo did not load");
            break;
        }
        SKeDemoClock clock;
        clock.base = keTimer();
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        std::optional<double> offset;
        int lastMusic = -1;
        while (Clock::now() < end)
        {
            engine.running()->device->run();
            keDemoStep(demo, clock, -1);
            const int musicTime = keGetMusicPosition(clock.musicId) + clock.musicStart;
            const int timerTime = keTimer() - clock.base;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            // The output mixes in blocks: the music clock is compared where
            // it steps, not while it stands between two blocks.
            if (musicTime == lastMusic)
                continue;
            lastMusic = musicTime;
            const double gap = double(musicTime - timerTime);
            // The music starts in the first step, a moment after the clock's
            // origin: that start offset is no drift.
            if (!offset)
                offset = gap;
            drift = gap - *offset;
            worst = std::max(worst, std::abs(drift));
        }
        keDemoUnload(demo);
    }
    state.counters["drift_ms"] = drift;
    state.counters["worst_ms"] = worst;
    keTerm();
    fs::remove_all(root);
}
BENCHMARK(BM_MusicClockAgainstDemoClock)->Arg(60)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
