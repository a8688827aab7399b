/*
 * Decides whether an executable carries packed data, plays that data, or extracts the artist's
 * sources from it. A payload inside the executable takes precedence: detection and playback turn
 * to the sibling archive only when the probe finds no payload at all, and extraction does not use
 * the sibling. Playback checks the whole archive in memory, mounts it, sets up the engine and runs
 * the first demo, scene or script it finds. Extraction requires a scene package and sorts its
 * entries into three folders.
 */
#include "package/KePacked.h"

#include "app/KeSetup.h"
#include "app/KeViewer.h"
#include "app/KeWindow.h"
#include "core/KeLog.h"
#include "demo/KeDemoPlayer.h"
#include "pack/KeFileSystem.h"
#include "pack/KeScramble.h"
#include "platform/KeExePayload.h"
#include "platform/KeSafeFiles.h"
#include "script/KeScriptHost.h"

#include <algorithm>
#include <cctype>

namespace
{

constexpr const char* kDemoName = "kest.demo.ini";
constexpr const char* kSceneName = "kest.kscn";
constexpr const char* kScriptName = "main.lua";
// The trailing slash makes this match a directory, so a file called scene_backup.txt does not
// count.
constexpr const char* kSceneBackup = "scene_backup/";
constexpr const char* kExtractFolder = "ExeExtract";

// An archive is mounted from memory; nothing larger than this is read in.
constexpr uint64_t kMaxArchiveBytes = uint64_t{2} << 30;

std::string lowerCase(std::string text)
{
    // std::tolower is undefined for negative values other than EOF, and char may be signed, so the
    // bytes go through unsigned char first.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The packed archive, from the executable or the trusted sibling, checked.
std::optional<std::vector<uint8_t>> loadArchive(const std::string& exePath)
{
    const KePayloadProbe probe = keProbeExePayload(exePath);
    std::optional<std::vector<uint8_t>> bytes;
    std::string error;
    // Only Absent leads to the sibling. A damaged payload still takes this branch, so an archive
    // lying beside the program cannot stand in for it.
    if (probe.state != EKePayloadState::Absent)
    {
        bytes = keLoadPackedResource(exePath);
        if (!bytes)
            return std::nullopt;
    }
    else
    {
        const std::string sibling = keSiblingArchivePath(exePath);
        bytes = keReadOwnFile(sibling, kMaxArchiveBytes, error);
        if (!bytes)
        {
            keLogError("Failed to open archive %s: %s", sibling.c_str(), error.c_str());
            return std::nullopt;
        }
    }
    // Both sources pass this check before mounting; a matching checksum says nothing about how far
    // the entries unpack.
    if (!keCheckZipArchive(*bytes, kePackedLimits(), error))
    {
        keLogError("Refusing the packed data: %s", error.c_str());
        return std::nullopt;
    }
    return bytes;
}

// Expects the archive to be mounted already. The first name found wins, so a package with both
// kest.demo.ini and main.lua plays the demo. A capture name has an effect only for a demo, and a
// rate of exactly 0.0 selects the default rate.
int playMounted(const char* captureName, double captureFps)
{
    if (keFileExist(kDemoName))
    {
        if (captureName)
            return keRunDemoCapture(kDemoName, captureName,
                                    captureFps == 0.0 ? KE_DEFAULT_CAPTURE_FPS : captureFps);
        return keRunDemo(kDemoName, -1);
    }
    if (keFileExist(kSceneName))
    {
        SKeRunOptions options;
        options.flags = 0;
        return keViewScene(kSceneName, options);
    }
    if (keFileExist(kScriptName))
        return keRunScript(kScriptName);
    keLogError("The packed data holds neither %s, %s nor %s", kDemoName, kSceneName, kScriptName);
    return -1;
}

enum class Destination
{
    Skip,
    Images,
    Objects,
    Scenes,
};

// Sorts an entry by directory and extension, ignoring the case of the extension. At the root,
// "logo.PNG" goes to Images while "ship.obj" is skipped; deeper, "scene_backup/ship/Hull.LWO" goes
// to Objects, and entries outside scene_backup/ are skipped. So is a base name without a dot.
Destination destinationOf(const std::string& name)
{
    const size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot == std::string::npos)
        return Destination::Skip;
    const std::string extension = lowerCase(base.substr(dot));
    if (slash == std::string::npos)
    {
        // Meshes and the scene itself are not the artist's sources.
        for (const char* kept : {".x", ".kscn", ".kest", ".obj", ".mtl"})
            if (extension == kept)
                return Destination::Skip;
        return Destination::Images;
    }
    if (name.find(kSceneBackup) == std::string::npos)
        return Destination::Skip;
    if (extension == ".lwo")
        return Destination::Objects;
    if (extension == ".lws")
        return Destination::Scenes;
    return Destination::Skip;
}

// The names are matched anywhere in an entry's path, so a package whose files sit under a common
// top directory also qualifies. One demo file rules the package out, even with a scene and its
// backup present.
bool isScenePackage(const KeZipReader& archive)
{
    bool backup = false;
    bool scene = false;
    bool demo = false;
    for (const SKeZipEntry& entry : archive.entries())
    {
        if (entry.isDirectory)
            continue;
        backup = backup || entry.name.find(kSceneBackup) != std::string::npos;
        scene = scene || entry.name.find(kSceneName) != std::string::npos;
        demo = demo || entry.name.find(kDemoName) != std::string::npos;
    }
    return backup && scene && !demo;
}

} // namespace

std::string keSiblingArchivePath(const std::string& exePath)
{
    // A dot counts only after the last slash: "/opt/demo.v2/kest" becomes "/opt/demo.v2/kest.dat",
    // not "/opt/demo.dat".
    const size_t slash = exePath.rfind('/');
    const size_t dot = exePath.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? exePath.substr(0, dot) : exePath) + ".dat";
}

const SKeZipLimits& kePackedLimits()
{
    static const SKeZipLimits kLimits;
    return kLimits;
}

bool keIsPacked(const std::string& exePath)
{
    const KePayloadProbe probe = keProbeExePayload(exePath);
    if (probe.state == EKePayloadState::Damaged)
        return true;
    // A payload of another kind ends the search here: the answer is no, even if a .dat file sits
    // beside the program.
    if (probe.state == EKePayloadState::Present)
        return probe.location.kind == KE_PAYLOAD_DATA;
    const std::string sibling = keSiblingArchivePath(exePath);
    if (!keFileIsPresent(sibling))
        return false;
    std::string error;
    if (!keCheckOwnFile(sibling, error))
    {
        // Someone else's file beside the program must not decide what it runs.
        keLog(KE_LOG_WARN, "Ignoring %s", error.c_str());
        return false;
    }
    return true;
}

std::optional<std::vector<uint8_t>> keLoadPackedResource(const std::string& exePath)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!keReadExePayload(exePath, bytes, &error))
    {
        keLogError("Failed to load resources from executable");
        keLog(KE_LOG_INFO, "%s", error.c_str());
        return std::nullopt;
    }
    if (const auto location = keFindExePayload(exePath);
        !location || location->kind != KE_PAYLOAD_DATA)
    {
        keLogError("Failed to load resources from executable");
        keLog(KE_LOG_INFO, "%s carries the engine's folders, not a demo", exePath.c_str());
        return std::nullopt;
    }
    // The archive is stored scrambled; this turns it back in place, so it must run exactly once
    // per load.
    keScramble(bytes.data(), bytes.size());
    return bytes;
}

int kePlayPacked(const std::string& exePath, const char* captureName, double captureFps)
{
    auto archive = loadArchive(exePath);
    if (!archive)
        return -1;
    // Mounted when the device comes up; the file layer keeps the bytes.
    if (keMountArchiveBytes(std::move(*archive)) != 0)
    {
        keLogError("keSetupFilesystem: Failed to create file from memory");
        return -1;
    }
    if (keSetupFromFile("kest-setup.ini", "/", nullptr, true) != 0)
        return -1;
    keShowAndRestoreWindow();
    // The result is kept until keTerm has run, so the engine is shut down after a failed run too;
    // a non-zero result becomes -1.
    const int result = playMounted(captureName, captureFps);
    keTerm();
    return result == 0 ? 0 : -1;
}

int keExtract(const std::string& exePath)
{
    if (keProbeExePayload(exePath).state == EKePayloadState::Absent)
    {
        keLogError("Failed to open archive");
        keLog(KE_LOG_INFO, "only data packed into the executable can be extracted");
        return -1;
    }
    const auto bytes = keLoadPackedResource(exePath);
    if (!bytes)
        return -1;
    std::string error;
    auto archive = KeZipReader::open(*bytes, kePackedLimits(), error);
    if (!archive)
    {
        keLogError("Failed to open archive");
        keLog(KE_LOG_INFO, "%s", error.c_str());
        return -1;
    }
    if (!isScenePackage(*archive))
        return -1;

    auto root = KeSafeDir::openInCurrent(kExtractFolder, error);
    if (!root)
    {
        keLogError("Failed to create directory %s", kExtractFolder);
        keLog(KE_LOG_INFO, "%s", error.c_str());
        return -1;
    }
    // The order Images, Objects, Scenes must match the indices 0, 1, 2 chosen in the loop below.
    // All three are opened before the first entry is written.
    std::optional<KeSafeDir> folders[3];
    const char* names[3] = {"Images", "Objects", "Scenes"};
    for (int i = 0; i < 3; ++i)
    {
        folders[i] = root->openChild(names[i], error);
        if (!folders[i])
        {
            const std::string path = std::string(kExtractFolder) + "/" + names[i];
            keLogError("Failed to create directory %s", path.c_str());
            keLog(KE_LOG_INFO, "%s", error.c_str());
            return -1;
        }
    }

    for (size_t i = 0; i < archive->entries().size(); ++i)
    {
        const SKeZipEntry& entry = archive->entries()[i];
        const Destination destination =
            entry.isDirectory ? Destination::Skip : destinationOf(entry.name);
        if (destination == Destination::Skip)
            continue;
        const int folder = destination == Destination::Images    ? 0
                           : destination == Destination::Objects ? 1
                                                                 : 2;
        // Only the base name reaches the output, so directories inside the archive do not shape
        // the target path: "scene_backup/ship/Hull.lwo" is written as
        // "ExeExtract/Objects/Hull.lwo".
        const size_t slash = entry.name.rfind('/');
        const std::string base =
            slash == std::string::npos ? entry.name : entry.name.substr(slash + 1);
        const std::string shown = std::string(kExtractFolder) + "/" + names[folder] + "/" + base;
        kePrint("Extract File '%s'", shown.c_str());
        // An entry is unpacked in full before its file is written. A failure stops the run, and
        // files written earlier stay.
        const auto content = archive->read(i, error);
        if (!content)
        {
            keLogError("Failed to extract file %s", entry.name.c_str());
            keLog(KE_LOG_INFO, "%s", error.c_str());
            return -1;
        }
        if (!folders[folder]->writeFile(base, *content, error))
        {
            keLogError("Failed to write file %s", shown.c_str());
            keLog(KE_LOG_INFO, "%s", error.c_str());
            return -1;
        }
    }
    return 0;
}
