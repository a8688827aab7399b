// KF load and sampling speed: text parse against a plain from_chars
// tokeniser of the same bytes, binary load against the floor of copying the
// bytes and swapping every word once, and track interpolation at random
// times. Compare each load with the baseline beside it in the same run:
//   kest_kf_bench --benchmark_filter='Parse|Tokeniser|Load|Floor' --benchmark_repetitions=5
#include "core/KeLog.h"
#include "kf/KfBinary.h"
#include "kf/KfDocument.h"
#include "kf/KfLoad.h"
#include "kf/KfSample.h"
#include "kf/KfTrack.h"
#include "kf/KfWriter.h"

#include <benchmark/benchmark.h>
#include <bit>
#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

// A scene of about 50 MB: objects with a few plain values and animated
// position, rotation and scale tracks of mixed RUN and DAT groups.
std::string generateScene(size_t targetBytes)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    std::string text = "# generated scene\n{ Scene\n  { SceneInfo\n    frameStart I4 0\n"
                       "    framesPerSecond FP 30\n  }\n  { Objects\n";
    char number[32];
    for (int object = 0; text.size() < targetBytes; ++object)
    {
        text += "    { Object\n      name STR \"object " + std::to_string(object) + "\"\n";
        text += "      id I4 " + std::to_string(object) + "\n      flags U4 3 4 5\n";
        text += "      pivot FP 0.5 -1.25 3\n";
        for (const char* track : {"position", "rotation", "scale"})
        {
            text += std::string("      ") + track + " FP_C [\n";
            for (int axis = 0; axis < 3; ++axis)
            {
                text += "        RUN 20 1.5 DAT 150";
                for (int i = 0; i < 150; ++i)
                {
                    std::snprintf(number, sizeof number, " %.6g", static_cast<double>(value(rng)));
                    text += number;
                }
                text += " RUN 30 -2\n";
            }
            text += "      ]\n";
        }
        text += "    }\n";
    }
    return text + "  }\n}\n";
}

const std::string& sceneText()
{
    static const std::string text = generateScene(50u << 20);
    return text;
}

const std::vector<uint8_t>& sceneBinary()
{
    static const std::vector<uint8_t> bytes = []
    {
        const std::string& text = sceneText();
        auto document = kfParse(std::vector<uint8_t>(text.begin(), text.end()));
        return kfWriteBinary(*document);
    }();
    return bytes;
}

void quietLog()
{
    keSetPrintSink([](std::string_view) {});
}

void BM_TextParse(benchmark::State& state)
{
    quietLog();
    const std::string& text = sceneText();
    for (auto _ : state)
    {
        auto document = kfParse(std::vector<uint8_t>(text.begin(), text.end()));
        if (!document)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextParse)->Unit(benchmark::kMillisecond);

// The baseline for the text parse: copy the bytes as the parse does, split
// them at blanks and line breaks, and keep the bits of every token that
// from_chars reads as a float.
void BM_TextFromCharsTokeniser(benchmark::State& state)
{
    const std::string& text = sceneText();
    std::vector<uint32_t> words;
    for (auto _ : state)
    {
        const std::vector<uint8_t> copy(text.begin(), text.end());
        const char* at = reinterpret_cast<const char*>(copy.data());
        const char* const end = at + copy.size();
        words.clear();
        while (at < end)
        {
            while (at < end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r'))
                ++at;
            const char* last = at;
            while (last < end && *last != ' ' && *last != '\t' && *last != '\n' && *last != '\r')
                ++last;
            float value = 0.0f;
            if (std::from_chars(at, last, value).ec == std::errc())
                words.push_back(std::bit_cast<uint32_t>(value));
            at = last;
        }
        benchmark::DoNotOptimize(words.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextFromCharsTokeniser)->Unit(benchmark::kMillisecond);

void BM_BinaryLoad(benchmark::State& state)
{
    quietLog();
    const std::vector<uint8_t>& bytes = sceneBinary();
    for (auto _ : state)
    {
        auto document = kfParse(bytes);
        if (!document)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(document.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_BinaryLoad)->Unit(benchmark::kMillisecond);

// The floor for an in-place load: copy the file and swap every word once,
// with the loader's own swap.
void BM_BinaryCopyAndSwapFloor(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = sceneBinary();
    for (auto _ : state)
    {
        std::vector<uint8_t> copy(bytes);
        kfSwapWords(copy.data(), copy.size() / 4);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_BinaryCopyAndSwapFloor)->Unit(benchmark::kMillisecond);

// A 10,000-frame track alternating RUN and DAT groups of varied lengths.
std::string mixedTrack()
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> length(1, 12);
    std::uniform_real_distribution<float> value(-10.0f, 10.0f);
    std::string text = "track FP_C";
    int frames = 0;
    for (bool run = true; frames < 10000; run = !run)
    {
        const int n = std::min(length(rng), 10000 - frames);
        frames += n;
        if (run)
        {
            text += " RUN " + std::to_string(n) + " " + std::to_string(value(rng));
            continue;
        }
        text += " DAT " + std::to_string(n);
        for (int i = 0; i < n; ++i)
            text += " " + std::to_string(value(rng));
    }
    return text + "\n";
}

struct TrackFixture
{
    KfDocumentPtr document;
    const KfNode* track = nullptr;
    std::vector<float> times;

    TrackFixture()
    {
        const std::string text = mixedTrack();
        document = kfParse(std::vector<uint8_t>(text.begin(), text.end()));
        track = kfFind(document->root, "track");
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> time(0.0f, 10000.0f);
        times.resize(4096);
        for (float& t : times)
            t = time(rng);
    }
};

void BM_LerpRandomTimes(benchmark::State& state)
{
    static const TrackFixture fixture;
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(KF_FP_Lerp(fixture.track, fixture.times[i]));
        i = (i + 1) & (fixture.times.size() - 1);
    }
    state.counters["frames"] = static_cast<double>(fixture.track->count);
}
BENCHMARK(BM_LerpRandomTimes);

// The same samples found by walking the groups from the start each time.
void BM_LerpRandomTimesByWalk(benchmark::State& state)
{
    static const TrackFixture fixture;
    const KfTrack& track = *fixture.track->track;
    const std::span<const uint32_t> words(track.words, track.wordCount);
    size_t i = 0;
    for (auto _ : state)
    {
        const float t = fixture.times[i];
        const auto index = static_cast<uint32_t>(t);
        const float va = kfTrackFrameByWalk(words, index);
        const float vb = kfTrackFrameByWalk(words, index + 1);
        benchmark::DoNotOptimize(va + (t - static_cast<float>(index)) * (vb - va));
        i = (i + 1) & (fixture.times.size() - 1);
    }
}
BENCHMARK(BM_LerpRandomTimesByWalk);

} // namespace
