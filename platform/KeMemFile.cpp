/*
 * Copies bytes into an anonymous memory file and names it through /proc/self/fd, so the path works
 * only within this process and while the descriptor stays open.
 */
#include "platform/KeMemFile.h"

#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

bool writeAll(int fd, std::span<const uint8_t> bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

KeMemFile::KeMemFile(std::span<const uint8_t> bytes)
{
    const int fd = memfd_create("kest-memfile", MFD_CLOEXEC);
    if (fd < 0)
        return;
    // After a partial write fd_ keeps its -1, so valid() is false and the path stays empty.
    if (!writeAll(fd, bytes) || lseek(fd, 0, SEEK_SET) != 0)
    {
        close(fd);
        return;
    }
    fd_ = fd;
    path_ = "/proc/self/fd/" + std::to_string(fd);
}

KeMemFile::~KeMemFile()
{
    if (fd_ >= 0)
        close(fd_);
}
