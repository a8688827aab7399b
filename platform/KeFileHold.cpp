/*
 * Reads file times and uses a briefly held kernel lease to learn whether a file is still being
 * written. The descriptor passes into a KeHeldFile, which owns it and closes it once.
 */
#include "platform/KeFileHold.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int64_t keFileClockNowNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::optional<int64_t> keFileWriteTimeNs(const std::string& path)
{
    struct stat status
    {
    };
    if (stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

KeHeldFile& KeHeldFile::operator=(KeHeldFile&& other) noexcept
{
    if (this != &other)
    {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void KeHeldFile::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Resetting to -1 makes a repeated close, such as the destructor's, do nothing.
    fd_ = -1;
}

EKeWriterState keOpenIfWritten(const std::string& path, KeHeldFile& out)
{
    out.close();
    // O_NONBLOCK keeps the open from waiting, for instance on a FIFO without a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return EKeWriterState::Missing;
    // A writer opening the file while the lease is held makes the kernel
    // signal the holder; SIGURG is ignored unless handled, unlike SIGIO,
    // whose default ends the process.
    fcntl(fd, F_SETSIG, SIGURG);
    if (fcntl(fd, F_SETLEASE, F_RDLCK) != 0)
    {
        const int error = errno;
        // EAGAIN is the kernel's answer for a conflicting open; other errors leave the question
        // undecided, and the file is kept open.
        if (error == EAGAIN)
        {
            ::close(fd);
            return EKeWriterState::Writing;
        }
        out.fd_ = fd;
        return EKeWriterState::Unknown;
    }
    fcntl(fd, F_SETLEASE, F_UNLCK);
    out.fd_ = fd;
    return EKeWriterState::Finished;
}
