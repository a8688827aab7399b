// What goes into an archive and under which names: demos, scene packages,
// folders and directory lists built from files on disk, read back with the
// checked reader the player uses.
#include "package/KeArchiveBuilder.h"

#include "core/KeLog.h"
#include "demo/KeDemo.h"
#include "pack/KeZipReader.h"
#include "package/KeDemoFiles.h"
#include "tests/KeLogCapture.h"
#include "tests/pack/KeTestZip.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Each test works inside its own temporary directory, writes input files with write() and checks
// what build() reads back from the finished archive. Comparing the complete list of names shows
// files wrongly packed as well as files missing.
class ArchiveBuilder : public testing::Test
{
protected:
    void SetUp() override
    {
        root = keTestTempDir("kest-archive");
        // The working directory belongs to the whole process, so it is saved here and restored
        // afterwards. Some tests rely on it with relative names such as "list.txt".
        previous = fs::current_path();
        fs::current_path(root);
        setenv("KEST_NO_MESSAGE_BOXES", "1", 1);
    }
    void TearDown() override
    {
        // Leave the directory before deleting it, or the next test would start in one that no
        // longer exists.
        fs::current_path(previous);
        fs::remove_all(root);
    }

    void write(const fs::path& relative, const std::string& content)
    {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << content;
    }

    // Builds an archive with `fill` and lists its entries, sorted.
    std::vector<std::string> build(const std::function<int(KeArchive&)>& fill, int expect = 0)
    {
        const fs::path path = root / "out.dat";
        // A test may call build() several times, and a file left by the previous call must not be
        // taken for the new result.
        fs::remove(path);
        auto archive = KeArchive::create(path.string());
        EXPECT_TRUE(archive);
        if (!archive)
            return {};
        EXPECT_EQ(fill(*archive), expect);
        // When fill is meant to fail, the archive is never finished, so there is nothing to read
        // back and the list stays empty.
        if (expect != 0)
            return {};
        EXPECT_TRUE(archive->finish());
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::string error;
        // Opened with the default limits, so an archive that the reader refuses fails the test
        // even when writing it succeeded.
        auto reader = KeZipReader::open(bytes, SKeZipLimits{}, error);
        EXPECT_TRUE(reader) << error;
        if (!reader)
            return {};
        std::vector<std::string> names;
        for (const auto& entry : reader->entries())
            names.push_back(entry.name);
        // Sorting makes the result independent of the order of adding. It goes by byte value, so
        // "Scene/" comes before "kest.demo.ini", which comes before "scene/".
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root;
    fs::path previous;
    std::vector<uint8_t> bytes;
};

using Names = std::vector<std::string>;

TEST_F(ArchiveBuilder, DemoTakesItsScenesShadersMusicAndLoadingScreenOnce)
{
    write("intro.demo.ini", "[setup]\nshadersdirectory = fx\n"
                            "[credits]\ndirectory = unused\n"
                            "[Part1]\ndirectory = scenes\nfilename = a.lws.ini\ntime = 0\n"
                            "extra.3.directory = overlay\nextra.3.filename = o.lws.ini\n"
                            "[intro_part2]\ndirectory = ./scenes/\nfilename = b.lws.ini\n");
    write("scenes/a.lws.ini", "text scene a part names");
    write("scenes/c.lws.ini", "text twin no part names, not packed");
    write("scenes/a.lws.ini.bin", "binary");
    write("scenes/ship.x", "mesh");
    write("scenes/crate.png", "image");
    write("scenes/notes.txt", "not a scene file");
    write("scenes/deeper/hidden.png", "sub-folders are not entered");
    write("overlay/o.lws.ini.bin", "overlay");
    write("unused/never.png", "a section without part");
    write("fx/glow.hlsl", "shader");
    write("fx/glow.dae", "not among the demo shader patterns");
    write("song.mp3", "music beside the demo");
    write("loading.png", "loading picture");
    // The INI names "scenes" and "./scenes/", which are one folder and must be packed once.
    // "Part1" and "intro_part2" both count as parts, while "credits" does not, so its folder is
    // left out.
    const Names names = build([&](KeArchive& a)
                              { return keArchiveAddDemo(a, (root / "intro.demo.ini").string()); });
    // The demo's INI is stored under the fixed name "kest.demo.ini" whatever its name on disk. The
    // music and the loading picture lie beside it and go to the archive's top level.
    EXPECT_EQ(names,
              (Names{"fx/glow.hlsl", "kest.demo.ini", "loading.png", "overlay/o.lws.ini.bin",
                     "scenes/a.lws.ini", "scenes/a.lws.ini.bin", "scenes/crate.png",
                     "scenes/ship.x", "song.mp3"}));
}

TEST_F(ArchiveBuilder, DemoFailuresNameTheirCause)
{
    KeLogCapture log;
    build([&](KeArchive& a) { return keArchiveAddDemo(a, (root / "none.demo.ini").string()); }, -1);
    EXPECT_TRUE(log.contains("Failed to load ini file")) << log.text();

    // An INI that loads but has no part section is an error of its own, not an empty archive.
    write("noparts.demo.ini", "[setup]\nmusicdirectory = m\n");
    build([&](KeArchive& a) { return keArchiveAddDemo(a, (root / "noparts.demo.ini").string()); },
          -1);

    // 64 parts of 16 folders each: the 256th distinct folder is refused.
    std::string many;
    // 17 parts, each with its own folder and 15 extras, name 17 * 16 = 272 different folders,
    // which is past the limit. All names differ, so merging duplicates cannot bring the count
    // down.
    for (int p = 0; p < 17; ++p)
    {
        many += "[part" + std::to_string(p) + "]\ndirectory = d" + std::to_string(p) + "\n";
        for (int e = 0; e < 15; ++e)
            many += "extra." + std::to_string(e) + ".directory = d" + std::to_string(p) + "_" +
                    std::to_string(e) + "\nextra." + std::to_string(e) + ".filename = x\n";
    }
    write("many.demo.ini", many);
    build([&](KeArchive& a) { return keArchiveAddDemo(a, (root / "many.demo.ini").string()); }, -1);
    EXPECT_TRUE(log.contains("Reached max directories")) << log.text();
}

TEST_F(ArchiveBuilder, FoldersDifferingInCaseAreTwoFoldersOnThisFileSystem)
{
    // The merging of repeated folders has to compare names exactly; ignoring case would drop one
    // of the two. The test needs a file system that tells them apart.
    write("d.demo.ini", "[part1]\ndirectory = Scene\n[part2]\ndirectory = scene\n");
    write("Scene/a.x", "1");
    write("scene/b.x", "2");
    const Names names =
        build([&](KeArchive& a) { return keArchiveAddDemo(a, (root / "d.demo.ini").string()); });
    EXPECT_EQ(names, (Names{"Scene/a.x", "kest.demo.ini", "scene/b.x"}));
}

TEST_F(ArchiveBuilder, DemoCollectorReadsPartsAndExtrasInFileOrder)
{
    std::string text = "[setup]\nmusicdirectory = music\n[part_b]\ndirectory = b\n";
    // Writes more extras than a part may have, so the surplus has to be dropped without failing
    // the whole file.
    for (int e = 0; e < 20; ++e)
        text += "extra." + std::to_string(e) + ".directory = x" + std::to_string(e) + "\nextra." +
                std::to_string(e) + ".filename = f\n";
    // The repeated file name for extra 3 adds no second folder, and the extra of a_part has no
    // file name and is left out. That part therefore adds just "a".
    text += "extra.3.filename = only a file\n[a_part]\ndirectory = a\n"
            "extra.0.directory = no file\n";
    write("c.demo.ini", text);
    const auto files = keCollectDemoFiles((root / "c.demo.ini").string());
    ASSERT_TRUE(files);
    EXPECT_EQ(files->musicDirectory, "music");
    // One folder of part_b, its full number of extras, and one folder of a_part.
    ASSERT_EQ(files->sceneFolders.size(), 1u + KE_DEMO_MAX_EXTRAS + 1u);
    EXPECT_EQ(files->sceneFolders.front(), "b");
    // Index 0 is "b", so x0 stands at 1 and x14 at 15.
    EXPECT_EQ(files->sceneFolders[15], "x14") << "a sixteenth extra is ignored";
    // part_b comes first in the file and last in the alphabet, so this order shows that sections
    // are not sorted.
    EXPECT_EQ(files->sceneFolders.back(), "a");
}

TEST_F(ArchiveBuilder, ScenePackageTakesTopLevelFilesTheSceneAndItsBackup)
{
    write("s/hello.kscn", "scene");
    write("s/hello.lws.ini", "text twin");
    write("s/cube.obj", "mesh");
    write("s/cube.mtl", "materials");
    write("s/crate.png", "image");
    write("s/anim.kmdd", "cache");
    write("s/scene_backup/crate.lwo", "lwo");
    write("s/scene_backup/hello.lws", "lws");
    write("s/scene_backup/readme.txt", "not a backup pattern");
    const Names names =
        build([&](KeArchive& a)
              { return keArchiveAddScenePackage(a, (root / "s/hello.kscn").string()); });
    // The scene is renamed to "kest.kscn", and names are relative to its folder, so the "s/"
    // disappears. The text twin is left out, and from scene_backup only the files matching its
    // patterns are taken.
    EXPECT_EQ(names, (Names{"anim.kmdd", "crate.png", "cube.mtl", "cube.obj", "kest.kscn",
                            "scene_backup/crate.lwo", "scene_backup/hello.lws"}));
}

TEST_F(ArchiveBuilder, FolderAndDirectoryListAndEngineFolders)
{
    write("dir/a.txt", "a");
    write("dir/b.bin", "b");
    write("dir/sub/c.txt", "not entered");
    // Names are relative to the folder given, without "dir/" in front, and the sub-folder is
    // skipped.
    EXPECT_EQ(build([&](KeArchive& a) { return keArchiveAddFolder(a, (root / "dir").string()); }),
              (Names{"a.txt", "b.bin"}));

    // The lines mix leading spaces, CRLF, backslashes and an empty line. "b*" has no folder and is
    // matched in the working directory, where only bee.dat fits.
    write("list.txt", "  dir/*.txt\r\ndir\\sub\\*.txt\n\nb*\n");
    write("bee.dat", "x");
    // Unlike a folder archive, a list keeps the folder part of each line in the entry names, with
    // forward slashes.
    EXPECT_EQ(build([&](KeArchive& a) { return keArchiveAddDirList(a, "list.txt"); }),
              (Names{"bee.dat", "dir/a.txt", "dir/sub/c.txt"}));

    write("engine/shaders/Lpp.hlsl", "s");
    write("engine/shaders/notes.txt", "no");
    write("engine/shadersHV/include/hv.h", "h");
    write("engine/textures/loading.png", "t");
    write("engine/shadersCache/a.pso", "p");
    write("engine/shadersCache/a.pso.inf", "i");
    const std::string engine = (root / "engine").string();
    // The last argument decides whether shadersCache is packed. Without it the two cache files
    // drop out and 5 - 2 = 3 entries remain. notes.txt is in neither result.
    EXPECT_EQ(build([&](KeArchive& a) { return keArchiveAddEngine(a, engine, true); }),
              (Names{"shaders/Lpp.hlsl", "shadersCache/a.pso", "shadersCache/a.pso.inf",
                     "shadersHV/include/hv.h", "textures/loading.png"}));
    EXPECT_EQ(build([&](KeArchive& a) { return keArchiveAddEngine(a, engine, false); }).size(), 3u);
}

TEST_F(ArchiveBuilder, DirectoryListLinesAreParsedOrRefusedByNumber)
{
    std::vector<std::pair<std::string, std::string>> lines;
    std::string error;
    // Lines may end in CRLF, in a lone CR or with the text itself, and empty ones are skipped.
    // Each is split at its last slash into folder and pattern, so "*.png" gets an empty folder.
    ASSERT_TRUE(keParseDirList("a/b/*.x\r\n\r\n   *.png\rc\\d\\e.f", lines, error));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a/b", "*.x"}, {"", "*.png"}, {"c/d", "e.f"}};
    EXPECT_EQ(lines, expected);

    const std::string longLine(256, 'x');
    lines.clear();
    EXPECT_FALSE(keParseDirList("ok/*.x\n" + longLine + "\n", lines, error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    lines.clear();
    EXPECT_TRUE(keParseDirList(std::string(255, 'y'), lines, error));
}

TEST_F(ArchiveBuilder, FilesAndEntryNames)
{
    KeLogCapture log;
    build([&](KeArchive& a) { return keArchiveAddFile(a, "x", root.string(), "missing.bin"); }, -1);
    EXPECT_TRUE(log.contains("Failed to read file path=")) << log.text();

    // The entry name is what remains of the path below the base; a closing slash or a "./" makes
    // no difference. A path outside the base, or the base itself, gives an empty name, which means
    // it cannot be packed.
    EXPECT_EQ(keArchiveEntryName("/a/b", "/a/b/objects/ship.x"), "objects/ship.x");
    EXPECT_EQ(keArchiveEntryName("/a/b/", "/a/b/./ship.x"), "ship.x");
    EXPECT_EQ(keArchiveEntryName("/a/b", "/a/c/ship.x"), "");
    EXPECT_EQ(keArchiveEntryName("/a/b", "/a/b"), "");

    // A folder outside the demo's cannot become an entry name.
    write("demo/d.demo.ini", "[part1]\ndirectory = ../outside\n");
    // The file really exists outside the demo's folder, so the build fails because of its name and
    // not because nothing was found.
    write("outside/a.x", "1");
    build([&](KeArchive& a) { return keArchiveAddDemo(a, (root / "demo/d.demo.ini").string()); },
          -1);
    EXPECT_TRUE(log.contains("Failed to get relative path")) << log.text();
}

} // namespace
