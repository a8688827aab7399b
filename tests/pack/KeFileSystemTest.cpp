/*
 * Checks that reads, INI files and KF documents give the same results from loose files, from a
 * mounted zip archive and from an archive appended to an executable. The order of calls is the
 * main subject: a mount request made before any device exists is only remembered, and takes effect
 * once a device's file system is attached and keSetFilesystem(KE_FS_CONNECT) is called. The
 * fixture gives each test its own directory and collects printed lines, since many failures are
 * told apart by their message. The layer's state is global, so the teardown has to detach it
 * before the device goes.
 */
#include "pack/KeFileSystem.h"

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "core/KeLog.h"
#include "kf/KfDocument.h"
#include "kf/KfLoad.h"
#include "kf/KfStream.h"
#include "pack/KeIniFile.h"
#include "platform/KeExePayload.h"
#include "tests/pack/KeTestZip.h"
#include "tests/support/KeTestEngine.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

std::string text(const std::optional<std::vector<uint8_t>>& bytes)
{
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

// The unnamed stream closes at the end of its statement, so the content is on disk before the
// caller reads it back.
void writeFile(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Built once and shared by the tests, whose expected strings repeat these contents; a change here
// has to be followed there. The last entry is KF text, read by the KF loader tests for its value
// of 25.
const KeZipEntries& archiveContent()
{
    static const KeZipEntries entries = {
        {"kest-setup.ini", "[Setup]\ndisplay = 800 600 32\nwindowed = yes\n"},
        {"scene/intro.lws.ini", "scene from the archive"},
        {"shaders/Harmonics.hlsl", "float4 harmonics;"},
        {"scene/info.lws.ini", "{ Scene\n  { SceneInfo\n    framesPerSecond FP 25\n  }\n}\n"},
    };
    return entries;
}

// Tests choose for themselves when a device appears, through connectDevice() and dropDevice(),
// because much of the behaviour depends on whether the request or the device comes first.
class FileLayer : public ::testing::Test
{
protected:
    // Its file layer starts plain and goes with the test.
    KeTestEngine engine;
    void SetUp() override
    {
        dir = keTestTempDir("kest-fs");
        // The sink holds this fixture's address, so it has to be removed before the fixture is
        // destroyed. Each line gets a line break, which some checks search for.
        keSetPrintSink([this](std::string_view line) { printed += std::string(line) + "\n"; });
    }
    // The order counts: the sink goes first, then the layer lets go of the device's file system,
    // and only then is the device released. Detaching after the release would leave the layer with
    // a dangling pointer in between.
    void TearDown() override
    {
        keSetPrintSink({});
        keFilesystemDetach();
        device.reset();
        fs::remove_all(dir);
    }

    // A headless device whose file system the layer uses, as the bootstrap does.
    void connectDevice()
    {
        irr::SIrrlichtCreationParameters params;
        params.DriverType = irr::video::EDT_NULL;
        params.LoggingLevel = irr::ELL_NONE;
        // createDeviceEx returns a reference that the caller owns; adopt takes it over without
        // adding another, so reset() drops it.
        device = KeIrrPtr<irr::IrrlichtDevice>::adopt(irr::createDeviceEx(params));
        // In a helper this assertion only leaves the helper; the calling test would go on and fail
        // at its next check.
        ASSERT_TRUE(device);
        // This only hands over the file system. Archives are mounted by the keSetFilesystem call
        // that the tests make afterwards.
        keFilesystemAttach(device->getFileSystem());
    }
    void dropDevice()
    {
        keFilesystemDetach();
        device.reset();
    }

    fs::path dir;
    // Grows over the whole test, so a search finds a message from any earlier step unless the test
    // clears it.
    std::string printed;
    KeIrrPtr<irr::IrrlichtDevice> device;
};

TEST(PathOperations, SplitNamesAndFolders)
{
    struct Case
    {
        std::string path;
        std::string withExtension, withoutExtension, folder;
    };
    // Only the last dot starts the extension, so "b.c.d" keeps "b.c". Both slashes and a drive
    // colon end the folder part, and the folder keeps its separator, so folder plus file name
    // gives the path back.
    const Case cases[] = {
        {"a/b.c.d", "b.c.d", "b.c", "a/"},
        {"file.txt", "file.txt", "file", ""},
        {"C:\\data\\scene.lws", "scene.lws", "scene", "C:\\data\\"},
        {"c:noext", "noext", "noext", "c:"},
        {"dir/", "", "", "dir/"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(kePathFilename(c.path, true), c.withExtension) << c.path;
        EXPECT_EQ(kePathFilename(c.path, false), c.withoutExtension) << c.path;
        EXPECT_EQ(kePathPath(c.path), c.folder) << c.path;
    }
}

TEST_F(FileLayer, EnterDirJoinsWithOneSeparator)
{
    // The slash already present must not be doubled, and after keSetDir("") no leading slash may
    // appear, as that would turn the relative path into an absolute one.
    keSetDir("data/");
    keEnterDir("scene1");
    EXPECT_EQ(keGetDir(), "data/scene1");
    keEnterDir("images");
    EXPECT_EQ(keGetDir(), "data/scene1/images");
    keSetDir("");
    keEnterDir("scene2");
    EXPECT_EQ(keGetDir(), "scene2");
}

TEST_F(FileLayer, KnownLocationSearchTriesEngineFoldersThenBaseDir)
{
    writeFile(dir / "shadersPP" / "Glow.hlsl", "glow");
    writeFile(dir / "NoiseVolume.dds", "noise");
    // The base directory is given with its closing slash, and the expected results are plain joins
    // of base and name.
    const std::string base = dir.string() + "/";
    keSetBaseDir(base.c_str());

    EXPECT_EQ(keFilePathKnownLocation("Glow.hlsl"), base + "shadersPP/Glow.hlsl");
    EXPECT_EQ(keFilePathKnownLocation("NoiseVolume.dds"), base + "NoiseVolume.dds");
    // A name found nowhere comes back unchanged, so the caller's later open fails with the name it
    // asked for.
    EXPECT_EQ(keFilePathKnownLocation("missing.hlsl"), "missing.hlsl");
    // A folder of the searched name is not a file.
    EXPECT_EQ(keFilePathKnownLocation("shadersPP"), "shadersPP");
    EXPECT_EQ(text(keFileReadAll(keFilePathKnownLocation("Glow.hlsl"))), "glow");
}

TEST_F(FileLayer, RequestBeforeDeviceMountsWhenTheDeviceConnects)
{
    ASSERT_EQ(keMountArchiveBytes(keTestZipBytes(dir, archiveContent())), 0);
    EXPECT_NE(printed.find("INFO : setup filesystem stdio"), std::string::npos);
    // The mode already names the archive although nothing is mounted yet. It reflects the request,
    // so it does not prove that archive files can be read.
    EXPECT_EQ(keGetFilesystemMode(), KE_FS_ZIP_MEMORY);
    EXPECT_TRUE(keDataFromArchive());
    // Not mounted yet: the archive's files are not there.
    EXPECT_FALSE(keFileExist("scene/intro.lws.ini"));

    connectDevice();
    // KE_FS_CONNECT carries no data of its own, hence null and 0; it carries out the request
    // stored by keMountArchiveBytes.
    ASSERT_EQ(keSetFilesystem(KE_FS_CONNECT, nullptr, 0), 0);
    EXPECT_NE(printed.find("INFO : setup filesystem irrzip"), std::string::npos);
    EXPECT_EQ(text(keFileReadAll("scene/intro.lws.ini")), "scene from the archive");
    EXPECT_EQ(text(keFileReadAll("/scene/intro.lws.ini")), "scene from the archive");
    EXPECT_EQ(keFilePathKnownLocation("Harmonics.hlsl"), "shaders/Harmonics.hlsl");

    // Relative names now start in "scene" inside the archive: "../shaders/Harmonics.hlsl" resolves
    // to "shaders/Harmonics.hlsl". A path with more ".." than there are folders must find nothing.
    keSetDir("scene");
    EXPECT_EQ(text(keFileReadAll("intro.lws.ini")), "scene from the archive");
    EXPECT_EQ(text(keFileReadAll("../shaders/Harmonics.hlsl")), "float4 harmonics;");
    EXPECT_FALSE(keFileExist("../../../etc/passwd-like"));

    // Loose files stay reachable beside the archive.
    writeFile(dir / "loose.txt", "loose");
    EXPECT_EQ(text(keFileReadAll((dir / "loose.txt").string())), "loose");
}

TEST_F(FileLayer, IniFileLoadsFromTheArchive)
{
    ASSERT_EQ(keMountArchiveBytes(keTestZipBytes(dir, archiveContent())), 0);
    connectDevice();
    ASSERT_EQ(keSetFilesystem(KE_FS_CONNECT, nullptr, 0), 0);
    const auto ini = KeIniFile::load("kest-setup.ini");
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->get("Setup:display"), "800 600 32");
    // Section and key are matched without regard to case; a missing key gives an empty result
    // rather than an empty string.
    EXPECT_EQ(ini->get("setup:WINDOWED"), "yes");
    EXPECT_FALSE(ini->get("Setup:vsync"));
}

TEST_F(FileLayer, EachNewDeviceMountsTheRequestAgain)
{
    ASSERT_EQ(keMountArchiveBytes(keTestZipBytes(dir, archiveContent())), 0);
    // The second round makes no new mount request, so the layer has to keep the archive's bytes
    // after the first device is gone.
    for (int round = 0; round < 2; ++round)
    {
        connectDevice();
        ASSERT_EQ(keSetFilesystem(KE_FS_CONNECT, nullptr, 0), 0);
        EXPECT_TRUE(keFileExist("shaders/Harmonics.hlsl")) << round;
        dropDevice();
        EXPECT_FALSE(keFileExist("shaders/Harmonics.hlsl")) << round;
    }
}

TEST_F(FileLayer, ArchiveFileMount)
{
    // The name deliberately does not end in .zip: the mount must not depend on that extension.
    const auto archive = dir / "data.dat";
    ASSERT_TRUE(keTestWriteZip(archive, archiveContent()));
    connectDevice();
    const std::string path = archive.string();
    // With a device already attached the mount happens inside this call, and no KE_FS_CONNECT
    // follows.
    ASSERT_EQ(keSetFilesystem(KE_FS_ZIP_FILE, path.c_str(), 0), 0);
    EXPECT_EQ(keGetFilesystemMode(), KE_FS_ZIP_FILE);
    EXPECT_EQ(text(keFileReadAll("scene/intro.lws.ini")), "scene from the archive");
}

TEST_F(FileLayer, MountFailuresAreReported)
{
    connectDevice();
    const std::string missing = (dir / "missing.dat").string();
    EXPECT_EQ(keSetFilesystem(KE_FS_ZIP_FILE, missing.c_str(), 0), -1);
    EXPECT_NE(printed.find("ERROR : keSetupFilesystem: Failed addFileArchive '" + missing + "'"),
              std::string::npos);
    // A failed mount falls back to plain mode, so later reads do not look for an archive that was
    // never added.
    EXPECT_EQ(keGetFilesystemMode(), KE_FS_PLAIN);

    EXPECT_EQ(keSetFilesystem(KE_FS_ZIP_MEMORY, nullptr, 0), -1);
    EXPECT_NE(printed.find("ERROR : keSetupFilesystem: Failed to create file from memory"),
              std::string::npos);
}

TEST_F(FileLayer, DeviceWithoutMountReadsPlainFiles)
{
    writeFile(dir / "plain.txt", "plain");
    connectDevice();
    // Connecting without an earlier request is valid: the mode becomes KE_FS_CONNECT, but no data
    // comes from an archive.
    ASSERT_EQ(keSetFilesystem(KE_FS_CONNECT, nullptr, 0), 0);
    EXPECT_NE(printed.find("INFO : setup filesystem irrstd"), std::string::npos);
    EXPECT_EQ(keGetFilesystemMode(), KE_FS_CONNECT);
    EXPECT_FALSE(keDataFromArchive());
    EXPECT_EQ(text(keFileReadAll((dir / "plain.txt").string())), "plain");
    EXPECT_EQ(kePathFull((dir / "plain.txt").string()), (dir / "plain.txt").string());
}

TEST_F(FileLayer, PayloadAppendedToAnExecutableLoadsLikeLooseFiles)
{
    const auto exe = dir / "packed-copy";
    // Linux gives the running program's own file under this path, so the test appends to a real
    // executable without needing a fixture file. The original is not touched.
    fs::copy_file("/proc/self/exe", exe);
    const auto zip = keTestZipBytes(dir, archiveContent());
    std::string error;
    ASSERT_TRUE(keAppendExePayload(exe.string(), zip, &error)) << error;

    std::vector<uint8_t> payload;
    ASSERT_TRUE(keReadExePayload(exe.string(), payload, &error)) << error;
    // The payload is moved in, so the local vector must not be used after this.
    ASSERT_EQ(keMountArchiveBytes(std::move(payload)), 0);
    connectDevice();
    ASSERT_EQ(keSetFilesystem(KE_FS_CONNECT, nullptr, 0), 0);
    EXPECT_EQ(text(keFileReadAll("scene/intro.lws.ini")), "scene from the archive");
    const auto ini = KeIniFile::load("kest-setup.ini");
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->get("Setup:windowed"), "yes");
    // Three readers share the mount: the plain read, the INI loader and the KF loader all have to
    // see the appended archive.
    auto document = kfLoadFile("scene/info.lws.ini");
    ASSERT_TRUE(document);
    EXPECT_FLOAT_EQ(
        kfFloat(kfFind(kfFind(kfFind(document->root, "Scene"), "SceneInfo"), "framesPerSecond")),
        25.f);
    kfFree(std::move(document));
}

TEST_F(FileLayer, StreamSeeksAndReadsPartially)
{
    writeFile(dir / "bytes.bin", "0123456789");
    // The same checks run first on plain stdio and then through the device, so both stream kinds
    // keep the same rules.
    for (bool throughDevice : {false, true})
    {
        if (throughDevice)
        {
            connectDevice();
            ASSERT_EQ(keSetFilesystem(KE_FS_CONNECT, nullptr, 0), 0);
        }
        auto file = keFileOpen((dir / "bytes.bin").string());
        ASSERT_TRUE(file);
        EXPECT_EQ(file->size(), 10);
        // Three before the end of 10 bytes is position 7. The read asks for 8 bytes, gets "789"
        // and reports 3, leaving the position at 10.
        ASSERT_TRUE(file->seek(-3, KeSeekOrigin::End));
        char buffer[8] = {};
        EXPECT_EQ(file->read(buffer, sizeof buffer), 3u);
        EXPECT_EQ(std::string(buffer, 3), "789");
        // From 10 this would reach -10; a seek before the start must be refused.
        EXPECT_FALSE(file->seek(-20, KeSeekOrigin::Current));
    }
}

TEST_F(FileLayer, KfFilesLoadFromTheArchiveThroughTheHooks)
{
    ASSERT_EQ(keMountArchiveBytes(keTestZipBytes(dir, archiveContent())), 0);
    // Before the device the KF reader sees plain files only.
    EXPECT_FALSE(kfLoadFile("scene/info.lws.ini"));
    connectDevice();
    ASSERT_EQ(keSetFilesystem(KE_FS_CONNECT, nullptr, 0), 0);
    auto document = kfLoadFile("scene/info.lws.ini");
    ASSERT_TRUE(document);
    EXPECT_FLOAT_EQ(
        kfFloat(kfFind(kfFind(kfFind(document->root, "Scene"), "SceneInfo"), "framesPerSecond")),
        25.f);
    kfFree(std::move(document));

    auto stream = kfOpen("scene/info.lws.ini", "rb");
    ASSERT_TRUE(stream);
    // 7 is no valid origin. The refused seek leaves the position at the start, as the first line
    // is still read whole below.
    EXPECT_EQ(stream->seek(0, 7), -1);
    EXPECT_NE(printed.find("kfile_irr_fseek: unsupported whence\n"), std::string::npos);
    // Exactly the 7 characters of "{ Scene" and the terminator. The buffer is full before the line
    // break, so that stays in the stream and getChar returns it next.
    char line[8];
    ASSERT_NE(stream->readLine(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "{ Scene");
    EXPECT_EQ(stream->getChar(), '\n');

    dropDevice();
    EXPECT_FALSE(kfOpen("scene/info.lws.ini", "rb"));
}

} // namespace

// Test-only helper: a FIFO nobody writes to. An open that does not check the
// file's kind first blocks on it; the watchdog opens the writing end so a
// failing test ends instead of hanging.
class FifoWatchdog
{
public:
    // Creates the FIFO itself; the fixture's teardown removes it together with the directory.
    explicit FifoWatchdog(const fs::path& path) : path_(path) { ::mkfifo(path.c_str(), 0600); }
    // Runs fn on another thread and gives it five seconds. Returns false if it had to be released,
    // in which case fn has still finished by then.
    template <class Fn> bool finishesInTime(Fn&& fn)
    {
        auto result = std::async(std::launch::async, std::forward<Fn>(fn));
        if (result.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
            return true;
        // With O_NONBLOCK this succeeds when a reader is waiting in open, which wakes that reader,
        // and otherwise fails at once instead of blocking the watchdog too.
        const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        // Has to wait before returning: fn may hold references to the caller's local variables.
        result.wait();
        if (writer >= 0)
            ::close(writer);
        return false;
    }

private:
    fs::path path_;
};

TEST_F(FileLayer, DirectoriesAndFifosAreNoDataFiles)
{
    fs::create_directories(dir / "folder.obj");
    FifoWatchdog fifo(dir / "pipe.ini");
    for (bool throughDevice : {false, true})
    {
        if (throughDevice)
        {
            connectDevice();
            ASSERT_EQ(keSetFilesystem(KE_FS_CONNECT, nullptr, 0), 0);
        }
        // Cleared per pass, so the messages must be printed both with and without a device.
        printed.clear();
        EXPECT_FALSE(keFileReadAll((dir / "folder.obj").string()));
        EXPECT_NE(printed.find("folder.obj' is a directory, not a data file"), std::string::npos)
            << printed;
        // Starts as true, so the check below passes only if the lambda ran and the open returned
        // null.
        bool opened = true;
        EXPECT_TRUE(fifo.finishesInTime(
            [&] { opened = keFileOpen((dir / "pipe.ini").string()) != nullptr; }));
        EXPECT_FALSE(opened);
        EXPECT_NE(printed.find("pipe.ini' is a FIFO or device, not a data file"), std::string::npos)
            << printed;
        EXPECT_FALSE(KeIniFile::load((dir / "pipe.ini").string()));
    }
}
