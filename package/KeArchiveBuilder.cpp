/*
 * Chooses the files for an archive and feeds them to a KeArchive, which puts duplicate and size
 * checks in front of the zip writer. The functions for demos, scenes, folders, lists and the
 * engine narrow down to patterns in one folder or to single files, which are read whole and added.
 * The first file under an entry name wins, so the order of the calls decides which of two
 * same-named files is packed. A folder that does not exist counts as empty, while a file that
 * cannot be read or added stops the work with -1.
 */
#include "package/KeArchiveBuilder.h"

#include "core/KeLog.h"
#include "pack/KeZipReader.h"
#include "package/KeDemoFiles.h"
#include "platform/KeExecutable.h"
#include "platform/KeSafeFiles.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

const std::vector<std::string> KE_IMAGE_PATTERNS = {"*.jpg", "*.png", "*.jpeg", "*.bmp", "*.tga",
                                                    "*.gif", "*.raw", "*.dds",  "*.hdr"};
const std::vector<std::string> KE_SHADER_PATTERNS = {"*.hlsl", "*.vsh", "*.psh", "*.fx", "*.kfx",
                                                     "*.dae",  "*.xml", "*.h",   "*.osl"};
const std::vector<std::string> KE_SHADER_CACHE_PATTERNS = {"*.vso", "*.pso", "*.vso.inf",
                                                           "*.pso.inf"};

namespace
{

// Takes the first list by value, so the shared pattern lists passed in stay unchanged.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The meshes of a scene: DirectX files and, on this engine, Wavefront OBJ
// files with their material libraries, which it loads just as well.
const std::vector<std::string> kMeshPatterns = {"*.x", "*.obj", "*.mtl"};
const std::vector<std::string> kDeformPatterns = {"*.kmorph", "*.kmdd", "*.kpnts"};

// The archive limits the player will accept; nothing larger is packed.
const SKeZipLimits kLimits;

} // namespace

// Built from lists defined above it in this file; initialisation follows that order, so this
// definition must stay below them.
const std::vector<std::string> KE_SCENE_FOLDER_PATTERNS = concat(
    concat(concat(concat(kMeshPatterns, kDeformPatterns), {"*.lws.ini.bin", "*.kest", "*.kscn"}),
           KE_IMAGE_PATTERNS),
    KE_SHADER_PATTERNS);

namespace
{

struct EngineFolder
{
    const char* name;
    const std::vector<std::string>* patterns;
};

// Patterns reach only one folder deep, so the "include" subfolders need their own rows. Each row
// points at a shared list instead of copying it.
const EngineFolder kEngineFolders[] = {
    {"shaders", &KE_SHADER_PATTERNS},      {"shadersPP", &KE_SHADER_PATTERNS},
    {"shadersPP2", &KE_SHADER_PATTERNS},   {"shadersSURF", &KE_SHADER_PATTERNS},
    {"shadersSURF2", &KE_SHADER_PATTERNS}, {"shadersSURF2/include", &KE_SHADER_PATTERNS},
    {"shadersHV", &KE_SHADER_PATTERNS},    {"shadersHV/include", &KE_SHADER_PATTERNS},
    {"textures", &KE_IMAGE_PATTERNS},
};

constexpr size_t kMaxDirListLine = 255;

// Folder names in demo files and lists may be written the Windows way.
std::string slashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Joins and tidies by text alone, without touching the disk: "/demo" and "scenes\..\fx" give
// "/demo/fx". An absolute name replaces baseDir, and an empty name returns baseDir as it was
// given.
std::string combine(const std::string& baseDir, const std::string& name)
{
    if (name.empty())
        return baseDir;
    return (fs::path(baseDir) / fs::path(slashes(name))).lexically_normal().generic_string();
}

std::string withoutTrailingSlash(std::string path)
{
    // Stops at one character, so the root "/" stays itself.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Folders are the same when the file system says so (the same directory,
// however it is spelled); folders that do not exist compare by their text.
bool sameFolder(const std::string& a, const std::string& b)
{
    if (keIsSameFile(a, b))
        return true;
    return withoutTrailingSlash(a) == withoutTrailingSlash(b);
}

std::string humanBytes(uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIu64, bytes);
    return text;
}

void progressLine(double done)
{
    // The carriage return redraws the same line. The text is 16 characters wide from 0% to 100%,
    // so each one covers the last; adding 0.5 rounds, so 0.666 shows as 67%.
    std::printf("\rCompressing %3d%%", static_cast<int>(done * 100.0 + 0.5));
    std::fflush(stdout);
}

} // namespace

std::unique_ptr<KeArchive> KeArchive::create(const std::string& path)
{
    std::string error;
    auto writer = KeZipWriter::create(path, error);
    if (!writer)
    {
        keLogError("Failed to create archive %s: %s", path.c_str(), error.c_str());
        return nullptr;
    }
    return std::unique_ptr<KeArchive>(new KeArchive(std::move(writer)));
}

bool KeArchive::add(const std::string& entryName, std::vector<uint8_t> bytes, std::string& outError)
{
    // A duplicate counts as success and is dropped before the size checks, so it changes neither
    // fileCount nor bytesIn. Overlapping patterns and folders rely on this.
    if (writer_->contains(entryName))
    {
        keLog(KE_LOG_DEBUG, "%s is already in the archive", entryName.c_str());
        return true;
    }
    if (bytes.size() > kLimits.maxEntrySize)
    {
        outError = entryName + " is larger than the " + humanBytes(kLimits.maxEntrySize) +
                   " bytes a packed file may have";
        return false;
    }
    // With 3.5 GiB already held, another 1 GiB is refused, while reaching exactly 4 GiB is
    // allowed. The sum cannot overflow, because both parts are already bounded by the limits.
    if (writer_->bytesIn() + bytes.size() > kLimits.maxTotalSize)
    {
        outError =
            "the archive would hold more than " + humanBytes(kLimits.maxTotalSize) + " bytes";
        return false;
    }
    return writer_->add(entryName, std::move(bytes), outError);
}

bool KeArchive::finish()
{
    const bool terminal = keStdoutIsTerminal();
    std::string error;
    // Without a terminal an empty function is passed, so redirected output gets no carriage
    // returns.
    const bool closed =
        writer_->close(error, terminal ? std::function<void(double)>(progressLine) : nullptr);
    if (terminal)
    {
        // Blanks the progress text on success and failure alike, so the next message starts on a
        // clean line.
        std::printf("\r                \r");
        std::fflush(stdout);
    }
    if (!closed)
    {
        keLogError("Failed to write archive %s: %s", path().c_str(), error.c_str());
        return false;
    }
    std::error_code ec;
    // The error_code form does not throw; if the size cannot be read, the summary shows 0 bytes
    // out and the archive still counts as written.
    const uintmax_t out = fs::file_size(path(), ec);
    kePrint("Archive %s: %zu files, %s bytes in, %s bytes out", path().c_str(), fileCount(),
            humanBytes(bytesIn()).c_str(), humanBytes(ec ? 0 : out).c_str());
    return true;
}

// Works on the text of the paths only. With base "/demo", "/demo/objects/ship.x" gives
// "objects/ship.x", while "/other/a.x" becomes "../other/a.x" and so returns empty. Both paths
// should be absolute or both relative, since a mixed pair has no relative form and also returns
// empty.
std::string keArchiveEntryName(const std::string& baseDir, const std::string& path)
{
    const fs::path base = fs::path(baseDir).lexically_normal();
    const fs::path file = fs::path(path).lexically_normal();
    const std::string name = file.lexically_relative(base).generic_string();
    // Only ".." as a whole step is refused; a file called "..notes" is still below the base.
    if (name.empty() || name == "." || name.starts_with("../") || name == ".." ||
        name.starts_with("/"))
        return {};
    return name.starts_with("./") ? name.substr(2) : name;
}

// The entry name is independent of the path on disk, which lets callers store a file under a fixed
// name. An absolute fileName goes with an empty baseDir. Returns 0 as well when the entry was
// already there.
int keArchiveAddFile(KeArchive& archive, const std::string& entryName, const std::string& baseDir,
                     const std::string& fileName)
{
    if (baseDir.empty() && fileName.empty())
    {
        keLogError("Failed to combine basedir=%s filename=%s\n", baseDir.c_str(), fileName.c_str());
        return -1;
    }
    const std::string path = combine(baseDir, fileName);
    std::string error;
    // The entry limit is passed to the read, so an oversized file is meant to fail here and not
    // after it has been loaded.
    auto bytes = keReadWholeFile(path, kLimits.maxEntrySize, error);
    if (!bytes)
    {
        keLogError("Failed to read file path=%s\n", path.c_str());
        keLog(KE_LOG_INFO, "%s", error.c_str());
        return -1;
    }
    if (!archive.add(entryName, std::move(*bytes), error))
    {
        keLogError("Failed to add file %s to archive %s\n", entryName.c_str(),
                   archive.path().c_str());
        keLog(KE_LOG_INFO, "%s", error.c_str());
        return -1;
    }
    return 0;
}

// Lists the matches in one folder and adds each under its path below baseDir. For base "/demo",
// folder "objects" and match "ship.x", the path "/demo/objects/ship.x" gives the entry
// "objects/ship.x".
int keArchiveAddPattern(KeArchive& archive, const std::string& baseDir, const std::string& folder,
                        const std::string& pattern)
{
    const std::string absoluteBase = keAbsolutePath(baseDir.empty() ? "." : baseDir);
    const std::string dir = combine(absoluteBase, folder);
    if (dir.empty())
    {
        keLogError("Failed to combine basedir=%s directory=%s\n", baseDir.c_str(), folder.c_str());
        return -1;
    }
    const auto names = keListMatchingFiles(dir, pattern);
    if (!names)
        return 0; // a folder that is not there holds no match
    for (const std::string& name : *names)
    {
        const std::string path = dir + "/" + name;
        const std::string entry = keArchiveEntryName(absoluteBase, path);
        // Reached when the folder leads out of the base, as "../shared" does; such a file has no
        // valid entry name, so the whole call fails.
        if (entry.empty())
        {
            keLogError("Failed to get relative path for basedir=%s filename=%s\n",
                       absoluteBase.c_str(), path.c_str());
            return -1;
        }
        // The entry is relative to absoluteBase, so it serves as the file name to read too.
        if (keArchiveAddFile(archive, entry, absoluteBase, entry) != 0)
            return -1;
    }
    return 0;
}

// Stops at the first failing pattern; files added before it stay in the archive. The printed
// counts are differences from the totals at the start, so files that were already present are left
// out, and a folder that adds nothing prints no line.
int keArchiveAddPatterns(KeArchive& archive, const std::string& baseDir, const std::string& folder,
                         const std::vector<std::string>& patterns)
{
    const size_t filesBefore = archive.fileCount();
    const uint64_t bytesBefore = archive.bytesIn();
    for (const std::string& pattern : patterns)
        if (keArchiveAddPattern(archive, baseDir, folder, pattern) != 0)
            return -1;
    if (archive.fileCount() == filesBefore)
        return 0;
    const std::string shown = combine(baseDir.empty() ? "." : baseDir, folder);
    kePrint("  %s: %zu files, %s bytes", shown.c_str(), archive.fileCount() - filesBefore,
            humanBytes(archive.bytesIn() - bytesBefore).c_str());
    return 0;
}

int keArchiveAddDemo(KeArchive& archive, const std::string& demoPath)
{
    const auto demo = keCollectDemoFiles(demoPath);
    if (!demo)
    {
        keLogError("Failed to load ini file %s\n", demoPath.c_str());
        return -1;
    }
    const std::string baseDir = keDirectoryOf(keAbsolutePath(demoPath));

    std::vector<std::string> folders;
    for (const std::string& folder : demo->sceneFolders)
    {
        const std::string path = combine(baseDir, folder);
        // Compares full paths, so two spellings of one folder are packed once and use up one
        // place.
        const bool seen = std::any_of(folders.begin(), folders.end(),
                                      [&](const std::string& f)
                                      { return sameFolder(combine(baseDir, f), path); });
        if (seen)
            continue;
        // The limit applies to distinct folders: 255 are accepted and the 256th fails.
        if (folders.size() >= KE_ARCHIVE_MAX_DIRECTORIES)
        {
            keLogError("Reached max directories\n");
            return -1;
        }
        folders.push_back(slashes(folder));
    }

    for (const std::string& folder : folders)
        if (keArchiveAddPatterns(archive, baseDir, folder, KE_SCENE_FOLDER_PATTERNS) != 0)
            return -1;
    // Scene folders carry binary descriptions only; a part that names a text
    // description would not load from the archive, so that file goes in too.
    for (const auto& [folder, file] : demo->sceneFiles)
    {
        if (!file.ends_with(".lws.ini"))
            continue;
        // The file name itself serves as the pattern, so a description that is not on disk adds
        // nothing and is no error.
        if (keArchiveAddPattern(archive, baseDir, slashes(folder), slashes(file)) != 0)
            return -1;
    }
    // An empty shaders folder must be skipped, because combine would turn it into the demo's own
    // folder. The music folder below has no such test: left empty, it means the demo's folder is
    // searched for music.
    if (!demo->shadersDirectory.empty() &&
        keArchiveAddPatterns(archive, baseDir, slashes(demo->shadersDirectory),
                             {"*.fx", "*.kfx", "*.hlsl", "*.h"}) != 0)
        return -1;
    // Stored under a fixed name, whatever the description is called on disk. The path is absolute,
    // so no base is given.
    if (keArchiveAddFile(archive, "kest.demo.ini", "", keAbsolutePath(demoPath)) != 0)
        return -1;
    if (keArchiveAddPatterns(archive, baseDir, slashes(demo->musicDirectory),
                             {"*.mp3", "*.mpg", "*.mpeg"}) != 0)
        return -1;
    // The loading screen's own picture and shader, where the demo keeps them.
    for (const char* name : {"loading.png", "loading.hlsl"})
        if (keFileIsPresent(baseDir + name) && keArchiveAddFile(archive, name, baseDir, name) != 0)
            return -1;
    return 0;
}

// The scene's folder becomes the archive root. The patterns leave out "*.kscn", so the scene goes
// in only under its fixed name, and other scenes beside it stay out. A missing "scene_backup"
// folder is no error.
int keArchiveAddScenePackage(KeArchive& archive, const std::string& scenePath)
{
    const std::string scene = keAbsolutePath(scenePath);
    const std::string baseDir = keDirectoryOf(scene);
    const auto patterns = concat(concat(kMeshPatterns, kDeformPatterns), KE_IMAGE_PATTERNS);
    if (keArchiveAddPatterns(archive, baseDir, "", patterns) != 0)
        return -1;
    if (keArchiveAddFile(archive, "kest.kscn", "", scene) != 0)
        return -1;
    return keArchiveAddPatterns(archive, baseDir, "scene_backup", {"*.lwo", "*.lws"});
}

int keArchiveAddFolder(KeArchive& archive, const std::string& dir)
{
    // Checked here because keArchiveAddPattern treats a missing folder as empty, which would turn
    // a mistyped path into a successful archive without the folder's files.
    if (!keListMatchingFiles(dir, ""))
    {
        keLogError("Failed to read folder %s", dir.c_str());
        return -1;
    }
    return keArchiveAddPatterns(archive, keAbsolutePath(dir), "", {""});
}

// Splits each line at its last separator: "objects\ship*.x" gives ("objects", "ship*.x") and
// "readme.txt" gives ("", "readme.txt"). Results are appended to out, and lines read before a
// failure stay there.
bool keParseDirList(const std::string& text, std::vector<std::pair<std::string, std::string>>& out,
                    std::string& outError)
{
    size_t lineNumber = 0;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // CR LF ends one line, not two.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        // Blank lines are counted before they are skipped, so the number in the error matches a
        // text editor's.
        ++lineNumber;
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos)
            continue;
        // Only leading spaces are removed, and before the length test, so indentation does not
        // count towards the 255 characters.
        line.erase(0, first);
        if (line.size() > kMaxDirListLine)
        {
            outError = "line " + std::to_string(lineNumber) + " is longer than " +
                       std::to_string(kMaxDirListLine) + " characters";
            return false;
        }
        const size_t separator = line.find_last_of("/\\");
        if (separator == std::string::npos)
            out.emplace_back("", line);
        else
            out.emplace_back(slashes(line.substr(0, separator)), line.substr(separator + 1));
    }
    return true;
}

int keArchiveAddDirList(KeArchive& archive, const std::string& listPath)
{
    std::string error;
    // The list itself may be at most 16 MiB.
    const auto bytes = keReadWholeFile(listPath, 1u << 24, error);
    if (!bytes)
    {
        keLogError("Failed to read  %s", listPath.c_str());
        return -1;
    }
    std::vector<std::pair<std::string, std::string>> lines;
    if (!keParseDirList(std::string(bytes->begin(), bytes->end()), lines, error))
    {
        keLogError("Directory list %s: %s", listPath.c_str(), error.c_str());
        return -1;
    }
    const std::string baseDir = keAbsolutePath(".");
    for (const auto& [folder, pattern] : lines)
        if (keArchiveAddPatterns(archive, baseDir, folder, {pattern}) != 0)
            return -1;
    return 0;
}

// Engine folders that do not exist are passed over, so this succeeds even when some of them are
// missing beside the executable.
int keArchiveAddEngine(KeArchive& archive, const std::string& engineDir, bool withCache)
{
    if (withCache &&
        keArchiveAddPatterns(archive, engineDir, "shadersCache", KE_SHADER_CACHE_PATTERNS) != 0)
        return -1;
    for (const EngineFolder& folder : kEngineFolders)
        if (keArchiveAddPatterns(archive, engineDir, folder.name, *folder.patterns) != 0)
            return -1;
    return 0;
}
