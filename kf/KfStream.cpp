/*
 * Opens files for the KF layer, either through hooks the engine lends or directly with the C
 * library. Reads of the hooks pass through hooks(), which supplies an empty set when nothing is
 * lent, so callers need no null test. The set functions write into the lent object itself, so
 * kfUseHooks has to come before them.
 */
#include "kf/KfStream.h"

#include <cstdio>

namespace
{

// The engine's hooks, lent through kfUseHooks: a pointer, so the KF layer
// needs no engine type and keeps no hooks of its own.
KfHooks* g_lent = nullptr;

const KfHooks& hooks()
{
    // Static, so the references handed out by the get functions outlive the call.
    static const KfHooks kPlain;
    return g_lent ? *g_lent : kPlain;
}

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

class CKfPlainFile final : public KfStream
{
public:
    // Takes ownership of file, which is closed when the stream is destroyed.
    explicit CKfPlainFile(std::FILE* file) : file_(file) {}

    int seek(long offset, int origin) override
    {
        // Origins are mapped by name because C does not fix the values of its SEEK constants.
        int whence;
        switch (origin)
        {
        case KF_SEEK_SET:
            whence = SEEK_SET;
            break;
        case KF_SEEK_CUR:
            whence = SEEK_CUR;
            break;
        case KF_SEEK_END:
            whence = SEEK_END;
            break;
        default:
            return -1;
        }
        return std::fseek(file_.get(), offset, whence) == 0 ? 0 : -1;
    }

    size_t read(void* buffer, size_t size, size_t count) override
    {
        return std::fread(buffer, size, count, file_.get());
    }

    int getChar() override { return std::fgetc(file_.get()); }

    char* readLine(char* buffer, int capacity) override
    {
        return std::fgets(buffer, capacity, file_.get());
    }

    long tell() override { return std::ftell(file_.get()); }

private:
    std::unique_ptr<std::FILE, FileCloser> file_;
};

} // namespace

void kfUseHooks(KfHooks* hooks)
{
    // Only the pointer is kept, so the hooks must stay alive until others, or null, are lent.
    g_lent = hooks;
}

void kfSetOpenHook(void* user, KfOpenFunction open)
{
    if (!g_lent)
        return;
    g_lent->user = user;
    g_lent->open = std::move(open);
}

void kfSetPathHook(KfPathHooks path)
{
    if (g_lent)
        g_lent->path = std::move(path);
}

void kfSetDirHooks(KfDirHooks dir)
{
    if (g_lent)
        g_lent->dir = std::move(dir);
}

void kfResetHooks()
{
    // Empties the hooks in place but keeps them lent, so later set calls still take effect.
    if (g_lent)
        *g_lent = KfHooks{};
}

const KfPathHooks& kfGetPathHooks()
{
    return hooks().path;
}

const KfDirHooks& kfGetDirHooks()
{
    return hooks().dir;
}

KfStreamPtr kfOpenPlainFile(const char* path, const char* mode)
{
    std::FILE* file = std::fopen(path, mode);
    if (!file)
        return nullptr;
    return std::make_unique<CKfPlainFile>(file);
}

KfStreamPtr kfOpen(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    const KfHooks& state = hooks();
    // Declared outside the branch because path points into it until the stream has been opened.
    std::string resolved;
    if (state.path.resolve)
    {
        resolved = state.path.resolve(path);
        path = resolved.c_str();
    }
    // The hook sees the resolved path, and its answer is final: a null stream does not fall back
    // to a plain file.
    if (state.open)
        return state.open(path, mode, state.user);
    return kfOpenPlainFile(path, mode);
}
