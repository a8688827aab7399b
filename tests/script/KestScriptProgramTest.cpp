// `kest script.lua` as a user runs it without a display: how a script ends
// (its status, its error on standard error) and where it runs.
#include "platform/KeProcess.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;

namespace
{

class KestScriptProgram : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() /
                 ("kest-script-" +
                  std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
        fs::create_directories(folder / "scripts");
        unsetenv("DISPLAY");
    }
    void TearDown() override { fs::remove_all(folder); }

    void write(const std::string& name, const std::string& text)
    {
        std::ofstream(folder / "scripts" / name) << text;
    }

    // Runs kest from the test's folder (not the script's) with standard
    // error joined to standard output.
    KeProcessResult kest(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\" 2>&1",
                                         folder.string(), KEST_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        return keRunProgram(argv);
    }

    fs::path folder;
};

TEST_F(KestScriptProgram, EachKindOfErrorEndsTheRunWithItsMessage)
{
    struct SCase
    {
        const char* script;
        std::vector<std::string> options;
        const char* text;
        const char* message;
    };
    const SCase cases[] = {
        {"syntax.lua", {}, "ke.Setup(\nlocal = 1\n", "syntax.lua:2: unexpected symbol near 'local'"},
        {"runtime.lua", {}, "local t = nil\nprint(t.field)\n",
         "runtime.lua:2: attempt to index a nil value (local 't')"},
        {"raised.lua", {}, "error('stopped here')", "raised.lua:1: stopped here"},
        {"guard.lua", {}, "ke.Box(0, 0, 10, 10)", "guard.lua:1: calling 'Box' without Setup first"},
        // No display: the device cannot be made, and Setup says why.
        {"setup.lua", {}, "ke.Setup(320, 240)", "setup.lua:1: bad argument #-1 to 'Setup' (Setup failed: "},
        {"engine.lua", {"--driver", "null"}, "ke.Setup(320, 240)\nke.LoadMusic('none.mp3', 4)\n",
         "engine.lua:2: bad argument #2 to 'LoadMusic' (LoadMusic ID 4 : Cannot load file 'none.mp3')"},
        {"unimplemented.lua", {"--driver", "null"}, "ke.Setup()\nke.SetObjectSurfaces()\n",
         "unimplemented.lua:2: bad argument #-1 to 'SetObjectSurfaces' "
         "(the function is not implemented)"},
    };
    for (const SCase& c : cases)
    {
        write(c.script, c.text);
        std::vector<std::string> args = c.options;
        args.push_back("scripts/" + std::string(c.script));
        const KeProcessResult result = kest(args);
        EXPECT_EQ(result.exitCode, 1) << c.script << "\n" << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.script << "\n"
                                                                    << result.output;
    }
}

TEST_F(KestScriptProgram, AScriptRunsInItsOwnFolderAndEndsTheEngine)
{
    // Relative paths resolve beside the script; it never calls Term.
    write("ok.lua", "ke.Setup(64, 48)\n"
                    "local f = assert(io.open('written.txt', 'w')) f:write(ke.ScreenWidth()) f:close()\n"
                    "print('at the end', ke.IsSetup())\n");
    const KeProcessResult result = kest({"--driver", "null", "scripts/ok.lua"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::stringstream written;
    written << std::ifstream(folder / "scripts" / "written.txt").rdbuf();
    EXPECT_EQ(written.str(), "64");
    EXPECT_NE(result.output.find("at the end\ttrue"), std::string::npos) << result.output;
    // Nothing of the engine's log reaches the output while the script runs.
    EXPECT_EQ(result.output.find("INFO :"), std::string::npos) << result.output;
}

} // namespace
