// The scene viewer as an artist runs it on the sample scene: keys from the
// keyboard (sent to the window), frames from Layout, screenshots beside the
// scene's folder. Each state is proved by screenshots: equal files show the
// same frame, different files a moved one.
#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "platform/KeProcess.h"
#include "platform/KeWindowX11.h"
#include "platform/KeX11.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace
{

using namespace std::chrono_literals;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class KestViewer : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv("KEST_NO_MESSAGE_BOXES", "1", 1);
        root = fs::temp_directory_path() /
               ("kest-viewer-" +
                std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root / "scene");
        for (const auto& entry : fs::directory_iterator(KEST_SOURCE_DIR "/examples/hello"))
            fs::copy(entry.path(), root / "scene" / entry.path().filename());
        scene = root / "scene" / "hello.lws.ini";
        // The sample plays its music from ../music; these tests run it silent,
        // on the wall clock, and name a music of their own where they need one.
        std::string text = readFile(scene);
        const std::string music = "    loadAudio STR \"hello\"\n";
        if (const auto at = text.find(music); at != std::string::npos)
            text.erase(at, music.size());
        std::ofstream(scene, std::ios::binary | std::ios::trunc) << text;
    }
    void TearDown() override { fs::remove_all(root); }

    // Starts kest with the options on the scene and waits for its window.
    void start(std::vector<std::string> options)
    {
        std::vector<std::string> argv{"timeout", "90", KEST_PROGRAM};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(scene.string());
        viewer = std::async(std::launch::async, [argv] { return keRunProgram(argv); });
        ASSERT_TRUE(x);
        for (int i = 0; i < 300 && !window; ++i)
        {
            if (viewer.wait_for(100ms) == std::future_status::ready)
                break;
            window = keX11FindWindow(x.display(), [](std::string_view title)
                                     { return title.find("Kest") != std::string_view::npos; });
        }
        ASSERT_NE(window, 0u) << "no Kest window";
        std::this_thread::sleep_for(1s);
    }

    static bool send(std::vector<std::string> what)
    {
        what.insert(what.begin(), KEST_LAYOUT_PEER);
        return keRunProgram(what).exitCode == 0;
    }
    static bool key(const std::string& name)
    {
        const bool sent = send({"key", "--title", "Kest", name});
        // Let the viewer take it in a frame of its own.
        std::this_thread::sleep_for(400ms);
        return sent;
    }

    // Presses "S" and waits for the next numbered screenshot; its bytes.
    std::string screenshot()
    {
        char name[32];
        std::snprintf(name, sizeof name, "screenshot_%04d.png", shots++);
        const fs::path path = root / name;
        EXPECT_TRUE(key("s"));
        for (int i = 0; i < 100 && !fs::exists(path); ++i)
            std::this_thread::sleep_for(50ms);
        EXPECT_TRUE(fs::exists(path)) << path;
        return readFile(path);
    }

    KeProcessResult end()
    {
        EXPECT_TRUE(key("Escape"));
        return viewer.get();
    }

    // Whether any pixel of the window's top-left corner, where the head-up
    // display's text goes, is near white (the scene shows backdrop there).
    // Asked again for a few seconds: a busy machine may be slow to draw.
    bool hudShown()
    {
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            for (int y = 1; y < 14; ++y)
                for (int xPixel = 0; xPixel < 150; ++xPixel)
                {
                    uint32_t argb = 0;
                    if (keX11ReadPixel({x.display(), window}, xPixel, y, argb) && isWhite(argb))
                        return true;
                }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    static bool isWhite(uint32_t argb)
    {
        return ((argb >> 16) & 0xff) > 200 && ((argb >> 8) & 0xff) > 200 && (argb & 0xff) > 200;
    }

    // The same question asked of a screenshot file.
    static bool hudInImage(const fs::path& path)
    {
        irr::SIrrlichtCreationParameters params;
        params.DriverType = irr::video::EDT_NULL;
        params.LoggingLevel = irr::ELL_NONE;
        const auto device = KeIrrPtr<irr::IrrlichtDevice>::adopt(irr::createDeviceEx(params));
        if (!device)
            return true;
        const auto image = KeIrrPtr<irr::video::IImage>::adopt(
            device->getVideoDriver()->createImageFromFile(path.c_str()));
        if (!image)
            return true;
        for (irr::u32 y = 0; y < 30; ++y)
            for (irr::u32 xPixel = 0; xPixel < 180; ++xPixel)
                if (isWhite(image->getPixel(xPixel, y).color))
                    return true;
        return false;
    }

    fs::path root;
    fs::path scene;
    KeX11Connection x;
    unsigned long window = 0;
    std::future<KeProcessResult> viewer;
    int shots = 0;
};

TEST_F(KestViewer, KeysPauseSeekLoopAndShootWithoutTheDisplayThenEscapeEnds)
{
    start({"-paused"});
    EXPECT_TRUE(hudShown()) << "the head-up display is drawn over the frame";
    const std::string atStart = screenshot();
    EXPECT_FALSE(hudInImage(root / "screenshot_0000.png")) << "the screenshot has no display";

    EXPECT_TRUE(key("Right"));
    const std::string ahead = screenshot();
    EXPECT_TRUE(ahead != atStart) << "Right moved the paused frame";
    EXPECT_TRUE(key("Left"));
    EXPECT_TRUE(screenshot() == atStart) << "Left moved it back";

    EXPECT_TRUE(key("space")); // runs
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(key("space")); // pauses again
    const std::string later = screenshot();
    EXPECT_TRUE(later != atStart) << "the scene ran between the two presses";
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(screenshot() == later) << "paused: the frame stands";

    // The scene lasts 2 s: looped, it still runs after that; not looped, it
    // stops at its end.
    EXPECT_TRUE(key("Return"));
    EXPECT_TRUE(key("space"));
    std::this_thread::sleep_for(2500ms);
    const std::string looping = screenshot();
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(screenshot() != looping) << "past the end, the loop runs on";
    EXPECT_TRUE(key("Return"));
    std::this_thread::sleep_for(2500ms);
    const std::string atEnd = screenshot();
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(screenshot() == atEnd) << "without the loop the scene stops at its end";

    const KeProcessResult result = end();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Kest Engine scene viewer started"), std::string::npos);
    EXPECT_NE(result.output.find("Kest Engine scene viewer ended"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
}

TEST_F(KestViewer, ScreenshotsSkipNumbersAlreadyTaken)
{
    std::ofstream(root / "screenshot_0000.png") << "an earlier shot";
    start({"-paused"});
    shots = 1;
    screenshot();
    EXPECT_TRUE(readFile(root / "screenshot_0000.png") == "an earlier shot");
    const KeProcessResult result = end();
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST_F(KestViewer, LayoutFramesMoveTheShownFrameUnderSync)
{
    start({"-syncupdate", "-paused"});
    const std::string first = screenshot();
    EXPECT_TRUE(send({"frame", "--title", "Kest", "30"}));
    std::this_thread::sleep_for(400ms);
    const std::string middle = screenshot();
    EXPECT_TRUE(middle != first) << "frame 30 is shown";
    EXPECT_TRUE(send({"frame", "--title", "Kest", "500"}));
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(screenshot() == middle) << "a frame outside the scene is ignored";
    EXPECT_TRUE(send({"frame", "--title", "Kest", "0"}));
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(screenshot() == first) << "frame 0 again";
    KeProcessResult result = end();
    EXPECT_EQ(result.exitCode, 0) << result.output;

    // -framestart opens on the frame Layout showed.
    window = 0;
    start({"-paused", "-framestart", "30"});
    EXPECT_TRUE(screenshot() == middle) << "opened on frame 30";
    result = end();
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST_F(KestViewer, TheScenesMusicIsFoundBesideItsFolder)
{
    std::string text = readFile(scene);
    const std::string info = "{ SceneInfo\n";
    text.insert(text.find(info) + info.size(), "    loadAudio STR \"Sounds/hello.wav\"\n");
    std::ofstream(scene, std::ios::binary | std::ios::trunc) << text;

    start({"-paused"});
    KeProcessResult result = end();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(
        result.output.find("ERROR : Fail to find hello.mp3 in ../music or ../data or ../sounds"),
        std::string::npos)
        << result.output;

    fs::create_directories(root / "sounds");
    fs::copy(KEST_SOURCE_DIR "/examples/music/hello.mp3", root / "sounds" / "hello.mp3");
    window = 0;
    start({"-paused"});
    result = end();
    EXPECT_NE(result.output.find("Loaded Music ../sounds/hello.mp3"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
}

TEST_F(KestViewer, ARewrittenSceneFileReloadsInPlaceUnderSync)
{
    start({"-syncupdate", "-paused"});
    const std::string before = screenshot();
    // Layout re-exports: the crate moves to the left.
    std::string text = readFile(scene);
    const std::string cube = "kfilename STR \"cube.obj\"\n      filename STR \"Objects/cube.lwo\"\n"
                             "      position FP 0 0 0";
    const size_t at = text.find(cube);
    ASSERT_NE(at, std::string::npos);
    text.replace(at + cube.size() - 5, 5, "-2 0 0");
    std::ofstream(scene, std::ios::binary | std::ios::trunc) << text;
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(screenshot() != before) << "the reloaded scene is shown";
    const KeProcessResult result = end();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Update Scene..."), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("UPDATE SCENE FAILED"), std::string::npos) << result.output;
}

TEST_F(KestViewer, ShaderFilesWrittenInTheScenesFolderAreTakenUpWhileItRuns)
{
    start({"-paused"});
    // The folders are watched once the viewer runs: after its renderer has
    // built its shaders, which may take a while after the window shows.
    ASSERT_TRUE(hudShown());
    std::ofstream(root / "scene" / "common.hlsl") << "float4 tint() { return 1; }\n";
    std::this_thread::sleep_for(1500ms);
    const KeProcessResult result = end();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("detected file change"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("common.hlsl"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("updating shaders done"), std::string::npos) << result.output;
}

} // namespace
