/*
 * Reads, copies and writes files through open descriptors; most functions report failure as false
 * or an empty optional, with the reason in outError. The two readers open first, fstat that
 * descriptor and pass both to readOpen, and keReadOwnFile puts isOwnFile in between. Extraction
 * goes folder by folder: for a/b/c.txt a caller takes openInCurrent("a"), then openChild("b") on
 * the result, then writeFile("c.txt") on that, so names resolve against a held folder. Descriptor
 * closes handles local to a function, while KeSafeDir owns a folder handle and hands it on by
 * move.
 */
#include "platform/KeSafeFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <grp.h>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Owns one descriptor and closes it on every way out of a scope, early returns included. Copying
// is deleted because two owners would close the same number twice.
class Descriptor
{
public:
    // Takes the result of open() as it is: -1 is accepted, tests false and is never closed.
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// Reads errno, so it must run right after the failed call, before anything else can change it.
std::string reason(const std::string& path)
{
    return path + ": " + std::strerror(errno);
}

// write() may take fewer bytes than asked: if it takes 4 of 10, data moves on by 4 and 6 remain. A
// signal only repeats the call, and a result of 0 counts as failure so the loop cannot spin.
bool writeAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads the rest of an open regular file, at most maxSize bytes.
std::optional<std::vector<uint8_t>> readOpen(int fd, const struct stat& st, const std::string& path,
                                             uint64_t maxSize, std::string& outError)
{
    // Callers open with O_NONBLOCK, so a FIFO or device can get this far and is turned away here,
    // before st_size is relied on.
    if (!S_ISREG(st.st_mode))
    {
        outError = path + " is not a regular file";
        return std::nullopt;
    }
    const auto size = static_cast<uint64_t>(st.st_size);
    if (size > maxSize)
    {
        outError = path + " is larger than " + std::to_string(maxSize) + " bytes";
        return std::nullopt;
    }
    // The size is fixed by the earlier fstat: bytes appended since then are not read, and an empty
    // file gives an empty vector rather than nullopt.
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            outError = reason(path);
            return std::nullopt;
        }
        if (n == 0)
        {
            outError = path + " became shorter while it was read";
            return std::nullopt;
        }
        done += static_cast<size_t>(n);
    }
    return bytes;
}

// A group that holds the user alone, named after the user (the private
// group most systems give every account): its write bit is the user's own.
bool isOwnPrivateGroup(gid_t gid)
{
    const struct passwd* user = getpwuid(geteuid());
    if (!user || user->pw_gid != gid)
        return false;
    // Copied because the passwd record lives in static storage that a later lookup may overwrite.
    const std::string userName = user->pw_name;
    const struct group* group = getgrgid(gid);
    if (!group || userName != group->gr_name)
        return false;
    for (char** member = group->gr_mem; member && *member; ++member)
        if (userName != *member)
            return false;
    return true;
}

// Keeps a name to one path component. O_NOFOLLOW guards just the last component, so "a/b" could
// pass through a link at "a", and ".." would leave the folder.
bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

bool keIsSameFile(const std::string& a, const std::string& b)
{
    // stat follows links, so a symbolic link and its target count as the same file, as do two hard
    // links.
    struct stat sa
    {
    };
    struct stat sb
    {
    };
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool keCopyFilePrefix(const std::string& source, uint64_t length, const std::string& target,
                      std::string& outError)
{
    // Opened before the target is unlinked: a missing source leaves the target untouched, and if
    // both names mean one file its data stays readable through this descriptor.
    Descriptor in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in)
    {
        outError = reason(source);
        return false;
    }
    // A new file in place of whatever had the name: never written through a
    // link or into another name of the same file, and no "text file busy"
    // when the old target is running.
    if (unlink(target.c_str()) != 0 && errno != ENOENT)
    {
        outError = reason(target);
        return false;
    }
    Descriptor out(
        open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755));
    if (!out)
    {
        outError = reason(target);
        return false;
    }
    // Copies in pieces of up to 1 MiB: with full reads, a length of 2500000 takes 1048576, 1048576
    // and then 402848 bytes.
    std::vector<uint8_t> buffer(1 << 20);
    uint64_t left = length;
    while (left > 0)
    {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        const ssize_t n = read(in.get(), buffer.data(), want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            outError = n < 0 ? reason(source) : source + " is shorter than expected";
            return false;
        }
        if (!writeAll(out.get(), buffer.data(), static_cast<size_t>(n)))
        {
            outError = reason(target);
            return false;
        }
        left -= static_cast<uint64_t>(n);
    }
    // The copy is executable whatever the umask made of the mode above.
    if (fchmod(out.get(), 0755) != 0)
    {
        outError = reason(target);
        return false;
    }
    return true;
}

bool keRemoveFileIfPresent(const std::string& path, std::string& outError)
{
    // A path that is a folder makes unlink fail with another errno and is reported as an error.
    if (unlink(path.c_str()) == 0 || errno == ENOENT)
        return true;
    outError = reason(path);
    return false;
}

std::optional<std::vector<uint8_t>> keReadWholeFile(const std::string& path, uint64_t maxSize,
                                                    std::string& outError)
{
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here before readOpen could
    // refuse it.
    Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
    {
        outError = reason(path);
        return std::nullopt;
    }
    struct stat st
    {
    };
    if (fstat(fd.get(), &st) != 0)
    {
        outError = reason(path);
        return std::nullopt;
    }
    return readOpen(fd.get(), st, path, maxSize, outError);
}

namespace
{

// Mode 0644 passes and 0666 fails. Mode 0664 passes only if isOwnPrivateGroup accepts the file's
// group.
bool isOwnFile(const struct stat& st, const std::string& path, std::string& outError)
{
    if (st.st_uid != geteuid())
    {
        outError = path + " belongs to another user";
        return false;
    }
    if ((st.st_mode & S_IWOTH) != 0 ||
        ((st.st_mode & S_IWGRP) != 0 && !isOwnPrivateGroup(st.st_gid)))
    {
        outError = path + " can be written by other users";
        return false;
    }
    return true;
}

} // namespace

bool keCheckOwnFile(const std::string& path, std::string& outError)
{
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) != 0)
    {
        outError = reason(path);
        return false;
    }
    return isOwnFile(st, path, outError);
}

std::optional<std::vector<uint8_t>> keReadOwnFile(const std::string& path, uint64_t maxSize,
                                                  std::string& outError)
{
    Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
    {
        outError = reason(path);
        return std::nullopt;
    }
    struct stat st
    {
    };
    if (fstat(fd.get(), &st) != 0)
    {
        outError = reason(path);
        return std::nullopt;
    }
    // Judges the descriptor that is read next, not the path, so renaming another file over the
    // path has no effect on the result.
    if (!isOwnFile(st, path, outError))
        return std::nullopt;
    return readOpen(fd.get(), st, path, maxSize, outError);
}

bool keFileIsPresent(const std::string& path)
{
    struct stat st
    {
    };
    // A dangling link counts as present, while any lstat failure, such as a folder that may not be
    // searched, gives false.
    return lstat(path.c_str(), &st) == 0;
}

std::optional<std::vector<std::string>> keListMatchingFiles(const std::string& dir,
                                                            const std::string& pattern)
{
    DIR* folder = opendir(dir.empty() ? "." : dir.c_str());
    if (!folder)
        return std::nullopt;
    std::vector<std::string> names;
    while (const struct dirent* entry = readdir(folder))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // FNM_PERIOD makes a leading dot match only a literal dot: "*.txt" skips ".a.txt". An
        // empty pattern bypasses this test and lists hidden files too.
        if (!pattern.empty() && fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) != 0)
            continue;
        struct stat st
        {
        };
        // Resolved against the open folder, so the name needs no path in front. Flag 0 follows
        // links: a link to a regular file is listed, a dangling one is skipped.
        if (fstatat(dirfd(folder), name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        names.push_back(name);
    }
    closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

bool keStdoutIsTerminal()
{
    return isatty(STDOUT_FILENO) == 1;
}

std::optional<KeSafeDir> KeSafeDir::openInCurrent(const std::string& name, std::string& outError)
{
    Descriptor current(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current)
    {
        outError = reason(".");
        return std::nullopt;
    }
    // Borrows the descriptor of `current` just to reuse openChild; both objects hold the same
    // number until fd_ is reset below, which prevents a second close.
    KeSafeDir here(current.get());
    auto child = here.openChild(name, outError);
    here.fd_ = -1; // owned by `current`
    return child;
}

std::optional<KeSafeDir> KeSafeDir::openChild(const std::string& name, std::string& outError) const
{
    if (!isPlainName(name))
    {
        outError = "'" + name + "' is not a plain folder name";
        return std::nullopt;
    }
    // An existing entry of any kind is accepted here; the openat that follows decides whether it
    // is a real folder.
    if (mkdirat(fd_, name.c_str(), 0755) != 0 && errno != EEXIST)
    {
        outError = reason(name);
        return std::nullopt;
    }
    const int fd = openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        outError = errno == ELOOP || errno == ENOTDIR ? name + " is a symbolic link or not a folder"
                                                      : reason(name);
        return std::nullopt;
    }
    return KeSafeDir(fd);
}

bool KeSafeDir::writeFile(const std::string& name, std::span<const uint8_t> bytes,
                          std::string& outError) const
{
    if (!isPlainName(name))
    {
        outError = "'" + name + "' is not a plain file name";
        return false;
    }
    std::random_device random;
    std::string temporary;
    int fd = -1;
    // Only a name collision is worth another try; any other error ends the loop at once. O_EXCL
    // guarantees that the file is newly created.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temporary = ".kest-extract-" + std::to_string(random()) + ".tmp";
        fd = openat(fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        outError = reason(name);
        return false;
    }
    Descriptor out(fd);
    // The temporary file sits in the target folder because a rename cannot cross file systems. The
    // final name appears only after all bytes were written.
    if (!writeAll(out.get(), bytes.data(), bytes.size()) ||
        renameat(fd_, temporary.c_str(), fd_, name.c_str()) != 0)
    {
        // The reason is taken before unlinkat, which may change errno.
        outError = reason(name);
        unlinkat(fd_, temporary.c_str(), 0);
        return false;
    }
    return true;
}

KeSafeDir::~KeSafeDir()
{
    if (fd_ >= 0)
        close(fd_);
}

// The source is left at -1 so that its destructor closes nothing.
KeSafeDir::KeSafeDir(KeSafeDir&& other) noexcept : fd_(other.fd_)
{
    other.fd_ = -1;
}

KeSafeDir& KeSafeDir::operator=(KeSafeDir&& other) noexcept
{
    // Without this test a self-move would close the folder and leave the object with -1.
    if (this != &other)
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}
