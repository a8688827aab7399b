// kest-shot: one frame of a scene at a time, as an image file. Engine log
// lines go to standard error; standard output says what was made.
#include "app/KeBootstrap.h"
#include "app/KeEngine.h"
#include "app/KeScreenShot.h"
#include "core/KeLog.h"
#include "render/KeRendering.h"
#include "scene/KeLights.h"
#include "scene/KeObjects.h"
#include "scene/KeSceneRegistry.h"
#include "tools/kest-shot/KeShotOptions.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

namespace
{
constexpr int kSceneId = 0;

SKeSettings engineRequest(const SKeShotOptions& options)
{
    SKeSettings request;
    request.width = options.width;
    request.height = options.height;
    request.vsync = false;
    request.antialias = 0;
    request.driver = options.nullDriver ? EKeDriver::Null : EKeDriver::OpenGL;
    return request;
}

// Asks exists about the IDs 0 to total - 1 and counts the non-zero answers; a total of zero or
// less gives 0.
int countExisting(int total, int (*exists)(int))
{
    int count = 0;
    for (int i = 0; i < total; ++i)
        count += exists(i) ? 1 : 0;
    return count;
}

// Objects and lights are looked up relative to the scene, as the exporter
// writes them.
bool enterSceneFolder(const std::filesystem::path& scene)
{
    const std::filesystem::path folder = scene.parent_path();
    if (folder.empty())
        return true;
    return keEngineDevice()->device->getFileSystem()->changeWorkingDirectoryTo(folder.c_str());
}

int shoot(const SKeShotOptions& options)
{
    // Both paths are made absolute while the working directory is still the caller's, because
    // enterSceneFolder moves it. Started in /work with the scene maps/a.lws.ini and the output
    // out.png, the image goes to /work/out.png; resolved later, it would land in /work/maps.
    const std::filesystem::path scenePath = std::filesystem::absolute(options.scene);
    const std::filesystem::path output = std::filesystem::absolute(
        options.output.empty() ? keDefaultShotName(options.scene, options.timeMs) : options.output);
    if (keCreateEngine(engineRequest(options)) != 0)
    {
        std::fprintf(stderr, "kest-shot: cannot set the engine up: %s\n", keGetBootstrapMessage());
        return 2;
    }
    // Needs the device, so it comes after keCreateEngine, and must precede keLoadScene, which gets
    // a bare file name.
    if (!enterSceneFolder(scenePath))
    {
        std::fprintf(stderr, "kest-shot: cannot enter the folder of '%s'\n", options.scene.c_str());
        return 1;
    }
    const std::string file = scenePath.filename().string();
    // stem drops the last extension only: "room.lws.ini" gives "room.lws".
    const std::string name = scenePath.stem().string();
    if (keLoadScene(kSceneId, file.c_str(), name.c_str(), SKeSceneLoadIds()) != 0)
    {
        std::fprintf(stderr, "kest-shot: cannot load scene '%s'\n", options.scene.c_str());
        return 1;
    }
    keShowScene(kSceneId);
    keAnimateScene(kSceneId, options.timeMs);
    int result = 0;
    if (options.nullDriver)
    {
        // The null driver path takes no screenshot and leaves output unused; result stays 0.
        keRenderFrame();
        std::printf("%s: %d objects, %d lights loaded; animated at %d ms\n", options.scene.c_str(),
                    countExisting(keSceneTotalObjects(kSceneId), keObjectExist),
                    countExisting(keSceneTotalLights(kSceneId), keLightExist), options.timeMs);
    }
    else
    {
        // The shot is taken by the callback handed to keRenderFrame, which writes result by
        // reference; the path is printed only when keScreenShot returned 0.
        keRenderFrame([&] { result = keScreenShot(output.c_str()); });
        if (result == 0)
            std::printf("%s\n", output.c_str());
    }
    // Any screenshot failure becomes 1, as for a scene that does not load; 2 is kept for bad
    // arguments and engine set-up.
    return result == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    // Installed before anything else here can log, so standard output carries results only. The
    // text is a view with no promised terminator, hence fwrite with its size; a newline is added
    // when missing.
    keSetPrintSink(
        [](std::string_view text)
        {
            std::fwrite(text.data(), 1, text.size(), stderr);
            if (!text.ends_with('\n'))
                std::fputc('\n', stderr);
        });
    keDisableMessageBoxes();
    // Irrlicht's start-up chatter would bury the one line this tool prints.
    keSetLogLevel(KE_LOG_WARN);
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h"))
        return std::fputs(kKeShotUsage, stdout), 0;
    SKeShotOptions options;
    std::string error;
    if (!keParseShotOptions(args, options, error))
    {
        std::fprintf(stderr, "kest-shot: %s\n%s", error.c_str(), kKeShotUsage);
        return 2;
    }
    // Made only once the arguments have parsed, and alive until shoot has returned by whichever
    // path.
    KeEngine engine;
    return shoot(options);
}
