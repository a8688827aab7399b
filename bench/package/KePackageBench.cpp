// Packaging against its baselines, each pair side by side in one run:
// - archive build (read the files, deflate at level 6 into a zip through
//   libzip, write it) against writing the same files deflated at level 6
//   with plain zlib into one file: the ratio BM_ArchiveBuild / BM_ZlibDeflate;
// - start of a packed scene against the same scene loose on disk: engine up
//   (null driver), its data read, the scene loaded and animated to its first
//   frame. Packed adds reading the executable's payload, its checksum,
//   unscrambling, the archive checks and the mount. Argument 0 is the scene
//   alone, 1 adds a 24 MiB music file (stored, as mp3 does not deflate) that
//   stands for a demo's bulk, read at start in both cases.
//   kest_package_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "app/KeEngine.h"
#include "core/KeLog.h"
#include "pack/KeFileSystem.h"
#include "pack/KeScramble.h"
#include "pack/KeZipReader.h"
#include "package/KeArchiveBuilder.h"
#include "package/KePacked.h"
#include "platform/KeExePayload.h"
#include "scene/KeSceneRegistry.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <zlib.h>

namespace fs = std::filesystem;

namespace
{

constexpr int kFiles = 24;
constexpr size_t kFileSize = 512 << 10;
constexpr size_t kMusicSize = 24 << 20;

// Bytes that deflate about as well as scene and shader files do (~3:1).
std::string fileContent(unsigned seed, size_t size)
{
    std::mt19937 rng(seed);
    static const char* const kWords[] = {"position", "rotation", "FP_C", "DAT", "0.125",
                                         "float4",   "{",        "}",    "\n",  "-3.5e2"};
    std::string text;
    while (text.size() < size)
    {
        text += kWords[rng() % 10];
        text += ' ';
        text += static_cast<char>('a' + rng() % 26);
    }
    text.resize(size);
    return text;
}

void quiet()
{
    keSetLogLevel(KE_LOG_ERROR);
    keSetPrintSink([](std::string_view) {});
    keSetDebugOutputHook([](std::string_view) {});
}

struct Sources
{
    fs::path dir = fs::temp_directory_path() / "kest-package-bench";
    uint64_t bytes = 0;
    Sources()
    {
        fs::remove_all(dir);
        fs::create_directories(dir / "files");
        for (int i = 0; i < kFiles; ++i)
        {
            const std::string content = fileContent(static_cast<unsigned>(i), kFileSize);
            std::ofstream(dir / "files" / ("f" + std::to_string(i) + ".txt"), std::ios::binary)
                << content;
            bytes += content.size();
        }
    }
    ~Sources() { fs::remove_all(dir); }
};

const Sources& sources()
{
    static const Sources theSources;
    return theSources;
}

void BM_ArchiveBuild(benchmark::State& state)
{
    quiet();
    const Sources& s = sources();
    const std::string out = (s.dir / "out.zip").string();
    for (auto _ : state)
    {
        auto archive = KeArchive::create(out);
        if (!archive || keArchiveAddFolder(*archive, (s.dir / "files").string()) != 0 ||
            !archive->finish())
            return state.SkipWithError("the archive was not built");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes));
    state.counters["ratio_out_in"] = double(fs::file_size(out)) / double(s.bytes);
}
BENCHMARK(BM_ArchiveBuild)->Unit(benchmark::kMillisecond);

void BM_ZlibDeflate(benchmark::State& state)
{
    const Sources& s = sources();
    const fs::path out = s.dir / "out.deflate";
    std::vector<uint8_t> packed;
    for (auto _ : state)
    {
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        for (const auto& entry : fs::directory_iterator(s.dir / "files"))
        {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string content((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
            uLongf size = compressBound(content.size());
            packed.resize(size);
            if (compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(content.data()),
                          content.size(), 6) != Z_OK)
                return state.SkipWithError("deflate failed");
            file.write(reinterpret_cast<const char*>(packed.data()),
                       static_cast<std::streamsize>(size));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes));
}
BENCHMARK(BM_ZlibDeflate)->Unit(benchmark::kMillisecond);

// The sample scene as a scene package, loose and packed into a copy of a
// small "executable".
struct SceneData
{
    fs::path dir;
    fs::path loose;
    fs::path exe;
    size_t musicSize;
    bool ready = false;
    explicit SceneData(size_t musicBytes)
        : dir(fs::temp_directory_path() /
              ("kest-package-bench-scene-" + std::to_string(musicBytes))),
          loose(dir / "loose"), exe(dir / "packed"), musicSize(musicBytes)
    {
        quiet();
        fs::remove_all(dir);
        fs::create_directories(loose);
        for (const auto& entry : fs::directory_iterator(KEST_SOURCE_DIR "/examples/hello"))
            fs::copy(entry.path(), loose / entry.path().filename());
        fs::copy(loose / "hello.lws.ini.bin", loose / "hello.kscn");
        std::mt19937 rng(7);
        std::string music(musicSize, '\0');
        for (char& c : music)
            c = static_cast<char>(rng());
        std::ofstream(loose / "music.mp3", std::ios::binary) << music;

        const std::string archivePath = (dir / "packed.dat").string();
        {
            auto archive = KeArchive::create(archivePath);
            if (!archive || keArchiveAddScenePackage(*archive, (loose / "hello.kscn").string()) ||
                keArchiveAddFile(*archive, "music.mp3", loose.string(), "music.mp3") ||
                !archive->finish())
                return;
        }
        std::ifstream in(archivePath, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        keScramble(bytes.data(), bytes.size());
        std::ofstream(exe, std::ios::binary) << std::string(4 << 20, '\x7f');
        ready = keAppendExePayload(exe.string(), bytes, nullptr);
    }
    ~SceneData() { fs::remove_all(dir); }
};

// Argument 0: the scene alone; 1: with the music file.
const SceneData& sceneData(int64_t withMusic)
{
    static const SceneData small(0);
    static const SceneData large(kMusicSize);
    return withMusic ? large : small;
}

SKeSettings nullSettings()
{
    SKeSettings request;
    request.width = 64;
    request.height = 64;
    request.vsync = false;
    request.antialias = 0;
    request.lightPrePass = 0;
    request.driver = EKeDriver::Null;
    return request;
}

// Engine up, the bulk read, the scene loaded and animated to its first frame.
bool firstFrame(KeEngine& engine, const std::string& scene, const std::string& music,
                size_t musicSize)
{
    if (!engine.start(nullSettings()))
        return false;
    const auto bytes = keFileReadAll(music);
    const bool loaded =
        bytes && bytes->size() == musicSize && keLoadScene(0, scene.c_str(), "bench", {}) == 0;
    if (loaded)
        keAnimateScene(0, 0);
    keDeleteScene(0);
    engine.stop();
    return loaded;
}

void BM_StartLoose(benchmark::State& state)
{
    const SceneData& data = sceneData(state.range(0));
    if (!data.ready)
        return state.SkipWithError("no scene data");
    for (auto _ : state)
    {
        KeEngine engine;
        if (!firstFrame(engine, (data.loose / "hello.kscn").string(),
                        (data.loose / "music.mp3").string(), data.musicSize))
            return state.SkipWithError("the loose scene did not load");
    }
}
BENCHMARK(BM_StartLoose)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_StartPacked(benchmark::State& state)
{
    const SceneData& data = sceneData(state.range(0));
    if (!data.ready)
        return state.SkipWithError("no scene data");
    for (auto _ : state)
    {
        KeEngine engine;
        auto archive = keLoadPackedResource(data.exe.string());
        std::string error;
        if (!archive || !keCheckZipArchive(*archive, kePackedLimits(), error) ||
            keMountArchiveBytes(std::move(*archive)) != 0)
            return state.SkipWithError("the packed data did not mount");
        keSetBaseDir("/");
        if (!firstFrame(engine, "kest.kscn", "music.mp3", data.musicSize))
            return state.SkipWithError("the packed scene did not load");
    }
}
BENCHMARK(BM_StartPacked)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
