/*
 * Opens, finds and names data files, either with plain C streams or through Irrlicht's file
 * system, on which ZIP archives can be mounted. The lent record decides which: deviceService
 * returns the device's file system once useDevice has switched to it, and opening, directory and
 * full-path functions branch on that result. keFilesystemAttach supplies the file system, and a
 * following keSetFilesystem or keSetupFilesystem makes the switch. A mode set before a device is
 * attached is just remembered, and a later KE_FS_CONNECT call mounts the remembered archive.
 */
#include "pack/KeFileSystem.h"

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "core/KeLog.h"
#include "pack/KeKfHooks.h"
#include "pack/SKeFileLayer.h"
#include "platform/KeFileKind.h"

#include <climits>
#include <cstdio>
#include <filesystem>
#include <list>

namespace
{

using irr::io::IFileSystem;
using irr::io::IReadFile;

// Folders of the engine's own files, in the order the known-location search
// tries them.
constexpr const char* kEngineFolders[] = {"shaders",      "shadersPP", "shadersPP2", "shadersSURF",
                                          "shadersSURF2", "shadersHV", "textures"};

// The engine's file layer, lent through keUseFileLayer: a pointer, so the
// file layer keeps no state of its own and needs no engine type.
SKeFileLayer* g_lent = nullptr;

// Without a lent layer: plain files, no directories, nothing to change.
const SKeFileLayer& state()
{
    static const SKeFileLayer kUnlent;
    return g_lent ? *g_lent : kUnlent;
}

bool isArchiveMode(int mode)
{
    return mode == KE_FS_ZIP_FILE || mode == KE_FS_ZIP_MEMORY;
}

// Records what a later KE_FS_CONNECT needs to mount the archive. A path is copied into a string,
// but for a memory archive just the address and size are kept, so the block has to outlive the
// record of it. Other modes clear all three archive fields.
void remember(int mode, const void* data, size_t size)
{
    if (!g_lent)
        return;
    SKeFileLayer& s = *g_lent;
    s.mode = mode;
    s.archivePath = (mode == KE_FS_ZIP_FILE && data) ? static_cast<const char*>(data) : "";
    s.archiveData = mode == KE_FS_ZIP_MEMORY ? data : nullptr;
    s.archiveSize = mode == KE_FS_ZIP_MEMORY ? size : 0;
}

// -- streams --------------------------------------------------------------

class PlainFileStream final : public KeFileStream
{
public:
    // Takes over the handle, which must not be null because the destructor closes it without a
    // test; openPlain checks it beforehand.
    explicit PlainFileStream(std::FILE* file) : file_(file) {}
    ~PlainFileStream() override { std::fclose(file_); }
    PlainFileStream(const PlainFileStream&) = delete;
    PlainFileStream& operator=(const PlainFileStream&) = delete;

    size_t read(void* buffer, size_t size) override { return std::fread(buffer, 1, size, file_); }
    bool seek(int64_t offset, KeSeekOrigin origin) override
    {
        const int whence = origin == KeSeekOrigin::Start     ? SEEK_SET
                           : origin == KeSeekOrigin::Current ? SEEK_CUR
                                                             : SEEK_END;
        // long has 32 bits on Windows, where a larger offset would be cut to a wrong position by
        // the cast; such a seek fails instead.
        if (offset < LONG_MIN || offset > LONG_MAX)
            return false;
        return std::fseek(file_, static_cast<long>(offset), whence) == 0;
    }
    int64_t tell() const override { return std::ftell(file_); }
    int64_t size() const override
    {
        // The size is found by seeking to the end, so the current position is saved first and
        // restored afterwards; a caller in the middle of reading continues where it was. A stream
        // that cannot seek gives -1.
        const long here = std::ftell(file_);
        if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0)
            return -1;
        const long end = std::ftell(file_);
        std::fseek(file_, here, SEEK_SET);
        return end;
    }

private:
    std::FILE* file_;
};

class DeviceFileStream final : public KeFileStream
{
public:
    explicit DeviceFileStream(KeIrrPtr<IReadFile> file) : file_(std::move(file)) {}

    size_t read(void* buffer, size_t size) override
    {
        size_t done = 0;
        auto* out = static_cast<char*>(buffer);
        while (done < size)
        {
            // The result of a device read is a signed 32-bit count, so large requests are split: 5
            // GiB becomes two chunks of 2147483647 bytes and one of 1073741826.
            const size_t chunk = std::min<size_t>(size - done, INT32_MAX);
            const irr::s32 n = file_->read(out + done, static_cast<irr::u32>(chunk));
            // End of file or an error stops the loop, and the caller sees a count smaller than the
            // one it asked for.
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        return done;
    }
    bool seek(int64_t offset, KeSeekOrigin origin) override
    {
        // Turned into an absolute position first, so that the range can be checked before the
        // device is asked: in a 100-byte file, -10 from the end becomes 90, and -110 is refused.
        int64_t target = offset;
        if (origin == KeSeekOrigin::Current)
            target += file_->getPos();
        else if (origin == KeSeekOrigin::End)
            target += file_->getSize();
        if (target < 0 || target > LONG_MAX)
            return false;
        return file_->seek(static_cast<long>(target), false);
    }
    int64_t tell() const override { return file_->getPos(); }
    int64_t size() const override { return file_->getSize(); }

private:
    KeIrrPtr<IReadFile> file_;
};

// A directory, FIFO or device is no data file: a FIFO would block the open
// until a writer comes, and the size a seek reports on the others is no size.
// A missing path is left to the open, which fails quietly.
bool isOpenableAsData(const std::string& path)
{
    const EKeFileKind kind = keFileKind(path);
    // An empty path is refused here without a log line, as quietly as a missing file fails to
    // open.
    if (kind == EKeFileKind::Regular || kind == EKeFileKind::Missing)
        return !path.empty();
    keLog(KE_LOG_ERROR, "'%s' is %s, not a data file", path.c_str(),
          kind == EKeFileKind::Directory ? "a directory" : "a FIFO or device");
    return false;
}

std::unique_ptr<KeFileStream> openPlain(const std::string& path)
{
    if (!isOpenableAsData(path))
        return nullptr;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    return std::make_unique<PlainFileStream>(file);
}

// The name a path has inside a mounted archive: relative paths start at the
// file layer's working directory, "." and ".." are resolved and the archive
// root is "/". Nothing when the path climbs above the root.
std::optional<std::string> archiveEntryName(IFileSystem& fs, const std::string& path)
{
    std::string full = path;
    if (path.empty() || path[0] != '/')
        full = keJoinDataPath(fs.getWorkingDirectory().c_str(), path);
    // Purely textual, so nothing has to exist on disk: with the working directory "/data",
    // "maps/../a.png" becomes "/data/a.png". The added slash roots the path even when the working
    // directory has none in front.
    std::string name = std::filesystem::path("/" + full).lexically_normal().generic_string();
    if (name.starts_with("/.."))
        return std::nullopt;
    // Entry names carry no leading slash, so "/data/a.png" is looked up as "data/a.png"; the
    // archive root itself becomes an empty name, which openThroughDevice does not try to open.
    const size_t first = name.find_first_not_of('/');
    return first == std::string::npos ? std::string() : name.substr(first);
}

std::unique_ptr<KeFileStream> openThroughDevice(IFileSystem& fs, const std::string& path)
{
    if (isArchiveMode(state().mode))
    {
        if (const auto name = archiveEntryName(fs, path); name && !name->empty())
        {
            // Archives are asked in the file system's own order and the first one that has the
            // entry wins, ahead of a file of the same name on disk.
            for (irr::u32 i = 0; i < fs.getFileArchiveCount(); ++i)
            {
                // Irrlicht's create functions hand the caller a reference of its own, so it is
                // adopted and not shared.
                auto file = KeIrrPtr<IReadFile>::adopt(
                    fs.getFileArchive(i)->createAndOpenFile(name->c_str()));
                if (file)
                    return std::make_unique<DeviceFileStream>(std::move(file));
            }
        }
    }
    // Reached without an archive mode or when no archive has the entry. The open below can reach
    // the disk, so the path gets the same check as a plain open.
    if (!isOpenableAsData(path))
        return nullptr;
    auto file = KeIrrPtr<IReadFile>::adopt(fs.createAndOpenFile(path.c_str()));
    if (!file)
        return nullptr;
    return std::make_unique<DeviceFileStream>(std::move(file));
}

// KF files and INI files follow the file layer onto the device and back.
void useDevice(bool through)
{
    if (!g_lent)
        return;
    SKeFileLayer& s = *g_lent;
    // Asking for the device without an attached file system counts as asking for plain files, so
    // the flag is not set without something behind it.
    s.throughDevice = through && s.fileSystem;
    if (s.throughDevice)
        keInstallKfHooks(s.fileSystem.get());
    else
        keRemoveKfHooks();
}

// The result is test and service in one: null tells the caller to take the plain-file path.
IFileSystem* deviceService()
{
    const SKeFileLayer& s = state();
    return s.throughDevice ? s.fileSystem.get() : nullptr;
}

bool isSeparator(char c)
{
    // The colon counts so that a drive prefix separates as well: "C:a.txt" splits into "C:" and
    // "a.txt".
    return c == '/' || c == '\\' || c == ':';
}

size_t lastSeparator(const std::string& path)
{
    // Counts from size down to 1 and looks at i - 1, because an unsigned index running down to 0
    // would wrap; an empty path skips the loop.
    for (size_t i = path.size(); i > 0; --i)
        if (isSeparator(path[i - 1]))
            return i - 1;
    return std::string::npos;
}

int mountMemory(IFileSystem& fs, const void* data, size_t size)
{
    // The size is passed on as a signed 32-bit number, so a larger block is refused before the
    // cast could turn it negative.
    if (!data || size > static_cast<size_t>(INT32_MAX))
    {
        keLogError("keSetupFilesystem: Failed to create file from memory");
        return -1;
    }
    // The file reads the caller's block in place and never frees it.
    auto file = KeIrrPtr<IReadFile>::adopt(fs.createMemoryReadFile(
        const_cast<void*>(data), static_cast<irr::s32>(size), KE_MEMORY_ARCHIVE_NAME, false));
    if (!file)
    {
        keLogError("keSetupFilesystem: Failed to create file from memory");
        return -1;
    }
    // The flags ignore case but keep folders, so a/x.png and b/x.png remain two entries. The ZIP
    // type is stated outright and not left to detection.
    if (!fs.addFileArchive(file.get(), true, false, irr::io::EFAT_ZIP))
    {
        keLogError("keSetupFilesystem: Failed addFileArchive from memory");
        return -1;
    }
    return 0;
}

int mountFile(IFileSystem& fs, const void* data)
{
    const char* path = data ? static_cast<const char*>(data) : "";
    if (!*path || !fs.addFileArchive(path, true, false, irr::io::EFAT_ZIP))
    {
        keLogError("keSetupFilesystem: Failed addFileArchive '%s'", path);
        return -1;
    }
    return 0;
}

} // namespace

// Mounts without recording the mode; keSetFilesystem does that once the mount has succeeded.
int keSetupFilesystem(int mode, const void* data, size_t size)
{
    const SKeFileLayer& s = state();
    if (!s.fileSystem)
    {
        keLog(KE_LOG_ERROR, "keSetupFilesystem: no device to mount an archive on");
        return -1;
    }
    keLog(KE_LOG_INFO, "setup filesystem irrzip");
    // Comes before the mount and is not undone if that fails, so files keep going through the
    // device after an error.
    useDevice(true);
    int result = -1;
    if (mode == KE_FS_ZIP_MEMORY)
        result = mountMemory(*s.fileSystem, data, size);
    else if (mode == KE_FS_ZIP_FILE)
        result = mountFile(*s.fileSystem, data);
    else
        keLog(KE_LOG_ERROR, "keSetupFilesystem: mode %d is not an archive mount", mode);
    if (result != 0)
        return -1;
    // Working directory and file listings now follow the mounted archives and not the disk. This
    // waits for a successful mount, since otherwise there would be no archive tree to work in.
    s.fileSystem->setFileListSystem(irr::io::FILESYSTEM_VIRTUAL);
    return 0;
}

int keSetFilesystem(int mode, const void* data, size_t size)
{
    const SKeFileLayer& s = state();
    // Without a device the request is stored and reported as success; a wrong archive path shows
    // up when the archive is mounted.
    if (!s.fileSystem)
    {
        keLog(KE_LOG_INFO, "setup filesystem stdio");
        useDevice(false);
        remember(mode, data, size);
        return 0;
    }
    if (mode == KE_FS_CONNECT && isArchiveMode(s.mode))
    {
        // The path pointer leads into the record itself, which is fine because keSetupFilesystem
        // does not change archivePath.
        const void* requested = s.mode == KE_FS_ZIP_FILE
                                    ? static_cast<const void*>(s.archivePath.c_str())
                                    : s.archiveData;
        return keSetupFilesystem(s.mode, requested, s.archiveSize);
    }
    if (isArchiveMode(mode))
    {
        // Copy a path first: remember() may be handed our own string.
        const std::string path =
            mode == KE_FS_ZIP_FILE && data ? static_cast<const char*>(data) : "";
        if (keSetupFilesystem(mode, mode == KE_FS_ZIP_FILE ? path.c_str() : data, size) != 0)
            return -1;
        // Reached after a successful mount, so a failed one leaves the previously remembered mode
        // in place.
        remember(mode, mode == KE_FS_ZIP_FILE ? path.c_str() : data, size);
        return 0;
    }
    keLog(KE_LOG_INFO, "setup filesystem irrstd");
    useDevice(true);
    // With a device attached, plain and connect are both recorded as KE_FS_CONNECT, except that an
    // earlier KE_FS_IRR_PLAIN is kept. The other modes are recorded as given.
    if (mode == KE_FS_CONNECT || mode == KE_FS_PLAIN)
        remember(s.mode == KE_FS_IRR_PLAIN ? KE_FS_IRR_PLAIN : KE_FS_CONNECT, nullptr, 0);
    else
        remember(mode, nullptr, 0);
    return 0;
}

int keMountArchiveBytes(std::vector<uint8_t> bytes)
{
    if (!g_lent)
        return -1;
    SKeFileLayer& s = *g_lent;
    // The bytes move into the record before the mount, because the archive reads them in place and
    // needs them for as long as it is used.
    s.ownedArchives.push_back(std::move(bytes));
    const std::vector<uint8_t>& kept = s.ownedArchives.back();
    return keSetFilesystem(KE_FS_ZIP_MEMORY, kept.data(), kept.size());
}

int keGetFilesystemMode()
{
    return state().mode;
}

bool keDataFromArchive()
{
    return isArchiveMode(state().mode);
}

void keUseFileLayer(SKeFileLayer* layer)
{
    g_lent = layer;
}

void keFilesystemAttach(irr::io::IFileSystem* fileSystem)
{
    // Stores the file system without switching to it; the hooks and the device flag change in
    // useDevice.
    if (g_lent)
        g_lent->fileSystem = KeIrrPtr<IFileSystem>::share(fileSystem);
}

void keFilesystemDetach()
{
    // The hooks were given the raw file system pointer, so they are removed before the reference
    // to it is released.
    useDevice(false);
    if (g_lent)
        g_lent->fileSystem.reset();
}

void keFilesystemReset()
{
    keFilesystemDetach();
    if (!g_lent)
        return;
    SKeFileLayer& s = *g_lent;
    // Clears the remembered archive address before the owned bytes are freed, so no later
    // KE_FS_CONNECT can mount a freed block.
    remember(KE_FS_PLAIN, nullptr, 0);
    s.ownedArchives.clear();
    s.baseDir.clear();
    s.plainDir.clear();
}

void keSetBaseDir(const char* dir)
{
    if (g_lent)
        g_lent->baseDir = dir ? dir : "";
}

const char* keGetBaseDir()
{
    // The pointer leads into the record and can become invalid with the next keSetBaseDir or a
    // reset.
    return state().baseDir.c_str();
}

void keSetDir(const char* dir)
{
    const std::string value = dir ? dir : "";
    if (IFileSystem* fs = deviceService())
    {
        if (!fs->changeWorkingDirectoryTo(value.c_str()))
            keLog(KE_LOG_WARN, "Cannot change the data directory to '%s'", value.c_str());
        return;
    }
    // Recorded for keGetDir and keEnterDir; openPlain hands its path to fopen unchanged, so this
    // directory does not shift plain opens.
    if (g_lent)
        g_lent->plainDir = value;
}

std::string keGetDir()
{
    if (IFileSystem* fs = deviceService())
        return fs->getWorkingDirectory().c_str();
    return state().plainDir;
}

void keEnterDir(const char* subdir)
{
    const std::string current = keGetDir();
    const std::string sub = subdir ? subdir : "";
    // With no current directory the subdirectory stands alone; joining would give "/maps", a path
    // from the root.
    if (current.empty())
    {
        keSetDir(sub.c_str());
        return;
    }
    // Avoids a doubled slash: both "data" and "data/" entered with "maps" give "data/maps".
    const bool separated = isSeparator(current.back());
    keSetDir((separated ? current + sub : current + "/" + sub).c_str());
}

std::unique_ptr<KeFileStream> keFileOpen(const std::string& path)
{
    if (IFileSystem* fs = deviceService())
        return openThroughDevice(*fs, path);
    return openPlain(path);
}

std::optional<std::vector<uint8_t>> keFileReadAll(const std::string& path)
{
    auto file = keFileOpen(path);
    if (!file)
        return std::nullopt;
    const int64_t size = file->size();
    if (size < 0 || !file->seek(0, KeSeekOrigin::Start))
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // A short read counts as failure, so the caller gets the whole file or nothing. An empty file
    // succeeds with an empty vector, which is different from no value.
    if (file->read(bytes.data(), bytes.size()) != bytes.size())
        return std::nullopt;
    return bytes;
}

bool keFileExist(const std::string& path)
{
    // Existence means that the file can be opened as data, so a directory on disk answers false
    // and is logged; the stream closes again at once.
    return keFileOpen(path) != nullptr;
}

// Tries the name itself, then the engine folders in order, then the same places under the base
// directory, and the first hit wins. When nothing is found the name comes back unchanged, so a
// result is no proof that the file exists.
std::string keFilePathKnownLocation(const std::string& name)
{
    if (keFileExist(name))
        return name;
    for (const char* folder : kEngineFolders)
        if (std::string candidate = std::string(folder) + "/" + name; keFileExist(candidate))
            return candidate;
    const std::string base = keGetBaseDir();
    // The base directory is put in front without a separator, so it has to end with one: "data/"
    // finds "data/a.png", while "data" would look for "dataa.png".
    if (std::string candidate = base + name; keFileExist(candidate))
        return candidate;
    for (const char* folder : kEngineFolders)
        if (std::string candidate = base + folder + "/" + name; keFileExist(candidate))
            return candidate;
    return name;
}

std::string kePathFilename(const std::string& path, bool withExtension)
{
    const size_t separator = lastSeparator(path);
    std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    // Only the last extension goes, so "a.tar.gz" becomes "a.tar" and ".config" becomes empty. The
    // folder is already cut off, so a dot in "v1.2/readme" has no effect.
    if (!withExtension)
        if (const size_t dot = name.rfind('.'); dot != std::string::npos)
            name.erase(dot);
    return name;
}

std::string kePathPath(const std::string& path)
{
    const size_t separator = lastSeparator(path);
    // The separator stays on the result, so this and the filename with extension join back to the
    // original path.
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string kePathFull(const std::string& path)
{
    if (IFileSystem* fs = deviceService())
    {
        // Inside a mounted archive, paths are names in the archive (its root
        // is "/"), not places on the disk the program runs from.
        if (isArchiveMode(state().mode))
        {
            if (const auto name = archiveEntryName(*fs, path))
                return "/" + *name;
            return path;
        }
        return fs->getAbsolutePath(path.c_str()).c_str();
    }
    std::error_code ec;
    // The overload with an error code does not throw; on failure the path is returned as given.
    // Normalising works on the text alone, so the file need not exist and symbolic links are not
    // followed.
    const auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().generic_string();
}

std::string keJoinDataPath(const std::string& dir, const std::string& name)
{
    // An empty directory adds no slash, which would turn a relative name into one from the root.
    if (dir.empty() || dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}
