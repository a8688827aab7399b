// Scene loads from the text and the binary form of a generated scene whose
// objects each have animated position, rotation and scale tracks:
// - keLoadScene on a null-driver engine, with as many objects as the object
//   table holds (KE_ID_TABLE_CAPACITY, 1000): file, schema, objects, meshes;
// - the scene file to its schema record (keLoadSceneSchema) for a scene of
//   10,000 objects, the stage of a load that grows with the file.
// Each counter per_object is the time per object; the text/binary ratio is
// the two times side by side:
//   kest_scene_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "app/KeEngine.h"
#include "core/KeLog.h"
#include "kf/KfDocument.h"
#include "kf/KfLoad.h"
#include "kf/KfWriter.h"
#include "scene/KeIdTable.h"
#include "scene/KeObjects.h"
#include "scene/KeSceneRegistry.h"
#include "scene/KeSceneSchema.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int kSchemaObjects = 10000;
const std::string kMesh = KEST_SOURCE_DIR "/examples/hello/cube.obj";

// Objects sharing one mesh, each animated over 120 frames: a DAT stretch and
// a hold per channel, as exported tracks usually look.
std::string generateScene(int objects)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> value(-50.0f, 50.0f);
    std::string text = "{ Scene\n  { SceneInfo\n    frameStart I4 0\n    frameEnd I4 120\n"
                       "    framesPerSecond FP 30\n  }\n  { Objects\n";
    char number[32];
    for (int object = 0; object < objects; ++object)
    {
        text += "    { Object\n      name STR \"object " + std::to_string(object) + "\"\n";
        text += "      kfilename STR \"" + kMesh + "\"\n";
        for (const char* track : {"position", "rotation", "scale"})
        {
            text += std::string("      ") + track + " FP_C [\n";
            for (int axis = 0; axis < 3; ++axis)
            {
                text += "      DAT 60";
                for (int i = 0; i < 60; ++i)
                {
                    std::snprintf(number, sizeof number, " %.5g", static_cast<double>(value(rng)));
                    text += number;
                }
                text += " RUN 61 1\n";
            }
            text += "      ]\n";
        }
        text += "    }\n";
    }
    return text + "  }\n}\n";
}

struct SceneFiles
{
    std::filesystem::path text;
    std::filesystem::path binary;
    int objects = 0;
    bool ready = false;

    explicit SceneFiles(int count) : objects(count)
    {
        const std::filesystem::path folder = std::filesystem::temp_directory_path();
        const std::string stem = "kest-scene-bench-" + std::to_string(count) + ".lws.ini";
        text = folder / stem;
        binary = folder / (stem + ".bin");
        const std::string source = generateScene(count);
        KfDocumentPtr document = kfParse(std::vector<uint8_t>(source.begin(), source.end()));
        if (!document)
            return;
        const std::vector<uint8_t> bytes = kfWriteBinary(*document);
        std::ofstream(text, std::ios::binary) << source;
        std::ofstream(binary, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ready = true;
    }
    ~SceneFiles()
    {
        std::filesystem::remove(text);
        std::filesystem::remove(binary);
    }
};

bool engine()
{
    static KeEngine theEngine;
    static const bool ready = []
    {
        keSetLogLevel(KE_LOG_ERROR);
        SKeSettings request;
        request.width = 64;
        request.height = 64;
        request.vsync = false;
        request.antialias = 0;
        request.lightPrePass = 0;
        request.driver = EKeDriver::Null;
        return theEngine.start(request);
    }();
    return ready;
}

const SceneFiles& sceneFiles()
{
    static const SceneFiles theFiles(KE_ID_TABLE_CAPACITY);
    return theFiles;
}

const SceneFiles& schemaFiles()
{
    static const SceneFiles theFiles(kSchemaObjects);
    return theFiles;
}

void perObject(benchmark::State& state, int objects, const std::filesystem::path& path)
{
    state.counters["per_object"] = benchmark::Counter(
        objects, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["file_bytes"] = double(std::filesystem::file_size(path));
}

// Loads the file as scene 0, checks it, and deletes it outside the timing.
void loadScene(benchmark::State& state, bool binary)
{
    const SceneFiles& files = sceneFiles();
    if (!engine() || !files.ready)
        return state.SkipWithError("no engine or no scene files");
    const std::filesystem::path& path = binary ? files.binary : files.text;
    for (auto _ : state)
    {
        if (keLoadScene(0, path.c_str(), "bench", {}) != 0 ||
            keSceneTotalObjects(0) != files.objects || !keObjectExist(files.objects - 1))
        {
            state.SkipWithError("the scene did not load");
            break;
        }
        state.PauseTiming();
        keDeleteScene(0);
        state.ResumeTiming();
    }
    perObject(state, files.objects, path);
}

void BM_SceneLoadText(benchmark::State& state)
{
    loadScene(state, false);
}
BENCHMARK(BM_SceneLoadText)->Unit(benchmark::kMillisecond);

void BM_SceneLoadBinary(benchmark::State& state)
{
    loadScene(state, true);
}
BENCHMARK(BM_SceneLoadBinary)->Unit(benchmark::kMillisecond);

void loadSchema(benchmark::State& state, bool binary)
{
    const SceneFiles& files = schemaFiles();
    if (!files.ready)
        return state.SkipWithError("no scene files");
    const std::filesystem::path& path = binary ? files.binary : files.text;
    std::string error;
    for (auto _ : state)
    {
        std::unique_ptr<SKeScene> scene = keLoadSceneSchema(path.c_str(), error);
        if (!scene || scene->objects.size() != size_t(files.objects))
        {
            state.SkipWithError("the schema did not load");
            break;
        }
        benchmark::DoNotOptimize(scene.get());
    }
    perObject(state, files.objects, path);
}

void BM_SceneSchemaText(benchmark::State& state)
{
    loadSchema(state, false);
}
BENCHMARK(BM_SceneSchemaText)->Unit(benchmark::kMillisecond);

void BM_SceneSchemaBinary(benchmark::State& state)
{
    loadSchema(state, true);
}
BENCHMARK(BM_SceneSchemaBinary)->Unit(benchmark::kMillisecond);

} // namespace
