// The file layer under kfLoadFile and the engine's INI reader. By default a
// stream is a plain buffered file opened on the path as given. Three hooks
// let the engine route everything through another file system (for example
// one that sees mounted archives):
//
//   kfSetOpenHook - what opens a stream: (path, mode, user data) -> stream
//   kfSetPathHook - path services; resolve, when set, maps every path
//                   before it is opened
//   kfSetDirHooks - working-directory services
//
// The hooks live in a KfHooks the engine owns and lends with kfUseHooks;
// kfResetHooks returns to plain files. Hooks are set and used on the main
// thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

enum KfSeekOrigin : int
{
    KF_SEEK_SET = 0,
    KF_SEEK_CUR = 1,
    KF_SEEK_END = 2,
};

// An open file; destroying it closes it.
class KfStream
{
public:
    virtual ~KfStream() = default;

    // 0, or -1 when the position cannot be set (or the origin is unknown).
    virtual int seek(long offset, int origin) = 0;
    // Items of size bytes read into buffer, at most count.
    virtual size_t read(void* buffer, size_t size, size_t count) = 0;
    // The next byte, or -1 at the end.
    virtual int getChar() = 0;
    // Up to capacity - 1 bytes through the next newline (kept), NUL-terminated;
    // null at the end.
    virtual char* readLine(char* buffer, int capacity) = 0;
    // The position, or -1.
    virtual long tell() = 0;
};

using KfStreamPtr = std::unique_ptr<KfStream>;
using KfOpenFunction = std::function<KfStreamPtr(const char* path, const char* mode, void* user)>;

struct KfPathHooks
{
    std::function<std::string(const char* path)> resolve;
    std::function<std::string(const char* path, bool withExtension)> filename;
    std::function<std::string(const char* path)> directory;
    std::function<std::string(const char* path)> fullPath;
};

struct KfDirHooks
{
    std::function<bool(const char* dir)> setDir;
    std::function<std::string()> getDir;
};

struct KfHooks
{
    void* user = nullptr;
    KfOpenFunction open;
    KfPathHooks path;
    KfDirHooks dir;
};

// Lends the hooks the functions below read and write (null: none). Without
// lent hooks files are plain and the set functions change nothing.
void kfUseHooks(KfHooks* hooks);

void kfSetOpenHook(void* user, KfOpenFunction open);
void kfSetPathHook(KfPathHooks hooks);
void kfSetDirHooks(KfDirHooks hooks);
void kfResetHooks();

const KfPathHooks& kfGetPathHooks();
const KfDirHooks& kfGetDirHooks();

// Opens path through the hooks (resolve, then open); null on failure.
KfStreamPtr kfOpen(const char* path, const char* mode);

// The default: the platform's buffered file functions on path unchanged.
KfStreamPtr kfOpenPlainFile(const char* path, const char* mode);
