// The packaging commands and packed executables as a user runs them: what a
// command leaves on disk when it succeeds and when it fails, extraction, and
// a table of hostile packed data that must be refused with a clear message
// without writing anything anywhere.
#include "pack/KeScramble.h"
#include "platform/KeExePayload.h"
#include "platform/KeProcess.h"
#include "tests/pack/KeTestZip.h"
#include "tests/package/KePackageTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{

// Builds a source tree with a scene and a demo, runs the real program on it as a child process,
// and judges the result by exit code, output and the files left on disk.
class KestPackage : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv("KEST_NO_MESSAGE_BOXES", "1", 1);
        // Without a display the child programs cannot open a window on the desktop of whoever runs
        // the tests.
        unsetenv("DISPLAY");
        root = keTestTempDir("kest-package");
        fs::create_directories(root / "src" / "scene_backup");
        for (const auto& entry : fs::directory_iterator(KEST_SOURCE_DIR "/examples/hello"))
            fs::copy(entry.path(), root / "src" / entry.path().filename());
        fs::copy(root / "src" / "hello.lws.ini.bin", root / "src" / "hello.kscn");
        std::ofstream(root / "src" / "scene_backup" / "crate.lwo") << "lwo";
        std::ofstream(root / "src" / "scene_backup" / "hello.lws") << "lws";
        std::ofstream(root / "intro.demo.ini")
            << "[part1]\ndirectory = src\nfilename = hello.lws.ini\ntime = 0\n";
        fs::create_directories(root / "out");
    }
    void TearDown() override { fs::remove_all(root); }

    // Runs a program in a folder.
    static KeProcessResult run(const fs::path& dir, std::vector<std::string> args)
    {
        // The folder is changed for the child alone, so the test process keeps its own.
        args.insert(args.begin(), {"env", "-C", dir.string()});
        return keRunProgram(args);
    }
    KeProcessResult kest(std::vector<std::string> args)
    {
        // Commands run from root, which is why their arguments are written as out/... and src/...
        args.insert(args.begin(), KEST_PROGRAM);
        return run(root, args);
    }

    // A fresh folder holding only `exe` (copied as "demo").
    fs::path alone(const fs::path& exe, const std::string& name)
    {
        const fs::path dir = root / ("run-" + name);
        // The same name may be used again for a second run, and files from the first would then be
        // taken for output of the second.
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy(exe, dir / "demo");
        return dir;
    }

    // Walks sub-folders too and sorts the relative names, so a test can compare the whole content
    // of a folder with a fixed list, and one unexpected file is enough to fail it.
    static std::vector<std::string> listing(const fs::path& dir)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            names.push_back(fs::relative(entry.path(), dir).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // A copy of kest carrying `archive` as its packed data.
    fs::path packedWith(const std::vector<uint8_t>& archive, const std::string& name)
    {
        // Puts the archive into a program the way a real package holds it: scrambled first, then
        // appended with its trailer. The trailer is therefore valid, and a refusal has to come
        // from what the archive contains. The scrambling is done on a copy, so the caller's bytes
        // stay as they were.
        const fs::path exe = root / "out" / name;
        fs::copy_file(KEST_PROGRAM, exe, fs::copy_options::overwrite_existing);
        auto scrambled = archive;
        keScramble(scrambled.data(), scrambled.size());
        std::string error;
        EXPECT_TRUE(keAppendExePayload(exe.string(), scrambled, &error)) << error;
        return exe;
    }

    fs::path root;
};

// The target is given as out.exe, but this command swaps the extension for .dat and must not
// create a program.
TEST_F(KestPackage, DemoDatWritesOnlyTheArchive)
{
    const auto r = kest({"-demodat", "out/out.exe", "src/hello.kscn"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(fs::exists(root / "out" / "out.dat"));
    EXPECT_FALSE(fs::exists(root / "out" / "out.exe"));
    EXPECT_NE(r.output.find("Archive " + (root / "out" / "out.dat").string() + ": 13 files"),
              std::string::npos)
        << r.output;
}

TEST_F(KestPackage, FailedCommandsLeaveNothingAndExitNonZero)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* message;
        std::vector<std::string> mustNotExist;
    };
    std::ofstream(root / "list.txt") << "src/*.png\n" << std::string(300, 'x') << "\n";
    // Besides the target, the rows that build a program name the temporary archive next to it,
    // which has to be cleaned up when the command fails half way.
    const Case cases[] = {
        {{"-demoexe", "out/bad", "missing.demo.ini"},
         "Failed to load ini file",
         {"out/bad", "out/bad.dat.tmp"}},
        {{"-dirlistexe", "out/list", "list.txt"}, "line 2", {"out/list", "out/list.dat.tmp"}},
        {{"-dirlistdat", "out/list.exe", "list.txt"}, "line 2", {"out/list.dat"}},
        {{"-direxe", "out/none", "no-such-folder"},
         "Failed to read folder",
         {"out/none", "out/none.dat.tmp"}},
    };
    for (const Case& c : cases)
    {
        const auto r = kest(c.args);
        EXPECT_NE(r.exitCode, 0) << c.args[0];
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        for (const auto& name : c.mustNotExist)
            EXPECT_FALSE(fs::exists(root / name)) << name;
    }
}

TEST_F(KestPackage, TheRunningExecutableIsNeverTheTarget)
{
    // Runs a copy, so that a failure of this check cannot damage the program the other tests use.
    const fs::path copy = root / "kestcopy";
    fs::copy_file(KEST_PROGRAM, copy);
    const auto size = fs::file_size(copy);
    // The program is started by its full path while the target is a relative name for the same
    // file, so the refusal cannot depend on the two being spelled alike.
    const auto r = run(root, {copy.string(), "-direxe", "kestcopy", "src"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("Refusing to overwrite the running executable"), std::string::npos)
        << r.output;
    // An unchanged size and no payload show that the refusal came before anything was written.
    EXPECT_EQ(fs::file_size(copy), size);
    EXPECT_FALSE(keFindExePayload(copy.string()));

    // A link at the target is replaced, not written through.
    std::ofstream(root / "victim") << "victim";
    fs::create_symlink(root / "victim", root / "out" / "linked");
    EXPECT_EQ(kest({"-direxe", "out/linked", "src"}).exitCode, 0);
    EXPECT_FALSE(fs::is_symlink(root / "out" / "linked"));
    EXPECT_TRUE(keFindExePayload((root / "out" / "linked").string()));
    // Still the six letters of "victim": the package took the place of the link and did not go
    // through it to the file behind.
    EXPECT_EQ(fs::file_size(root / "victim"), 6u);
}

TEST_F(KestPackage, ExtractFillsTheFoldersOfAScenePackageOnly)
{
    ASSERT_EQ(kest({"-demoexe", "out/scene", "src/hello.kscn"}).exitCode, 0);
    // The temporary archive is also gone after a successful build.
    EXPECT_FALSE(fs::exists(root / "out" / "scene.dat.tmp"));
    const fs::path dir = alone(root / "out" / "scene", "scene");
    auto r = run(dir, {"./demo", "-extract"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Extract File 'ExeExtract/Images/crate.png'"), std::string::npos)
        << r.output;
    // The full list shows that files are sorted by kind into Images, Objects and Scenes, and that
    // nothing else is written beside the program.
    EXPECT_EQ(listing(dir), (std::vector<std::string>{
                                "ExeExtract", "ExeExtract/Images", "ExeExtract/Images/bumps.png",
                                "ExeExtract/Images/checker.png", "ExeExtract/Images/crate.png",
                                "ExeExtract/Objects", "ExeExtract/Objects/crate.lwo",
                                "ExeExtract/Scenes", "ExeExtract/Scenes/hello.lws", "demo"}));
    // Extracted files match their sources byte for byte, so the scrambling and packing have been
    // fully undone.
    EXPECT_EQ(keTestReadBytes(dir / "ExeExtract/Images/crate.png"),
              keTestReadBytes(root / "src" / "crate.png"));

    // A demo package holds no scene folders to fill, so -extract must fail and leave the folder as
    // it was.
    ASSERT_EQ(kest({"-demoexe", "out/demo", "intro.demo.ini"}).exitCode, 0);
    const fs::path demoDir = alone(root / "out" / "demo", "demo");
    r = run(demoDir, {"./demo", "-extract"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(listing(demoDir), std::vector<std::string>{"demo"});
}

TEST_F(KestPackage, HostilePayloadsAreRefusedAndWriteNothing)
{
    ASSERT_EQ(kest({"-demoexe", "out/good", "src/hello.kscn"}).exitCode, 0);
    const auto good = keTestReadBytes(root / "out" / "good");
    // Both escaping archives aim at this path: ../escaped leads here from a run folder directly
    // under root, and the absolute row names it outright. One check after each run covers both.
    const fs::path escape = root / "escaped";
    const std::string sceneText = "scene";

    struct Case
    {
        std::string name;
        fs::path exe;
        const char* message;
    };
    // Works on a copy of a good package, so each row carries exactly one kind of damage.
    auto damaged = [&](const std::string& name, auto damage)
    {
        auto bytes = good;
        damage(bytes);
        keTestWriteBytes(root / "out" / name, bytes);
        // A file written as plain bytes is not executable, and without this the run would fail for
        // the wrong reason.
        fs::permissions(root / "out" / name, fs::perms::owner_all);
        return root / "out" / name;
    };
    // The first three rows break the payload or its trailer, so loading stops before the archive
    // is opened. The length row sets the seventh byte of the length, which claims 2^48 bytes or
    // more. The other rows have a sound trailer around a bad archive, and the two escaping ones
    // also carry the files of an ordinary scene, leaving the one bad name as the reason to refuse.
    const Case cases[] = {
        {"flipped", damaged("flipped", [](auto& b) { b[b.size() - 100] ^= 0x20; }),
         "Failed to load resources from executable"},
        {"truncated", damaged("truncated", [](auto& b) { b.resize(b.size() - 7); }),
         "Failed to load resources from executable"},
        {"length",
         damaged("length", [](auto& b) { b[b.size() - KE_PAYLOAD_TRAILER_SIZE + 14] = 1; }),
         "Failed to load resources from executable"},
        {"climbing",
         packedWith(keTestZipBytes(root, {{"kest.kscn", sceneText},
                                          {"scene_backup/a.lws", "x"},
                                          {"../escaped", "x"}}),
                    "climbing"),
         "leaves the archive's root"},
        {"absolute",
         packedWith(keTestZipBytes(root, {{"kest.kscn", sceneText},
                                          {"scene_backup/a.lws", "x"},
                                          {escape.string(), "x"}}),
                    "absolute"),
         "leaves the archive's root"},
        {"bomb", packedWith(keTestZipBomb(root, 5, uint64_t{1} << 30), "bomb"),
         "more than the limit"},
    };
    // Each package is both played and extracted, since the two ways of starting read the packed
    // data for different purposes.
    for (const Case& c : cases)
    {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"./demo"}, std::vector<std::string>{"./demo", "-extract"}})
        {
            // Made anew for each run, so the listing below shows what this run alone has written.
            const fs::path dir = alone(c.exe, c.name);
            const auto r = run(dir, args);
            EXPECT_NE(r.exitCode, 0) << c.name << " " << args.size() << "\n" << r.output;
            // -1 would also be non-zero, so it is ruled out separately: refusing means exiting in
            // an orderly way.
            EXPECT_NE(r.exitCode, -1) << c.name << ": a crash or a signal";
            const bool extracting = args.size() == 2;
            // Extraction reports an escaping name under a more general message than playback does.
            // The texts for the damaged trailers and the oversized archive are the same both ways.
            const char* expected =
                extracting && c.message == std::string("leaves the archive's root")
                    ? "Failed to open archive"
                    : c.message;
            EXPECT_NE(r.output.find(expected), std::string::npos) << c.name << "\n" << r.output;
            EXPECT_EQ(listing(dir), std::vector<std::string>{"demo"}) << c.name;
            EXPECT_FALSE(fs::exists(escape)) << c.name;
        }
    }
}

TEST_F(KestPackage, SiblingArchiveIsUsedOnlyWhenItIsTheUsersOwn)
{
    const fs::path dir = root / "sibling";
    fs::create_directories(dir);
    // The player looks for an archive with its own name, so player goes with player.dat.
    fs::copy_file(KEST_PROGRAM, dir / "player");
    // The null driver draws nothing, so this needs no display.
    std::ofstream(dir / "kest-setup.ini") << "[Setup]\ndriver = null\n";
    ASSERT_TRUE(keTestWriteZip(dir / "player.dat", {{"main.lua", "print('packed script')\n"}}));
    // The mode is set outright, so that the umask cannot make the archive writable by others
    // before the test does.
    fs::permissions(dir / "player.dat",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read,
                    fs::perm_options::replace);

    // Trusted: the packed script is what runs, whatever the command line says.
    auto r = run(dir, {"./player", "other.lws.ini"});
    EXPECT_EQ(r.output.find("Ignoring"), std::string::npos) << r.output;
    // The argument must not turn up in the output at all, not even in a complaint that the file is
    // missing.
    EXPECT_EQ(r.output.find("other.lws.ini"), std::string::npos) << r.output;
    // Either the script's own output or a message about the script host shows that main.lua from
    // the archive was picked.
    EXPECT_TRUE(r.output.find("packed script") != std::string::npos ||
                r.output.find("script host") != std::string::npos)
        << r.output;

    // Planted: writable by others, so it is not even looked into.
    fs::permissions(dir / "player.dat", fs::perms::others_write, fs::perm_options::add);
    // No file is named this time. With the archive ignored the player has nothing left to play, so
    // "no file given" proves that it was really left out and not just warned about.
    r = run(dir, {"./player", "-paused"});
    EXPECT_NE(r.output.find("Ignoring"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("can be written by other users"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("no file given"), std::string::npos) << r.output;
}

} // namespace
