// The kest program as a user runs it: exit statuses, messages, and the
// output channel towards the Layout plug-in.
#include "platform/KeProcess.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace
{

// Each test runs the built program as a child process, with a runtime directory of its own and no
// X display. The settings go into this process's environment, so they must be in place before a
// child is started.
class KestProgram : public testing::Test
{
protected:
    void SetUp() override
    {
        // Google Test's seed is 0 unless tests are shuffled, giving for example
        // kest-test-0-HelpAndVersionExitZero. The path therefore repeats between runs, and what an
        // aborted run left there has to be removed first.
        runtimeDir =
            fs::temp_directory_path() /
            ("kest-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(runtimeDir);
        fs::create_directories(runtimeDir);
        // XDG_RUNTIME_DIR is meant to be accessible to its owner alone, so the mode is replaced,
        // not added to.
        fs::permissions(runtimeDir, fs::perms::owner_all, fs::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        unsetenv("DISPLAY");
    }
    void TearDown() override { fs::remove_all(runtimeDir); }

    // Takes the arguments by value because the program's path is inserted in front of them.
    static KeProcessResult kest(std::vector<std::string> args)
    {
        args.insert(args.begin(), KEST_PROGRAM);
        return keRunProgram(args);
    }

    // Starts the peer in the background; returns once its socket exists.
    std::thread startPeer(const fs::path& out, std::vector<std::string> extra = {})
    {
        // Extra arguments go after these defaults, so a test can give --seconds a second time with
        // a shorter span.
        std::vector<std::string> args{KEST_LAYOUT_PEER, "listen",    "--out",
                                      out.string(),     "--seconds", "20"};
        args.insert(args.end(), extra.begin(), extra.end());
        // The lambda copies args: the thread outlives this function and its local vector.
        std::thread peer([args] { keRunProgram(args); });
        const auto socket = runtimeDir / "kest_engine";
        // Waits at most 1500 × 10 ms = 15 s, less than the 20 s given to the peer.
        for (int i = 0; i < 1500 && !fs::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // EXPECT and not ASSERT: the function returns a value, and the running thread must reach
        // the caller to be joined, since destroying a joinable std::thread ends the process.
        EXPECT_TRUE(fs::exists(socket));
        return peer;
    }

    // Binary mode keeps the bytes as written, which the check for "\r\n" relies on. A file that
    // cannot be opened reads as an empty string.
    static std::string readFile(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path runtimeDir;
};

TEST_F(KestProgram, UnsupportedFileIsAnErrorWithNonZeroStatus)
{
    const auto r = kest({"notes"});
    EXPECT_NE(r.output.find("ERROR : File format of 'notes' is not supported"), std::string::npos)
        << r.output;
    EXPECT_NE(r.exitCode, 0);
}

TEST_F(KestProgram, HelpAndVersionExitZero)
{
    auto r = kest({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("-framestart FRAME"), std::string::npos);
    EXPECT_NE(r.output.find("*.demo.ini"), std::string::npos);
    r = kest({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    // rfind with position 0 can match only at the very start, so this is a starts-with check.
    EXPECT_EQ(r.output.rfind("kest ", 0), 0u);
}

TEST_F(KestProgram, MissingOptionValueIsAUsageError)
{
    for (const char* option : {"-cap", "-capfps", "-display"})
    {
        // The option comes last on the command line, so nothing follows it that could be taken as
        // its value.
        const auto r = kest({"party.demo.ini", option});
        EXPECT_EQ(r.exitCode, 2) << option;
        EXPECT_NE(r.output.find(std::string("Option '") + option + "' needs a value"),
                  std::string::npos)
            << r.output;
    }
}

TEST_F(KestProgram, NoFileAndNoDisplayGivesUsage)
{
    const auto r = kest({"-paused"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("ERROR : no file given"), std::string::npos);
    EXPECT_NE(r.output.find("Usage: kest"), std::string::npos);
}

TEST_F(KestProgram, BinaryLoadsTheSceneHeadlessAndEndsWithoutTheLoop)
{
    setenv("KEST_NO_MESSAGE_BOXES", "1", 1);
    const auto loaded = kest({"-binary", KEST_SOURCE_DIR "/examples/hello/hello.lws.ini.bin"});
    EXPECT_EQ(loaded.exitCode, 0) << loaded.output;
    EXPECT_NE(loaded.output.find("Kest Engine scene viewer started"), std::string::npos);
    // Started without ended shows that the program left before the point where the viewer reports
    // its end.
    EXPECT_EQ(loaded.output.find("scene viewer ended"), std::string::npos) << loaded.output;
    EXPECT_EQ(loaded.output.find("ERROR"), std::string::npos) << loaded.output;

    // No scene and no display to ask for one; a scene that does not load.
    const auto none = kest({"-binary"});
    EXPECT_NE(none.exitCode, 0);
    // SetUp has just emptied the directory, so this scene file does not exist.
    const auto broken = kest({"-binary", (runtimeDir / "none.lws.ini").string()});
    EXPECT_NE(broken.exitCode, 0);
    EXPECT_NE(broken.output.find("ERROR : Failed to load scene"), std::string::npos)
        << broken.output;
}

TEST_F(KestProgram, NamedPipeSendsLinesWithCarriageReturns)
{
    const auto received = runtimeDir / "received.txt";
    auto peer = startPeer(received);
    const auto r = kest({"-namedpipe", "notes"});
    // Joining waits for the peer process to exit, so the file is complete when it is read.
    peer.join();
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.output, "") << "output went to the socket, not standard output";
    // A log line already ends with a newline and the printer adds one more.
    EXPECT_EQ(readFile(received), "ERROR : File format of 'notes' is not supported\r\n\r\n");
}

TEST_F(KestProgram, SurvivesThePeerHangingUpMidRun)
{
    const auto received = runtimeDir / "received.txt";
    auto peer = startPeer(received, {"--close-after", "40"});
    const auto r = kest({"--help", "-namedpipe"});
    peer.join();
    // By default, writing to a socket whose other end has closed raises SIGPIPE and kills the
    // process; status 0 shows the program got past that.
    EXPECT_EQ(r.exitCode, 0) << "killed by a signal, or failed";
    EXPECT_EQ(readFile(received).size(), 40u);
    // Whether the rest reached the socket's buffer before the hang-up is a
    // race; what follows it comes back to standard output with a notice.
    if (!r.output.empty())
    {
        EXPECT_EQ(r.output.rfind("WARN : Layout socket closed", 0), 0u) << r.output;
    }
}

TEST_F(KestProgram, NamedPipeWithoutPeerWarnsAndKeepsStandardOutput)
{
    // No peer was started and the runtime directory is fresh, so there is no socket to connect to.
    const auto r = kest({"-namedpipe", "notes"});
    EXPECT_NE(r.output.find("WARN : Cannot reach the Layout plug-in"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("ERROR : File format of 'notes' is not supported"), std::string::npos);
}

TEST_F(KestProgram, ConsoleWinsOverThePipe)
{
    const auto received = runtimeDir / "received.txt";
    auto peer = startPeer(received, {"--seconds", "2"});
    const auto r = kest({"-console", "-namedpipe", "notes"});
    peer.join();
    EXPECT_EQ(readFile(received), "");
    EXPECT_NE(r.exitCode, 0);
}

} // namespace
