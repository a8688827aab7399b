/*
 * Routes the KF reader's opens, path helpers and directory changes to the engine. An open for
 * reading gets a file layer stream behind an adapter that turns stdio-style calls, item counts and
 * return codes into the file layer's byte reads and seeks; an open in another mode goes to a plain
 * file. The directory hooks hold the device's file system as a raw pointer, so it must outlive
 * them.
 */
#include "pack/KeKfHooks.h"

#include "core/KeIrrlicht.h"
#include "core/KeLog.h"
#include "kf/KfStream.h"
#include "pack/KeFileSystem.h"

#include <cstring>

namespace
{

class KfFileLayerStream final : public KfStream
{
public:
    explicit KfFileLayerStream(std::unique_ptr<KeFileStream> file) : file_(std::move(file)) {}

    int seek(long offset, int origin) override
    {
        KeSeekOrigin from = KeSeekOrigin::Start;
        switch (origin)
        {
        case KF_SEEK_SET:
            break;
        case KF_SEEK_CUR:
            from = KeSeekOrigin::Current;
            break;
        case KF_SEEK_END:
            from = KeSeekOrigin::End;
            break;
        default:
            kePrint("kfile_irr_fseek: unsupported whence\n");
            return -1;
        }
        return file_->seek(offset, from) ? 0 : -1;
    }

    // Counts items, not bytes, as fread does: with size 4, count 3 and 10 bytes left, 10 bytes are
    // read, 2 items are returned and the position moves back by 2.
    size_t read(void* buffer, size_t size, size_t count) override
    {
        if (size == 0 || count == 0)
            return 0;
        // Caps the count so that size * count below cannot wrap round to a small number.
        if (count > SIZE_MAX / size)
            count = SIZE_MAX / size;
        const size_t bytes = file_->read(buffer, size * count);
        const size_t items = bytes / size;
        // A partial item is not read: step back to its start.
        if (bytes % size)
            file_->seek(-static_cast<int64_t>(bytes % size), KeSeekOrigin::Current);
        return items;
    }

    int getChar() override
    {
        // Unsigned, so a byte of 0xff returns 255 and stays apart from the -1 that marks the end.
        unsigned char c = 0;
        return file_->read(&c, 1) == 1 ? c : -1;
    }

    char* readLine(char* buffer, int capacity) override
    {
        if (!buffer || capacity <= 0)
            return nullptr;
        int used = 0;
        // Room for one byte is held back for the terminator, and a newline is kept in the line, as
        // fgets does.
        while (used < capacity - 1)
        {
            const int c = getChar();
            if (c < 0)
                break;
            buffer[used++] = static_cast<char>(c);
            if (c == '\n')
                break;
        }
        buffer[used] = '\0';
        return used ? buffer : nullptr;
    }

    long tell() override { return static_cast<long>(file_->tell()); }

private:
    std::unique_ptr<KeFileStream> file_;
};

// True for "r" and "rb"; false for "r+", "w" and a null mode.
bool isReadMode(const char* mode)
{
    return mode && mode[0] == 'r' && !std::strchr(mode, '+');
}

} // namespace

void keInstallKfHooks(irr::io::IFileSystem* fileSystem)
{
    kfSetOpenHook(nullptr,
                  [](const char* path, const char* mode, void*) -> KfStreamPtr
                  {
                      // The file layer only reads; writers keep plain files.
                      if (!isReadMode(mode))
                          return kfOpenPlainFile(path, mode);
                      auto file = keFileOpen(path);
                      if (!file)
                          return nullptr;
                      return std::make_unique<KfFileLayerStream>(std::move(file));
                  });
    KfPathHooks paths;
    paths.filename = [](const char* path, bool withExtension)
    { return kePathFilename(path, withExtension); };
    paths.directory = [](const char* path) { return kePathPath(path); };
    paths.fullPath = [](const char* path) { return kePathFull(path); };
    kfSetPathHook(std::move(paths));
    KfDirHooks dirs;
    dirs.setDir = [fileSystem](const char* dir)
    { return fileSystem->changeWorkingDirectoryTo(dir ? dir : ""); };
    dirs.getDir = [fileSystem]() { return std::string(fileSystem->getWorkingDirectory().c_str()); };
    kfSetDirHooks(std::move(dirs));
}

void keRemoveKfHooks()
{
    kfResetHooks();
}
