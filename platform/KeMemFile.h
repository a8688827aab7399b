// A file that lives only in memory but has a path, for libraries that can
// only open files by name (the INI reader) while the bytes come from a
// mounted archive.
#pragma once

#include <cstdint>
#include <span>
#include <string>

class KeMemFile
{
public:
    // Holds a copy of the bytes; check valid() before using path().
    explicit KeMemFile(std::span<const uint8_t> bytes);
    ~KeMemFile();
    KeMemFile(const KeMemFile&) = delete;
    KeMemFile& operator=(const KeMemFile&) = delete;

    bool valid() const { return fd_ >= 0; }
    // A path that opens the bytes for reading while this object lives.
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};
