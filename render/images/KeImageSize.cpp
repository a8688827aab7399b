/*
 * Finds the pixel dimensions of PNG and JPEG data by walking their headers, without decoding any
 * picture data. Both size functions check the signature first and then read through a bounded
 * KeByteReader, so data that end early give no size. For PNG the answer sits at a fixed place,
 * while for JPEG the segments are stepped over one by one until a frame header turns up.
 */
#include "render/images/KeImageSize.h"

#include "core/KeByteReader.h"

#include <array>
#include <cstring>

namespace
{
constexpr std::array<uint8_t, KE_PNG_SIGNATURE_SIZE> kPngSignature = {0x89, 'P',  'N',  'G',
                                                                      '\r', '\n', 0x1A, '\n'};

bool isStartOfFrame(uint8_t marker)
{
    // C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning)
    // share the range without being frames.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// These markers have no length field after them, so reading one would take unrelated bytes for a
// segment size.
bool standsAlone(uint8_t marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}
} // namespace

bool keIsPngSignature(std::span<const uint8_t> bytes)
{
    return bytes.size() >= kPngSignature.size() &&
           std::memcmp(bytes.data(), kPngSignature.data(), kPngSignature.size()) == 0;
}

bool keIsJpegSignature(std::span<const uint8_t> bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::optional<SKeImageSize> kePngSize(std::span<const uint8_t> bytes)
{
    if (!keIsPngSignature(bytes))
        return std::nullopt;
    KeByteReader reader(bytes);
    reader.skip(kPngSignature.size());
    uint32_t length = 0;
    SKeImageSize size;
    // The comma operator fixes the order: the chunk length comes before its type.
    const auto type = (reader.readBE(length), reader.bytes(4));
    if (!type || std::memcmp(type->data(), "IHDR", 4) != 0 || length < 8 ||
        !reader.readBE(size.width) || !reader.readBE(size.height))
        return std::nullopt;
    return size;
}

std::optional<SKeImageSize> keJpegSize(std::span<const uint8_t> bytes)
{
    if (!keIsJpegSignature(bytes))
        return std::nullopt;
    KeByteReader reader(bytes);
    reader.skip(2);
    for (;;)
    {
        uint8_t byte = 0;
        if (!reader.readU8(byte))
            return std::nullopt;
        if (byte != 0xFF)
            continue; // stray bytes between segments
        // Starting from 0xFF enters the loop, which also passes any number of 0xFF fill bytes
        // before the marker code.
        uint8_t marker = 0xFF;
        while (marker == 0xFF)
            if (!reader.readU8(marker))
                return std::nullopt;
        if (standsAlone(marker))
            continue;
        if (marker == 0xD9 || marker == 0xDA)
            return std::nullopt; // image end or scan data before any frame
        uint16_t length = 0;
        // The length counts its own two bytes. A smaller value would wrap around in the
        // subtraction below; a length of 16 skips 14.
        if (!reader.readBE(length) || length < 2)
            return std::nullopt;
        if (isStartOfFrame(marker))
        {
            // A frame header stores height before width, the reverse of SKeImageSize.
            uint8_t precision = 0;
            uint16_t height = 0;
            uint16_t width = 0;
            if (!reader.readU8(precision) || !reader.readBE(height) || !reader.readBE(width))
                return std::nullopt;
            return SKeImageSize{width, height};
        }
        if (!reader.skip(size_t{length} - 2))
            return std::nullopt;
    }
}
