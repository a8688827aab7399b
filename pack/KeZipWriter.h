// Writing a zip archive with libzip: one entry per file, deflated at level 6,
// or stored when a sample shows that deflate would not make it smaller.
// The entries are compressed when the archive is closed; until then the
// writer keeps their bytes, and nothing exists at the path. A writer dropped
// without close() leaves no file behind.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

struct zip;

class KeZipWriter
{
public:
    // Prepares an archive at path (an existing file there is replaced on close).
    static std::unique_ptr<KeZipWriter> create(const std::string& path, std::string& outError);
    ~KeZipWriter();
    KeZipWriter(const KeZipWriter&) = delete;
    KeZipWriter& operator=(const KeZipWriter&) = delete;

    // Adds an entry; a second entry of the same name is refused.
    bool add(const std::string& entryName, std::vector<uint8_t> bytes, std::string& outError);
    bool contains(const std::string& entryName) const;

    // Compresses and writes the archive; `progress` (0..1) is called while
    // it does, when given.
    bool close(std::string& outError, std::function<void(double)> progress = {});

    const std::string& path() const { return path_; }
    size_t entryCount() const { return entryCount_; }
    uint64_t bytesIn() const { return bytesIn_; }

private:
    KeZipWriter(zip* archive, std::string path) : archive_(archive), path_(std::move(path)) {}
    zip* archive_;
    std::string path_;
    std::list<std::vector<uint8_t>> held_; // libzip reads them at close
    std::function<void(double)> progress_;
    size_t entryCount_ = 0;
    uint64_t bytesIn_ = 0;
};
