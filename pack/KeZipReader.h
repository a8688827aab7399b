// Opening zip archives that came from outside: packed data read from an
// executable or an archive file beside it. Before anything mounts or extracts
// an archive, every entry is checked here, as the two readers that will see
// it read it: libzip reads the central directory, Irrlicht's zip reader (the
// mount) walks the local headers from the start. Both views must agree, and
// every name must stay inside the archive root and every size within limits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct zip;

struct SKeZipLimits
{
    uint64_t maxEntrySize = uint64_t{1} << 30; // 1 GiB unpacked per entry
    uint64_t maxTotalSize = uint64_t{4} << 30; // 4 GiB unpacked in all
    size_t maxEntries = 100000;
};

struct SKeZipEntry
{
    std::string name;
    uint64_t size = 0;           // unpacked
    uint64_t compressedSize = 0; // as stored
    bool isDirectory = false;    // the name ends with "/"
};

// Whether an entry name may be used as a path below the archive root: not
// empty, not absolute ("/x", "\x", "C:x"), no ".." step, no NUL, no
// backslash (the engine's archive names use "/" only).
bool keIsSafeEntryName(const std::string& name);

class KeZipReader
{
public:
    // Checks the archive in `bytes` (which must outlive the reader) and opens
    // it; nothing, with the reason, when any check fails.
    static std::optional<KeZipReader> open(std::span<const uint8_t> bytes,
                                           const SKeZipLimits& limits, std::string& outError);
    ~KeZipReader();
    KeZipReader(KeZipReader&& other) noexcept;
    KeZipReader& operator=(KeZipReader&& other) noexcept;
    KeZipReader(const KeZipReader&) = delete;
    KeZipReader& operator=(const KeZipReader&) = delete;

    const std::vector<SKeZipEntry>& entries() const { return entries_; }
    // The unpacked bytes of an entry, checked against its size and CRC.
    std::optional<std::vector<uint8_t>> read(size_t index, std::string& outError) const;

private:
    KeZipReader(zip* archive, std::vector<SKeZipEntry> entries)
        : archive_(archive), entries_(std::move(entries))
    {
    }
    zip* archive_ = nullptr;
    std::vector<SKeZipEntry> entries_;
};

// The checks of KeZipReader::open alone (for a mount that reads the bytes
// through another reader).
bool keCheckZipArchive(std::span<const uint8_t> bytes, const SKeZipLimits& limits,
                       std::string& outError);
