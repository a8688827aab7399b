// Runs the kest-kf executable as a user would and checks its output and
// exit codes.
#include "KfExample.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

// The normal form of kExample: two blanks of indent per level and one entry per line. It serves
// for the text dump, for the dump of a dump and for the dump of the binary file, so a change in
// layout shows up in all three.
const char* const kExampleDump = "{ Scene\n"
                                 "  { SceneInfo\n"
                                 "    frameStart I4 0\n"
                                 "    framesPerSecond FP 30\n"
                                 "  }\n"
                                 "  position FP_C [\n"
                                 "    RUN 100 0\n"
                                 "    DAT 2 1.5 1.75\n"
                                 "  ]\n"
                                 "  name STR \"Light 1\"\n"
                                 "}\n";

struct ToolRun
{
    int exitCode;
    std::string out;
    std::string err;
};

// Runs kest-kf in a folder of the build tree. Every run writes to the same two output files, and
// their text is copied into the result before the next run can replace it.
class KestKfTool : public ::testing::Test
{
protected:
    fs::path dir = fs::path(KEST_BINARY_DIR) / "tests" / "kf" / "tool";

    void SetUp() override { fs::create_directories(dir); }

    // Takes a view with a length, not a plain C string, because the binary samples contain zero
    // bytes. Read as a C string, such a sample would end right after "FORM".
    fs::path write(const char* name, std::string_view bytes)
    {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    }

    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    ToolRun run(const std::string& arguments)
    {
        const fs::path out = dir / "stdout.txt";
        const fs::path err = dir / "stderr.txt";
        const std::string command = std::string(KEST_KF_TOOL) + " " + arguments + " >" +
                                    out.string() + " 2>" + err.string();
        const int status = std::system(command.c_str());
        return {WEXITSTATUS(status), read(out), read(err)};
    }
};

TEST_F(KestKfTool, DumpPrintsTheExampleBack)
{
    const auto file = write("example.lws.ini", kExample);
    const ToolRun r = run("dump " + file.string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kExampleDump);

    // Feeds the output back in: the dump must be valid input and must come out unchanged the
    // second time.
    const auto again = write("again.lws.ini", r.out);
    EXPECT_EQ(run("dump " + again.string()).out, kExampleDump);
}

TEST_F(KestKfTool, ToBinaryWritesTheSameTree)
{
    const auto file = write("example.lws.ini", kExample);
    const fs::path binary = dir / "example.lws.ini.bin";
    ASSERT_EQ(run("tobin " + file.string() + " " + binary.string()).exitCode, 0);
    const std::string bytes = read(binary);
    // The smallest header is 12 bytes: "FORM", a four-byte size and a four-byte type. Stopping
    // here keeps the checks below from working on a stub.
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(0, 4), "FORM");
    EXPECT_EQ(bytes.size() % 4, 0u);
    EXPECT_EQ(run("dump " + binary.string()).out, kExampleDump);
    const ToolRun r = run("sample " + binary.string() + " Scene/position lerp2 100.5");
    EXPECT_EQ(r.out, "0 1.75\n");
}

TEST_F(KestKfTool, SampleLerpsATrack)
{
    const auto file = write("track.kf", "{ Scene\n{ Cameras\n{ cam\nposition FP_C DAT 3 0 10 20\n"
                                        "fov FP 1 2 3\n}\n}\n}\n");
    // Halfway between the first two values: 0 + 0.5 * (10 - 0) = 5.
    EXPECT_EQ(run("sample " + file.string() + " Scene/Cameras/cam/position lerp 0.5").out, "5\n");
    // step drops the fraction and does not round: 1.9 gives index 1, which holds 10.
    EXPECT_EQ(run("sample " + file.string() + " Scene/Cameras/cam/position step 1.9").out, "10\n");
    // An index past the end gives the last value: 7 on a track of three yields 20.
    EXPECT_EQ(run("sample " + file.string() + " Scene/Cameras/cam/position at 7").out, "20\n");
    // The three numbers form a single key, so a time of 4 lies past the end and returns that key
    // unchanged.
    EXPECT_EQ(run("sample " + file.string() + " Scene/Cameras/cam/fov lerp3 4").out, "1 2 3\n");
    EXPECT_EQ(run("sample " + file.string() + " Scene/Cameras/cam/fov slerp 0").exitCode, 0);
}

TEST_F(KestKfTool, FailuresExitWithOneAndSayWhy)
{
    const auto file = write("track.kf", "position FP_C DAT 3 0 10 20\n");
    // The entry sits at the top level of this file, so its path is "position", and asking below
    // Scene must fail.
    ToolRun r = run("sample " + file.string() + " Scene/position lerp 0.5");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no entry 'Scene/position'"), std::string::npos) << r.err;

    r = run("dump " + (dir / "missing.kf").string());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot load KF file"), std::string::npos);

    // A binary whose only chunk claims more bytes than the file holds.
    const auto truncated = write(
        "truncated.bin", std::string_view("FORM\0\0\0\x14KSTFNVAL\0\0\x01\0v\0\0\0\0\0\0\2", 28));
    // The outer size is right: 0x14 is 20, the 28 bytes less the first 8. The inner chunk claims
    // 0x100, or 256 bytes, where 8 are left, so the loader has to check the inner size separately.
    r = run("sample " + truncated.string() + " v lerp 0");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("exceed chunk size at level 0"), std::string::npos) << r.err;

    // Sampling needs a float value or track; anything else is not a number.
    const auto mixed = write("mixed.kf", "{ Scene\n  name STR \"cam\"\n  frame I4 3\n}\n");
    // A block, a string and an integer: all three paths exist, so the refusal comes from their
    // type and not from the lookup.
    for (const char* path : {"Scene", "Scene/name", "Scene/frame"})
    {
        r = run("sample " + mixed.string() + " " + path + " lerp 0");
        EXPECT_EQ(r.exitCode, 1) << path;
        EXPECT_TRUE(r.out.empty()) << path;
        EXPECT_NE(r.err.find("is not an FP or FP_C value or array"), std::string::npos) << r.err;
    }

    // A binary name with a blank would dump as a line that reads back differently.
    const auto blank = write("blank.bin", std::string_view("FORM\0\0\0\x18KSTFNVAL\0\0\0\x0c"
                                                           "a b\0\0\0\0\0\0\0\0\1",
                                                           32));
    // The sizes in this file are correct (0x18 is 32 - 8, and 0x0c covers the 12 bytes of the
    // chunk), so it is the writing as text that has to refuse. The literal is split before "a b"
    // because a and b are hex digits and would be read as part of \x0c.
    r = run("dump " + blank.string());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("cannot be written as KF text: 'a b' has a name with a blank"),
              std::string::npos)
        << r.err;

    // A target that cannot be written leaves nothing behind.
    const auto missingFolder = dir / "no-such-folder" / "out.bin";
    r = run("tobin " + file.string() + " " + missingFolder.string());
    EXPECT_EQ(r.exitCode, 1);
    // The tool must not create the missing folder on its way to the target.
    EXPECT_FALSE(std::filesystem::exists(missingFolder.parent_path()));
    const auto folderTarget = dir / "a-folder";
    std::filesystem::create_directory(folderTarget);
    r = run("tobin " + file.string() + " " + folderTarget.string());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(std::filesystem::is_directory(folderTarget));
    // Besides leaving the folder alone, the failed run must not leave a temporary file beside it.
    EXPECT_FALSE(std::filesystem::exists(folderTarget.string() + ".kest-kf.tmp"));

    const auto bad = write("bad.kf", "{ Scene\n}\n}\n# end\n");
    r = run("dump " + bad.string());
    EXPECT_EQ(r.exitCode, 1);
    // The first two lines of the file are valid on their own, yet nothing of them may be printed:
    // the whole file has to parse before the dump begins.
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("line 3: too many }"), std::string::npos) << r.err;
}

TEST_F(KestKfTool, BadUsageExitsWithTwo)
{
    const auto file = write("track.kf", "position FP_C DAT 3 0 10 20\n");
    // The file and the path "position" are valid, so in the sample calls only the last two
    // arguments can be at fault: an unknown mode, a fraction where "at" wants a whole index, and a
    // time that is not a number.
    for (const std::string& args :
         {std::string(""), std::string("dump"), std::string("frobnicate x"),
          "sample " + file.string() + " position wobble 1",
          "sample " + file.string() + " position at 1.5",
          "sample " + file.string() + " position lerp abc"})
    {
        const ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_NE(r.err.find("usage: kest-kf"), std::string::npos) << args;
    }
}

} // namespace
