// The one reader of untrusted bytes: a span and a cursor. Every read checks
// the remaining size first; a failed read leaves the cursor where it was and
// returns false, so parsers can stop with a clear message instead of reading
// past the end.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

class KeByteReader
{
public:
    KeByteReader() = default;
    explicit KeByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t size() const { return bytes_.size(); }
    size_t offset() const { return offset_; }
    size_t remaining() const { return bytes_.size() - offset_; }
    bool atEnd() const { return offset_ == bytes_.size(); }

    bool seek(size_t offset)
    {
        if (offset > bytes_.size())
            return false;
        offset_ = offset;
        return true;
    }

    bool skip(size_t count)
    {
        if (count > remaining())
            return false;
        offset_ += count;
        return true;
    }

    // The next count bytes as a span, advancing past them.
    std::optional<std::span<const uint8_t>> bytes(size_t count)
    {
        if (count > remaining())
            return std::nullopt;
        auto out = bytes_.subspan(offset_, count);
        offset_ += count;
        return out;
    }

    // A sub-reader over the next count bytes (advancing past them).
    std::optional<KeByteReader> sub(size_t count)
    {
        auto span = bytes(count);
        if (!span)
            return std::nullopt;
        return KeByteReader(*span);
    }

    template <class T> bool readLE(T& out)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        return readOrdered(out, false);
    }

    template <class T> bool readBE(T& out)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        return readOrdered(out, true);
    }

    bool readU8(uint8_t& out) { return readLE(out); }

    // Copies count bytes out.
    bool read(void* out, size_t count)
    {
        if (count > remaining())
            return false;
        if (count)
            std::memcpy(out, bytes_.data() + offset_, count);
        offset_ += count;
        return true;
    }

    // Text up to (not including) the first NUL within max bytes; the cursor
    // moves past the NUL. False when no NUL occurs within max bytes.
    bool readCString(std::string_view& out, size_t max)
    {
        const size_t limit = std::min(max, remaining());
        const auto* start = bytes_.data() + offset_;
        const void* nul = std::memchr(start, 0, limit);
        if (!nul)
            return false;
        const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - start);
        out = std::string_view(reinterpret_cast<const char*>(start), length);
        offset_ += length + 1;
        return true;
    }

    std::span<const uint8_t> rest() const { return bytes_.subspan(offset_); }

private:
    template <class T> bool readOrdered(T& out, bool bigEndian)
    {
        if (sizeof(T) > remaining())
            return false;
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, bytes_.data() + offset_, sizeof(T));
        if (bigEndian == (std::endian::native == std::endian::little))
            for (size_t i = 0; i < sizeof(T) / 2; ++i)
                std::swap(raw[i], raw[sizeof(T) - 1 - i]);
        std::memcpy(&out, raw, sizeof(T));
        offset_ += sizeof(T);
        return true;
    }

    std::span<const uint8_t> bytes_;
    size_t offset_ = 0;
};
