/*
 * Carries the engine's standard output to a listening plug-in over a Unix socket. On the engine
 * side, the path is worked out, the socket file's owner and then the listening process are
 * checked, and the stdout pointer is swapped for a fopencookie stream whose writer sends to the
 * socket. Descriptor 1 is left alone by the swap, and the writer falls back to it when sending
 * fails. The stream's state is one process-wide object. The server side works on plain
 * descriptors: listen, accept, receive, close, then remove the socket file.
 */
#include "platform/KeLayoutSocket.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

constexpr const char* kSocketName = "kest_engine";

struct LayoutStream
{
    int socket = -1;
    std::atomic<bool> peerGone{false};
};

// Whether standard output went to the socket: once per process, before any
// engine, like the stream below.
std::atomic<bool> g_redirected{false};

bool fillAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The terminating zero must fit too: sun_path holds 108 bytes on Linux, so 107 characters is
    // the longest path accepted.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool writeAll(int fd, const char* data, size_t size, bool socket)
{
    while (size > 0)
    {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of a signal. The fallback
        // descriptor may be a file or terminal, where send does not work, hence plain write.
        const ssize_t n = socket ? send(fd, data, size, MSG_NOSIGNAL) : write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// fopencookie writer: newline becomes CR LF; once the peer is gone the text
// goes to the original standard output descriptor instead.
ssize_t cookieWrite(void* cookie, const char* data, size_t size)
{
    auto* stream = static_cast<LayoutStream*>(cookie);
    std::string converted;
    // Only a guess that saves reallocations; text with more newlines still grows the string.
    converted.reserve(size + size / 8);
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == '\n')
            converted += '\r';
        converted += data[i];
    }
    if (!stream->peerGone.load())
    {
        // Reports the caller's byte count, not the converted one, since stdio counts its own
        // bytes: "ok\n" goes out as 4 bytes but must be reported as 3.
        if (writeAll(stream->socket, converted.data(), converted.size(), true))
            return static_cast<ssize_t>(size);
        // Set for good, so later text skips the socket. A send that runs into the two-second
        // timeout also fails and lands here, not only a closed connection.
        stream->peerGone = true;
        const char notice[] = "WARN : Layout socket closed; output continues here\n";
        writeAll(STDOUT_FILENO, notice, sizeof notice - 1, false);
    }
    // The original text goes out, without the added CR. The full size is returned even if this
    // write fails, so stdio sees no error on the stream.
    writeAll(STDOUT_FILENO, data, size, false);
    return static_cast<ssize_t>(size);
}

int cookieClose(void* cookie)
{
    auto* stream = static_cast<LayoutStream*>(cookie);
    close(stream->socket);
    stream->socket = -1;
    return 0;
}

// Standard output is redirected at most once per process and stays so until
// exit, so its state lives as long as the process.
LayoutStream& layoutStream()
{
    static LayoutStream stream;
    return stream;
}

bool ownedByUs(const struct stat& st)
{
    return st.st_uid == getuid();
}

} // namespace

std::optional<std::string> keLayoutSocketPath(bool createDir)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An empty or relative value is ignored and the /tmp folder is used instead.
    if (runtime && *runtime == '/')
        return std::string(runtime) + "/" + kSocketName;

    const std::string dir = "/tmp/kest-" + std::to_string(getuid());
    // An existing folder is fine at this point; the checks below decide whether it can be used.
    if (createDir && mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    struct stat st
    {
    };
    // lstat does not follow links, so a symbolic link under this name fails the directory test
    // below. A folder that is absent still yields a path when createDir is false; the caller's own
    // lstat then reports it as missing.
    if (lstat(dir.c_str(), &st) != 0)
        return createDir ? std::nullopt : std::optional<std::string>(dir + "/" + kSocketName);
    // A folder someone else made, or one others can write into, is not ours.
    if (!S_ISDIR(st.st_mode) || !ownedByUs(st) || (st.st_mode & 077) != 0)
        return std::nullopt;
    return dir + "/" + kSocketName;
}

bool keRedirectStdoutToLayout(std::string* error)
{
    auto fail = [&](std::string why)
    {
        if (error)
            *error = std::move(why);
        return false;
    };
    const auto path = keLayoutSocketPath();
    if (!path)
        return fail("no private folder for the Layout socket");

    struct stat st
    {
    };
    if (lstat(path->c_str(), &st) != 0)
        return fail(*path + ": " + std::strerror(errno));
    if (!S_ISSOCK(st.st_mode) || !ownedByUs(st))
        return fail(*path + " is not a socket of this user");

    sockaddr_un address{};
    if (!fillAddress(*path, address))
        return fail(*path + ": path too long");
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(std::string("socket: ") + std::strerror(errno));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        // close may overwrite errno, so the reason for the failed connect is kept first.
        const int err = errno;
        close(fd);
        return fail(*path + ": " + std::strerror(err));
    }

    ucred peer{};
    socklen_t length = sizeof peer;
    // The file check above tells who owns the socket file; this asks the kernel which user is at
    // the other end of the connection.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid())
    {
        close(fd);
        return fail(*path + ": the listening process belongs to another user");
    }

    // A peer that stops reading must not stall the engine for long.
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::signal(SIGPIPE, SIG_IGN);

    if (g_redirected)
    {
        close(fd);
        return fail("standard output already goes to the Layout plug-in");
    }
    LayoutStream& stream = layoutStream();
    stream.socket = fd;
    stream.peerGone = false;
    cookie_io_functions_t functions{};
    functions.write = cookieWrite;
    functions.close = cookieClose;
    FILE* file = fopencookie(&stream, "w", functions);
    if (!file)
    {
        close(fd);
        stream.socket = -1;
        return fail("fopencookie failed");
    }
    // Without a buffer, text reaches the socket as it is printed and none is left waiting if the
    // process dies.
    setvbuf(file, nullptr, _IONBF, 0);
    // Text still buffered in the old stream goes to the original output before the pointer
    // changes; code that writes through stdout reaches the socket from then on.
    std::fflush(stdout);
    stdout = file;
    g_redirected = true;
    return true;
}

bool keStdoutGoesToLayout()
{
    return g_redirected.load();
}

int keListenLayoutSocket(const std::string& path)
{
    sockaddr_un address{};
    if (!fillAddress(path, address))
        return -1;
    struct stat st
    {
    };
    // Only a socket is removed. Another kind of file stays in place, and bind then fails because
    // the name is taken.
    if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        unlink(path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // bind creates the file with the umask applied, so it is closed to other users from its first
    // moment. The umask belongs to the whole process and is put back at once.
    const mode_t old = umask(077);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    umask(old);
    if (!bound || listen(fd, 4) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

int keAcceptLayoutConnection(int server, int timeoutMs)
{
    pollfd waiting{server, POLLIN, 0};
    int ready = 0;
    // A signal restarts the wait with the full timeout. A negative timeout waits without limit;
    // running out of time returns -1, as an error does.
    while ((ready = poll(&waiting, 1, timeoutMs)) < 0 && errno == EINTR)
    {
    }
    if (ready <= 0)
        return -1;
    for (;;)
    {
        const int fd = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

long keReceiveLayoutBytes(int connection, char* buffer, size_t size)
{
    for (;;)
    {
        const ssize_t n = read(connection, buffer, size);
        if (n >= 0 || errno != EINTR)
            return static_cast<long>(n);
    }
}

void keCloseLayoutSocket(int fd)
{
    if (fd >= 0)
        close(fd);
}

void keRemoveLayoutSocket(const std::string& path)
{
    struct stat st
    {
    };
    if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        unlink(path.c_str());
}
