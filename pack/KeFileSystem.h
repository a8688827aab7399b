// The engine's one file layer: every data file (scenes, INI files, objects,
// images, shaders, scripts) is opened through it, so the same code reads
// loose files and files inside a mounted zip archive. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace irr::io
{
class IFileSystem;
}

enum KeFilesystemMode : int
{
    KE_FS_CONNECT = 0,    // the bootstrap connects the requested mode
    KE_FS_IRR_PLAIN = 1,  // plain files through the device's file system
    KE_FS_ZIP_FILE = 2,   // a zip archive file is mounted
    KE_FS_ZIP_MEMORY = 3, // a zip archive held in memory is mounted
    KE_FS_PLAIN = 4,      // plain files, no device
};

// Name under which an archive held in memory is mounted.
constexpr const char* KE_MEMORY_ARCHIVE_NAME = "MyRscFile";

// Requests (before the device exists) or performs a mode change. For mode 2
// `data` is the archive's path; for mode 3 it is the archive's bytes, which
// must stay alive while mounted. 0 or -1.
int keSetFilesystem(int mode, const void* data, size_t size);
// Mounts an archive (modes 2 and 3) on the connected device; 0 or -1.
int keSetupFilesystem(int mode, const void* data, size_t size);
// Requests the mount of an archive held in memory that the file layer keeps
// alive itself (packed data read from an executable).
int keMountArchiveBytes(std::vector<uint8_t> bytes);

int keGetFilesystemMode();
// Whether data comes from a mounted archive (the shader cache is then
// read-only, nothing is written beside the data, no folder is watched).
bool keDataFromArchive();

struct SKeFileLayer;
// Lends the record every function here reads and writes (null: none).
// Without one, files are plain, directories empty and requests refused.
void keUseFileLayer(SKeFileLayer* layer);

// The device's file system, attached by the bootstrap right after the device
// is created and detached before it is dropped. Detaching falls back to plain
// files and keeps the requested mount for the next device.
void keFilesystemAttach(irr::io::IFileSystem* fileSystem);
void keFilesystemDetach();
// Forgets every request and mount: plain files, mode 4, empty directories.
void keFilesystemReset();

void keSetBaseDir(const char* dir);
const char* keGetBaseDir();

// The current data directory: the device's working directory once connected.
void keSetDir(const char* dir);
std::string keGetDir();
void keEnterDir(const char* subdir);

enum class KeSeekOrigin
{
    Start,
    Current,
    End,
};

// An open file of the file layer.
class KeFileStream
{
public:
    virtual ~KeFileStream() = default;
    // Bytes read (fewer at the end of the file).
    virtual size_t read(void* buffer, size_t size) = 0;
    virtual bool seek(int64_t offset, KeSeekOrigin origin) = 0;
    virtual int64_t tell() const = 0;
    virtual int64_t size() const = 0;
};

std::unique_ptr<KeFileStream> keFileOpen(const std::string& path);
// The whole file, or nothing when it does not open or cannot be read whole.
std::optional<std::vector<uint8_t>> keFileReadAll(const std::string& path);
bool keFileExist(const std::string& path);

// The first of name, engine folder/name, base dir + name, base dir + engine
// folder/name that opens; name itself when none does.
std::string keFilePathKnownLocation(const std::string& name);

std::string kePathFilename(const std::string& path, bool withExtension);
std::string kePathPath(const std::string& path);
std::string kePathFull(const std::string& path);

// Joins a directory and a name with "/" unless the directory already ends
// with one (or is empty).
std::string keJoinDataPath(const std::string& dir, const std::string& name);
