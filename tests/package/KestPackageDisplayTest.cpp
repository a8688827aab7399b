// Packed executables played on a real X server, alone in a folder with no
// source files beside them: a scene package opens the viewer, a packed demo
// captures the same frames as the loose demo it was built from.
#include "platform/KeProcess.h"
#include "platform/KeWindowX11.h"
#include "platform/KeX11.h"
#include "tests/pack/KeTestZip.h"
#include "tests/package/KePackageTestSupport.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

// Written beside both the loose and the packed program. The frames are compared byte for byte, so
// both runs need the same picture size and depth.
constexpr const char* kSetup = "[Setup]\ndisplay = 320 240 32\nwindowed = 1\n";

// Builds a small source tree from the hello example. Packages are made from it in root and then
// played in separate folders, so a file missing from a package cannot be picked up from the
// sources by a relative path.
class KestPackedPlayback : public testing::Test
{
protected:
    void SetUp() override
    {
        // Set in the test's own environment, which the programs started below inherit.
        setenv("KEST_NO_MESSAGE_BOXES", "1", 1);
        root = keTestTempDir("kest-packed-play");
        fs::create_directories(root / "src" / "scene_backup");
        for (const auto& entry : fs::directory_iterator(KEST_SOURCE_DIR "/examples/hello"))
            fs::copy(entry.path(), root / "src" / entry.path().filename());
        fs::copy(root / "src" / "hello.lws.ini.bin", root / "src" / "hello.kscn");
        std::ofstream(root / "src" / "scene_backup" / "hello.lws") << "lws";
        std::ofstream(root / "kest-setup.ini") << kSetup;
        fs::create_directories(root / "out");
    }
    void TearDown() override { fs::remove_all(root); }

    // env -C changes the folder for the child alone, so relative arguments such as ./scene resolve
    // there while the test process stays where it is. timeout ends a program that hangs after 120
    // seconds.
    static KeProcessResult run(const fs::path& dir, std::vector<std::string> args)
    {
        args.insert(args.begin(), {"env", "-C", dir.string(), "timeout", "120"});
        return keRunProgram(args);
    }

    // A folder with the file alone, and the setup file (which always comes
    // from the disk, never from the packed data).
    fs::path alone(const fs::path& file, const std::string& name)
    {
        // The name keeps the runs apart, so frames captured by one cannot be counted for another.
        const fs::path dir = root / ("run-" + name);
        fs::create_directories(dir);
        fs::copy(file, dir / file.filename());
        std::ofstream(dir / "kest-setup.ini") << kSetup;
        return dir;
    }

    // The first two frames a capture wrote in dir.
    static std::vector<std::vector<uint8_t>> frames(const fs::path& dir, const std::string& base)
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().starts_with(base))
                files.push_back(entry.path());
        // Directory iteration has no fixed order, so sorting by name makes the first two files the
        // same pair in each run.
        std::sort(files.begin(), files.end());
        std::vector<std::vector<uint8_t>> out;
        // With fewer than two files the result is shorter, so callers check its size before they
        // index it.
        for (size_t i = 0; i < files.size() && i < 2; ++i)
            out.push_back(keTestReadBytes(files[i]));
        return out;
    }

    fs::path root;
};

TEST_F(KestPackedPlayback, ScenePackageOpensTheViewer)
{
    ASSERT_EQ(run(root, {KEST_PROGRAM, "-demoexe", "out/scene", "src/hello.kscn"}).exitCode, 0);
    const fs::path dir = alone(root / "out" / "scene", "scene");
    // run() blocks until the program exits, so it goes on another thread while this one looks for
    // the window. If an assertion returns early, the future's destructor still waits for the run
    // to end, which timeout bounds.
    auto viewer = std::async(std::launch::async, [dir] { return run(dir, {"./scene"}); });
    KeX11Connection x;
    ASSERT_TRUE(x);
    unsigned long window = 0;
    // Up to 300 waits of 100 ms, so about 30 seconds. The wait on the future is also the pause
    // between searches, and it ends the loop early if the viewer has already exited.
    for (int i = 0; i < 300 && !window; ++i)
    {
        if (viewer.wait_for(100ms) == std::future_status::ready)
            break;
        window = keX11FindWindow(x.display(), [](std::string_view title)
                                 { return title.find("Kest") != std::string_view::npos; });
    }
    // The message is built only on failure, so get() is called here or below but not twice; a
    // future gives its result once.
    ASSERT_NE(window, 0u) << "no Kest window: " << viewer.get().output;
    std::this_thread::sleep_for(1s);
    // Escape is what ends the viewer, so the zero exit code below stands for a normal close and
    // not for the timeout.
    EXPECT_EQ(keRunProgram({KEST_LAYOUT_PEER, "key", "--title", "Kest", "Escape"}).exitCode, 0);
    const KeProcessResult result = viewer.get();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // This line in the output shows that the files came from the packed archive.
    EXPECT_NE(result.output.find("setup filesystem irrzip"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Kest Engine scene viewer started"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
}

TEST_F(KestPackedPlayback, PackedDemoCapturesTheFramesOfTheLooseDemo)
{
    std::ofstream(root / "intro.demo.ini")
        << "[part1]\ndirectory = src\nfilename = hello.lws.ini\ntime = 0\n";
    // The loose run sets the reference: the same demo, captured at the same rate as the packed
    // runs.
    const auto loose =
        run(root, {KEST_PROGRAM, "intro.demo.ini", "-cap", "loose", "-capfps", "10"});
    // This has to come before the exit code is checked, or a build without the demo player would
    // fail instead of being skipped.
    if (loose.output.find("not available in this build") != std::string::npos)
        GTEST_SKIP() << "demo player not built";
    ASSERT_EQ(loose.exitCode, 0) << loose.output;
    const auto expected = frames(root, "loose");
    ASSERT_EQ(expected.size(), 2u) << loose.output;

    for (const char* command : {"-demoexe", "-demodat"})
    {
        // The comparison goes through std::string because two char pointers would compare
        // addresses, not text.
        const bool exe = command == std::string("-demoexe");
        // Both rounds build to out/intro, so what the first one left must go before the second
        // starts.
        fs::remove_all(root / "out");
        fs::create_directories(root / "out");
        const auto built = run(root, {KEST_PROGRAM, command, "out/intro", "intro.demo.ini"});
        ASSERT_EQ(built.exitCode, 0) << built.output;
        fs::path dir;
        if (exe)
            dir = alone(root / "out" / "intro", command);
        else
        {
            // The archive beside a copy of the program named like it.
            fs::create_directories(root / "out" / "kest");
            // The player finds its archive by its own name, so the copy has to be called intro to
            // go with intro.dat.
            fs::copy_file(KEST_PROGRAM, root / "out" / "kest" / "intro");
            fs::rename(root / "out" / "intro.dat", root / "out" / "kest" / "intro.dat");
            dir = alone(root / "out" / "kest" / "intro", command);
            // alone() copies just the program, so the archive has to be brought along separately.
            fs::copy_file(root / "out" / "kest" / "intro.dat", dir / "intro.dat");
        }
        // No demo file is named on the command line, so what is played has to come from the packed
        // data.
        const auto packed = run(dir, {"./intro", "-cap", "packed", "-capfps", "10"});
        ASSERT_EQ(packed.exitCode, 0) << command << "\n" << packed.output;
        const auto got = frames(dir, "packed");
        ASSERT_EQ(got.size(), 2u) << command;
        // Comparing to a bool keeps a failure short; EXPECT_EQ would print the bytes of the
        // frames.
        EXPECT_TRUE(got[0] == expected[0]) << command << ": first frame differs";
        EXPECT_TRUE(got[1] == expected[1]) << command << ": second frame differs";
    }
}

} // namespace
