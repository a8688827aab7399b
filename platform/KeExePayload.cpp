#include "platform/KeExePayload.h"

#include <array>
#include <cerrno>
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

bool readAt(int fd, uint64_t offset, uint8_t* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = pread(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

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

std::vector<uint8_t> keMakePayloadTrailer(std::span<const uint8_t> payload)
{
    std::vector<uint8_t> trailer(KE_PAYLOAD_TRAILER_SIZE, 0);
    std::memcpy(trailer.data(), kMagic, sizeof kMagic);
    storeLE(trailer.data() + 8, payload.size(), 8);
    storeLE(trailer.data() + 16, crcOf(payload), 4);
    return trailer;
}

std::optional<KePayloadLocation> keFindExePayload(const std::string& path)
{
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    struct stat st
    {
    };
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const auto size = static_cast<uint64_t>(st.st_size);
    if (size < KE_PAYLOAD_TRAILER_SIZE)
        return std::nullopt;

    std::array<uint8_t, KE_PAYLOAD_TRAILER_SIZE> trailer{};
    if (!readAt(fd.get(), size - KE_PAYLOAD_TRAILER_SIZE, trailer.data(), trailer.size()))
        return std::nullopt;
    if (std::memcmp(trailer.data(), kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    const uint64_t length = loadLE(trailer.data() + 8, 8);
    if (length > size - KE_PAYLOAD_TRAILER_SIZE)
        return std::nullopt;
    KePayloadLocation location;
    location.length = length;
    location.offset = size - KE_PAYLOAD_TRAILER_SIZE - length;
    location.crc = static_cast<uint32_t>(loadLE(trailer.data() + 16, 4));
    return location;
}

bool keReadExePayload(const std::string& path, std::vector<uint8_t>& out, std::string* error)
{
    const auto location = keFindExePayload(path);
    if (!location)
    {
        setError(error, path + " carries no payload");
        return false;
    }
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
    {
        setError(error, path + ": " + std::strerror(errno));
        return false;
    }
    std::vector<uint8_t> data;
    try
    {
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
        setError(error, path + ": payload checksum mismatch");
        return false;
    }
    out = std::move(data);
    return true;
}

bool keAppendExePayload(const std::string& path, std::span<const uint8_t> payload,
                        std::string* error)
{
    FileDescriptor fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (!fd)
    {
        setError(error, path + ": " + std::strerror(errno));
        return false;
    }
    const auto trailer = keMakePayloadTrailer(payload);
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
