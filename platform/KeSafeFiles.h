// File operations of the packager and of packed executables where a careless
// open would hand control to someone else: copying the executable, reading an
// archive another user could have planted, listing folders by wildcard, and
// writing extracted files without following links placed in the way.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Whether two paths name the same file (device and inode); false when either
// does not exist.
bool keIsSameFile(const std::string& a, const std::string& b);

// Copies the first `length` bytes of `source` to a new file `target` (mode
// 0755); a file or link of that name is removed first, never written through.
bool keCopyFilePrefix(const std::string& source, uint64_t length, const std::string& target,
                      std::string& outError);

// Removes a file; true when it is gone (also when it never was). A symbolic
// link is removed itself, never what it points at.
bool keRemoveFileIfPresent(const std::string& path, std::string& outError);

// Reads a whole regular file of at most maxSize bytes.
std::optional<std::vector<uint8_t>> keReadWholeFile(const std::string& path, uint64_t maxSize,
                                                    std::string& outError);

// Reads a file the running user may trust to run: it belongs to the user and
// neither other users nor a group other than the user's own can write it. The
// checks and the read use one open descriptor, so the file cannot be swapped
// in between. Nothing, with the reason, otherwise.
std::optional<std::vector<uint8_t>> keReadOwnFile(const std::string& path, uint64_t maxSize,
                                                  std::string& outError);

// The same checks without reading (for a first look; the read checks again).
bool keCheckOwnFile(const std::string& path, std::string& outError);

// Whether the file exists (without following a final symbolic link).
bool keFileIsPresent(const std::string& path);

// The regular files directly in `dir` whose names match the shell wildcard
// `pattern` (fnmatch, case-sensitive as the file system is; an empty pattern
// matches every file), sorted by name. Sub-folders are never entered.
// Nothing when the folder cannot be read.
std::optional<std::vector<std::string>> keListMatchingFiles(const std::string& dir,
                                                            const std::string& pattern);

// Whether standard output is a terminal (progress lines go there only).
bool keStdoutIsTerminal();

// A directory opened for writing extracted files: each step opens the next
// folder by name relative to the last, without following symbolic links, so a
// link planted at any step stops the extraction instead of redirecting it.
class KeSafeDir
{
public:
    // Creates (when missing) and opens `name` in the current directory.
    static std::optional<KeSafeDir> openInCurrent(const std::string& name, std::string& outError);
    // Creates (when missing) and opens the sub-folder `name`.
    std::optional<KeSafeDir> openChild(const std::string& name, std::string& outError) const;
    // Writes the file `name` (a plain name, no "/") through a private
    // temporary file renamed into place: an existing link of that name is
    // replaced, never followed.
    bool writeFile(const std::string& name, std::span<const uint8_t> bytes,
                   std::string& outError) const;

    ~KeSafeDir();
    KeSafeDir(KeSafeDir&& other) noexcept;
    KeSafeDir& operator=(KeSafeDir&& other) noexcept;
    KeSafeDir(const KeSafeDir&) = delete;
    KeSafeDir& operator=(const KeSafeDir&) = delete;

private:
    explicit KeSafeDir(int fd) : fd_(fd) {}
    int fd_ = -1;
};
