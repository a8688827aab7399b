/*
 * Writes, finds and checks a payload stored at the end of an executable. Appending writes the
 * payload and then a trailer holding its length, checksum and kind. Reading goes the other way:
 * the probe inspects the last bytes of the file, validates the trailer and counts back from it to
 * the payload's offset. Only the full read touches the payload bytes and compares their checksum,
 * so a probe that reports Present says nothing about the payload's content.
 */
#include "platform/KeExePayload.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace
{

constexpr char kMagic[8] = {'K', 'E', 'S', 'T', 'P', 'A', 'K', '1'};

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// Fills the whole buffer or fails. pread may deliver less than asked, so the loop advances until
// nothing is left; it takes an explicit offset and leaves the descriptor's position alone.
bool readAt(int fd, uint64_t offset, uint8_t* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = pread(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before the requested range did, which counts as a failure like
        // a read error.
        if (n <= 0)
            return false;
        data += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Starts at the highest byte and shifts down to the lowest, so the result does not depend on the
// machine's byte order: bytes 34 12 (hex) give 0x12, then 0x1234.
uint64_t loadLE(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

void storeLE(uint8_t* p, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t crcOf(std::span<const uint8_t> data)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    size_t done = 0;
    while (done < data.size())
    {
        // zlib takes a 32-bit length, so larger data goes through in pieces of at most 1 GiB.
        // Passing the running value back in gives the same checksum as one single call.
        const size_t chunk = std::min<size_t>(data.size() - done, 1u << 30);
        crc = crc32(crc, data.data() + done, static_cast<uInt>(chunk));
        done += chunk;
    }
    return static_cast<uint32_t>(crc);
}

void setError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

} // namespace

std::vector<uint8_t> keMakePayloadTrailer(std::span<const uint8_t> payload, uint32_t kind)
{
    std::vector<uint8_t> trailer(KE_PAYLOAD_TRAILER_SIZE, 0);
    std::memcpy(trailer.data(), kMagic, sizeof kMagic);
    // Field offsets within the trailer: magic at 0, length at 8, checksum at 16, kind at 20. The
    // probe reads the same offsets, so both must change together.
    storeLE(trailer.data() + 8, payload.size(), 8);
    storeLE(trailer.data() + 16, crcOf(payload), 4);
    storeLE(trailer.data() + 20, kind, 4);
    return trailer;
}

// The state starts as Absent, and a file that cannot be opened or read, is not a regular file or
// is shorter than the magic returns that way.
KePayloadProbe keProbeExePayload(const std::string& path)
{
    KePayloadProbe probe;
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return probe;
    struct stat st
    {
    };
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return probe;
    const auto size = static_cast<uint64_t>(st.st_size);

    // Twice the trailer: a trailer cut short or followed by stray bytes still
    // shows its magic there, and must not pass for a plain executable.
    const uint64_t tailSize = std::min<uint64_t>(size, 2 * KE_PAYLOAD_TRAILER_SIZE);
    std::array<uint8_t, 2 * KE_PAYLOAD_TRAILER_SIZE> tail{};
    if (tailSize < sizeof kMagic || !readAt(fd.get(), size - tailSize, tail.data(), tailSize))
        return probe;
    // SIZE_MAX marks a file too short for a whole trailer; the magic search below still runs on
    // it.
    const size_t trailerAt = tailSize >= KE_PAYLOAD_TRAILER_SIZE
                                 ? static_cast<size_t>(tailSize - KE_PAYLOAD_TRAILER_SIZE)
                                 : SIZE_MAX;
    if (trailerAt == SIZE_MAX || std::memcmp(tail.data() + trailerAt, kMagic, sizeof kMagic) != 0)
    {
        // In a full 48-byte tail an intact trailer starts at 24. Five stray bytes after it move
        // the magic to 19; a trailer missing its last four bytes has it at 28.
        for (size_t at = 0; at + sizeof kMagic <= tailSize; ++at)
            if (std::memcmp(tail.data() + at, kMagic, sizeof kMagic) == 0)
            {
                probe.state = EKePayloadState::Damaged;
                probe.problem = "the packed data's trailer is cut short or followed by stray bytes";
                return probe;
            }
        return probe;
    }

    const uint8_t* trailer = tail.data() + trailerAt;
    // From here the magic is in place, so any check that fails returns Damaged, not Absent.
    probe.state = EKePayloadState::Damaged;
    const uint64_t length = loadLE(trailer + 8, 8);
    // The subtraction cannot wrap, since a whole trailer was found. Adding to length instead could
    // overflow when the stored value is huge.
    if (length > size - KE_PAYLOAD_TRAILER_SIZE)
    {
        probe.problem = "the packed data's length is larger than the file";
        return probe;
    }
    const auto kind = static_cast<uint32_t>(loadLE(trailer + 20, 4));
    if (kind != KE_PAYLOAD_DATA && kind != KE_PAYLOAD_ENGINE)
    {
        probe.problem = "the packed data is of an unknown kind";
        return probe;
    }
    probe.state = EKePayloadState::Present;
    probe.location.length = length;
    // For a 1000-byte file with a 100-byte payload the trailer starts at 976 and the payload at
    // 876.
    probe.location.offset = size - KE_PAYLOAD_TRAILER_SIZE - length;
    probe.location.crc = static_cast<uint32_t>(loadLE(trailer + 16, 4));
    probe.location.kind = kind;
    return probe;
}

// Damaged and Absent both come back as nullopt; keProbeExePayload tells them apart.
std::optional<KePayloadLocation> keFindExePayload(const std::string& path)
{
    const KePayloadProbe probe = keProbeExePayload(path);
    if (probe.state != EKePayloadState::Present)
        return std::nullopt;
    return probe.location;
}

bool keReadExePayload(const std::string& path, std::vector<uint8_t>& out, std::string* error)
{
    const KePayloadProbe probe = keProbeExePayload(path);
    if (probe.state == EKePayloadState::Damaged)
    {
        setError(error, path + ": " + probe.problem);
        return false;
    }
    if (probe.state == EKePayloadState::Absent)
    {
        setError(error, path + " carries no payload");
        return false;
    }
    const KePayloadLocation* location = &probe.location;
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
    {
        setError(error, path + ": " + std::strerror(errno));
        return false;
    }
    std::vector<uint8_t> data;
    try
    {
        // The probe has already limited the length to the file's size, so a corrupt trailer cannot
        // ask for more than that.
        data.resize(location->length);
    }
    catch (const std::bad_alloc&)
    {
        setError(error, path + ": payload too large");
        return false;
    }
    if (!readAt(fd.get(), location->offset, data.data(), data.size()))
    {
        setError(error, path + ": cannot read the payload");
        return false;
    }
    if (crcOf(data) != location->crc)
    {
        setError(error, path + ": the packed data does not match its checksum");
        return false;
    }
    // The caller's vector is replaced only after the checksum matches; every failure above leaves
    // it as it was.
    out = std::move(data);
    return true;
}

bool keAppendExePayload(const std::string& path, std::span<const uint8_t> payload,
                        std::string* error, uint32_t kind)
{
    // Without O_CREAT a missing file is an error, and O_APPEND puts each write at the current end
    // of the file.
    FileDescriptor fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (!fd)
    {
        setError(error, path + ": " + std::strerror(errno));
        return false;
    }
    const auto trailer = keMakePayloadTrailer(payload, kind);
    // The trailer must go last, because the probe looks for it at the very end of the file.
    for (auto part : {payload, std::span<const uint8_t>(trailer)})
    {
        const uint8_t* data = part.data();
        size_t size = part.size();
        while (size > 0)
        {
            const ssize_t n = write(fd.get(), data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                setError(error, path + ": " + std::strerror(errno));
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
    }
    return true;
}
