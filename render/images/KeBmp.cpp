/*
 * Turns an in-memory BMP file into a top-down array of 0xAARRGGBB pixels. keDecodeBmp drives one
 * KeByteReader through header, masks and colour table in that order, since each step starts where
 * the one before left the reader, then seeks to the pixel data. The header facts travel in a
 * BmpInfo, which isSupported must accept before the bit depth is used for table sizes, strides or
 * shifts. RowDecoder then converts single pixels, and the output gets its dimensions only after
 * the last check, so a refused file leaves an empty picture and a message.
 */
#include "render/images/KeBmp.h"

#include "core/KeByteReader.h"

#include <bit>

namespace
{
constexpr uint32_t kRgb = 0;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;

struct BmpInfo
{
    uint32_t dataOffset = 0;
    uint32_t headerSize = 0;
    int64_t width = 0;
    int64_t height = 0;
    uint16_t bits = 0;
    uint32_t compression = kRgb;
    uint32_t coloursUsed = 0;
    uint32_t masks[4] = {}; // red, green, blue, alpha
};

bool readInfo(KeByteReader& reader, BmpInfo& info, std::string& outError)
{
    uint16_t planes = 0;
    // The first ten bytes hold the signature, file size and reserved fields. The data offset
    // follows at 10 and the header size at 14, which is why later seeks go to 14 + headerSize.
    if (!reader.skip(10) || !reader.readLE(info.dataOffset) || !reader.readLE(info.headerSize))
        return outError = "truncated header", false;
    // The core header has unsigned 16-bit dimensions and no compression field, so compression
    // keeps its kRgb default and the rows count as bottom-up.
    if (info.headerSize == 12)
    {
        uint16_t width = 0;
        uint16_t height = 0;
        if (!reader.readLE(width) || !reader.readLE(height) || !reader.readLE(planes) ||
            !reader.readLE(info.bits))
            return outError = "truncated header", false;
        info.width = width;
        info.height = height;
        return true;
    }
    int32_t width = 0;
    int32_t height = 0;
    if (info.headerSize < 40 || !reader.readLE(width) || !reader.readLE(height) ||
        !reader.readLE(planes) || !reader.readLE(info.bits) || !reader.readLE(info.compression) ||
        !reader.skip(12) || !reader.readLE(info.coloursUsed) || !reader.skip(4))
        return outError = "truncated or unknown header", false;
    info.width = width;
    info.height = height;
    if (info.compression == kBitFields || info.compression == kAlphaBitFields)
    {
        // The masks follow a 40-byte header and are part of the longer ones.
        const size_t count = info.compression == kAlphaBitFields || info.headerSize >= 56 ? 4 : 3;
        for (size_t i = 0; i < count; ++i)
            if (!reader.readLE(info.masks[i]))
                return outError = "truncated colour masks", false;
        // Longer headers have further fields after the masks, so jump to their end. Behind a
        // 40-byte header the reader already stands past the masks, where a colour table would
        // begin.
        if (info.headerSize > 40 && !reader.seek(14 + size_t{info.headerSize}))
            return outError = "truncated header", false;
    }
    else if (!reader.seek(14 + size_t{info.headerSize}))
        return outError = "truncated header", false;
    return true;
}

bool readPalette(KeByteReader& reader, const BmpInfo& info, std::vector<uint32_t>& palette,
                 std::string& outError)
{
    if (info.bits > 8)
        return true;
    const size_t most = size_t{1} << info.bits;
    // Zero stands for a full table, and larger counts are capped: 300 at 8 bits gives 256 entries.
    const size_t count = info.coloursUsed == 0 ? most : std::min<size_t>(info.coloursUsed, most);
    const size_t entryBytes = info.headerSize == 12 ? 3 : 4;
    const auto table = reader.bytes(count * entryBytes);
    if (!table)
        return outError = "truncated colour table", false;
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* e = table->data() + i * entryBytes;
        palette.push_back(keArgb(255, e[2], e[1], e[0]));
    }
    return true;
}

// Scales the bits under the mask to 0-255, or returns `none` for an absent channel. With mask
// 0x7C00 and value 0x4000 the shift is 10, the field 16 of at most 31, and the result 16 * 255 /
// 31 = 131. The product is 64-bit because a wide mask would overflow 32 bits.
uint8_t maskedChannel(uint32_t value, uint32_t mask, uint8_t none)
{
    if (mask == 0)
        return none;
    const int shift = std::countr_zero(mask);
    const uint64_t top = mask >> shift;
    return static_cast<uint8_t>(uint64_t{(value & mask) >> shift} * 255u / top);
}

class RowDecoder
{
public:
    RowDecoder(const BmpInfo& info, std::vector<uint32_t> palette)
        : info_(info), palette_(std::move(palette))
    {
        // Uncompressed 16-bit files carry no masks and mean 5 bits per channel. The alpha mask
        // stays 0, so masked() makes these pixels opaque.
        if (info.compression == kRgb && info.bits == 16)
        {
            info_.masks[0] = 0x7C00;
            info_.masks[1] = 0x03E0;
            info_.masks[2] = 0x001F;
        }
    }

    uint32_t pixel(const uint8_t* row, uint32_t x) const
    {
        switch (info_.bits)
        {
        case 1:
        case 4:
        case 8:
        {
            // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 2 starts at
            // bit 8 and takes the upper half of byte 1 (shift 4), x = 3 the lower half (shift 0).
            const size_t bit = size_t{x} * info_.bits;
            const unsigned index =
                (row[bit / 8] >> (8 - info_.bits - bit % 8)) & ((1u << info_.bits) - 1u);
            // Indices past a short colour table read as black.
            return index < palette_.size() ? palette_[index] : keArgb(255, 0, 0, 0);
        }
        case 24:
            return keArgb(255, row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
        case 16:
            return masked(row[x * 2] | uint32_t{row[x * 2 + 1]} << 8);
        default:
        {
            const uint8_t* p = row + size_t{x} * 4;
            const uint32_t v =
                p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
            return info_.compression == kRgb ? keArgb(255, p[2], p[1], p[0]) : masked(v);
        }
        }
    }

private:
    uint32_t masked(uint32_t v) const
    {
        return keArgb(maskedChannel(v, info_.masks[3], 255), maskedChannel(v, info_.masks[0], 0),
                      maskedChannel(v, info_.masks[1], 0), maskedChannel(v, info_.masks[2], 0));
    }

    BmpInfo info_;
    std::vector<uint32_t> palette_;
};

bool isSupported(const BmpInfo& info)
{
    const uint16_t b = info.bits;
    if (info.compression == kRgb)
        return b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32;
    return (info.compression == kBitFields || info.compression == kAlphaBitFields) &&
           (b == 16 || b == 32);
}
} // namespace

bool keIsBmpSignature(std::span<const uint8_t> bytes)
{
    return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

bool keDecodeBmp(std::span<const uint8_t> bytes, uint64_t maxPixels, SKeArgbPicture& out,
                 std::string& outError)
{
    out = {};
    if (!keIsBmpSignature(bytes))
        return outError = "wrong signature", false;
    KeByteReader reader(bytes);
    BmpInfo info;
    if (!readInfo(reader, info, outError))
        return false;
    if (!isSupported(info))
        return outError = "unsupported pixel format or compression", false;
    const bool topFirst = info.height < 0;
    const uint64_t width = info.width > 0 ? uint64_t(info.width) : 0;
    // Negating is done in 64 bits, where even the lowest 32-bit height has a positive counterpart.
    const uint64_t height = uint64_t(topFirst ? -info.height : info.height);
    if (width == 0 || height == 0)
        return outError = "zero dimension", false;
    if (width * height > maxPixels)
        return outError = "too large", false;
    std::vector<uint32_t> palette;
    if (!readPalette(reader, info, palette, outError))
        return false;
    // Rows are padded to four bytes: 5 pixels of 24 bits need 15 bytes and take (120 + 31) / 32 *
    // 4 = 16.
    const uint64_t stride = (width * info.bits + 31) / 32 * 4;
    // Checking all rows at once is what lets the loop below dereference each bytes() result
    // without a test.
    if (!reader.seek(info.dataOffset) || stride * height > reader.remaining())
        return outError = "truncated pixel data", false;

    const RowDecoder decoder(info, std::move(palette));
    out.width = static_cast<uint32_t>(width);
    out.height = static_cast<uint32_t>(height);
    out.argb.resize(size_t(width * height));
    for (uint32_t row = 0; row < out.height; ++row)
    {
        const uint8_t* data = reader.bytes(size_t(stride))->data();
        const uint32_t y = topFirst ? row : out.height - 1 - row;
        for (uint32_t x = 0; x < out.width; ++x)
            out.argb[size_t{y} * out.width + x] = decoder.pixel(data, x);
    }
    return true;
}
