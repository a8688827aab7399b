/*
 * Turns the bytes of a TGA picture into ARGB pixels, top row first. keDecodeTga drives one reader
 * through the data in file order: header, identification bytes, colour map, then pixels, so each
 * step has to consume exactly its own part for the next to start in the right place. TgaDecoder
 * fills a buffer in the order the file stores pixels, and the closing loop moves them to their
 * places for the picture's origin. A step that fails leaves its reason in outError and ends the
 * decoding.
 */
#include "render/images/KeTga.h"

#include "core/KeByteReader.h"

#include <algorithm>
#include <utility>

namespace
{
struct TgaHeader
{
    uint8_t idLength = 0;
    uint8_t mapType = 0;
    uint8_t imageType = 0;
    uint16_t mapFirst = 0;
    uint16_t mapLength = 0;
    uint8_t mapEntryBits = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t depth = 0;
    uint8_t descriptor = 0;
};

enum class TgaKind
{
    Mapped,
    TrueColour,
    Grey,
};

// Reads the 18 header bytes in file order. The chain of && stops at the first failed read. The two
// origin coordinates are read just to move the reader past them.
bool readHeader(KeByteReader& reader, TgaHeader& h)
{
    uint16_t originX = 0;
    uint16_t originY = 0;
    return reader.readU8(h.idLength) && reader.readU8(h.mapType) && reader.readU8(h.imageType) &&
           reader.readLE(h.mapFirst) && reader.readLE(h.mapLength) &&
           reader.readU8(h.mapEntryBits) && reader.readLE(originX) && reader.readLE(originY) &&
           reader.readLE(h.width) && reader.readLE(h.height) && reader.readU8(h.depth) &&
           reader.readU8(h.descriptor);
}

// Rounds up to whole bytes, so 15 bits take (15 + 7) / 8 = 2 bytes and 24 bits take 3.
size_t bytesFor(unsigned bits)
{
    return (bits + 7) / 8;
}

bool isColourDepth(unsigned bits)
{
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// Widens a value of 0 to 31 to the full byte range by repeating its top bits at the bottom: 31
// gives 248 | 7 = 255 and 16 gives 128 | 4 = 132. A plain shift would stop at 248, so white would
// come out grey.
uint8_t expandFive(unsigned value)
{
    return static_cast<uint8_t>(value << 3 | value >> 2);
}

// A true-colour pixel or colour-map entry, stored blue first.
uint32_t colourOf(const uint8_t* p, unsigned bits)
{
    if (bits == 15 || bits == 16)
    {
        // Little-endian word with red in bits 10 to 14, green in 5 to 9 and blue in 0 to 4: 0x7C00
        // is pure red. The top bit is ignored and the pixel is made opaque.
        const unsigned v = p[0] | unsigned{p[1]} << 8;
        return keArgb(255, expandFive(v >> 10 & 31), expandFive(v >> 5 & 31), expandFive(v & 31));
    }
    if (bits == 24)
        return keArgb(255, p[2], p[1], p[0]);
    return keArgb(p[3], p[2], p[1], p[0]);
}

class TgaDecoder
{
public:
    TgaDecoder(const TgaHeader& header, TgaKind kind, std::vector<uint32_t> palette)
        : header_(header), kind_(kind), palette_(std::move(palette)),
          pixelBytes_(bytesFor(header.depth))
    {
    }

    bool pixel(const uint8_t* p, uint32_t& out, std::string& outError) const
    {
        switch (kind_)
        {
        case TgaKind::Grey:
            out = keArgb(255, p[0], p[0], p[0]);
            return true;
        case TgaKind::TrueColour:
            out = colourOf(p, header_.depth);
            return true;
        case TgaKind::Mapped:
        {
            const unsigned index = p[0];
            // Indices count from mapFirst, while the palette starts at 0. With mapFirst 16 and 4
            // entries, 16 to 19 are accepted and 20 is refused. The lower bound is tested first
            // because the unsigned subtraction would wrap below it.
            if (index < header_.mapFirst || index - header_.mapFirst >= palette_.size())
            {
                outError = "colour index outside the colour map";
                return false;
            }
            out = palette_[index - header_.mapFirst];
            return true;
        }
        }
        return false;
    }

    // Fills pixels in file order; the caller sizes the vector beforehand, and that size decides
    // how much is read. Raw data go through the same loop as packets of one pixel.
    bool decode(KeByteReader& reader, bool runLength, std::vector<uint32_t>& pixels,
                std::string& outError) const
    {
        size_t done = 0;
        while (done < pixels.size())
        {
            size_t count = 1;
            bool repeated = false;
            if (runLength)
            {
                uint8_t packet = 0;
                if (!reader.readU8(packet))
                    break;
                // The low seven bits hold the count minus one and the top bit marks a run: 0x83
                // repeats one pixel 4 times, 0x03 is followed by 4 separate pixels.
                count = (packet & 0x7Fu) + 1u;
                repeated = (packet & 0x80u) != 0;
            }
            // A run may not spill past the picture.
            count = std::min(count, pixels.size() - done);
            for (size_t i = 0; i < count; ++i)
            {
                // A run stores its pixel once, so just the first round reads from the data and the
                // others copy the result.
                if (repeated && i > 0)
                {
                    pixels[done + i] = pixels[done];
                    continue;
                }
                const auto raw = reader.bytes(pixelBytes_);
                if (!raw)
                {
                    outError = "truncated pixel data";
                    return false;
                }
                if (!pixel(raw->data(), pixels[done + i], outError))
                    return false;
            }
            done += count;
        }
        // Reached with pixels outstanding when the data end where a packet byte should be.
        if (done < pixels.size())
        {
            outError = "truncated pixel data";
            return false;
        }
        return true;
    }

private:
    TgaHeader header_;
    TgaKind kind_;
    std::vector<uint32_t> palette_;
    size_t pixelBytes_;
};

bool kindOf(const TgaHeader& h, TgaKind& kind, std::string& outError)
{
    // Bit 3 is the run-length flag and is masked away here, so types 1 and 9 are both
    // colour-mapped.
    switch (h.imageType & 7u)
    {
    case 1:
        kind = TgaKind::Mapped;
        if (h.mapType != 1 || h.depth != 8 || !isColourDepth(h.mapEntryBits))
        {
            outError = "unsupported colour map";
            return false;
        }
        return true;
    case 2:
        kind = TgaKind::TrueColour;
        if (!isColourDepth(h.depth))
        {
            outError = "unsupported pixel depth";
            return false;
        }
        return true;
    case 3:
        kind = TgaKind::Grey;
        if (h.depth != 8)
        {
            outError = "unsupported pixel depth";
            return false;
        }
        return true;
    default:
        outError = "unsupported image type";
        return false;
    }
}

// A picture that is not colour-mapped may still carry a map. Its bytes are consumed even when keep
// is false, otherwise they would be decoded as pixels.
bool readPalette(KeByteReader& reader, const TgaHeader& h, bool keep,
                 std::vector<uint32_t>& palette, std::string& outError)
{
    if (h.mapType == 0)
        return true;
    const size_t entryBytes = bytesFor(h.mapEntryBits);
    const auto map = reader.bytes(size_t{h.mapLength} * entryBytes);
    if (!map)
    {
        outError = "truncated colour map";
        return false;
    }
    if (keep)
        for (size_t i = 0; i < h.mapLength; ++i)
            palette.push_back(colourOf(map->data() + i * entryBytes, h.mapEntryBits));
    return true;
}
} // namespace

bool keDecodeTga(std::span<const uint8_t> bytes, uint64_t maxPixels, SKeArgbPicture& out,
                 std::string& outError)
{
    // Results are written to out after the last step that can fail, so a refused picture leaves it
    // empty.
    out = {};
    KeByteReader reader(bytes);
    TgaHeader h;
    if (!readHeader(reader, h))
    {
        outError = "truncated header";
        return false;
    }
    TgaKind kind = TgaKind::TrueColour;
    // Tests the type without its run-length bit: 10 becomes 2 and passes, 17 is refused. kindOf
    // alone would take 17 for 1, since it looks at the low three bits.
    if ((h.imageType & ~8u) > 3u || !kindOf(h, kind, outError))
    {
        if (outError.empty())
            outError = "unsupported image type";
        return false;
    }
    if (h.width == 0 || h.height == 0)
    {
        outError = "zero dimension";
        return false;
    }
    // Widened to 64 bits before multiplying, since 65535 x 65535 does not fit an int, and checked
    // before the pixel buffer is allocated.
    if (uint64_t{h.width} * h.height > maxPixels)
    {
        outError = "too large";
        return false;
    }
    std::vector<uint32_t> palette;
    if (!reader.skip(h.idLength))
    {
        outError = "truncated header";
        return false;
    }
    if (!readPalette(reader, h, kind == TgaKind::Mapped, palette, outError))
        return false;
    std::vector<uint32_t> pixels(size_t{h.width} * h.height);
    const TgaDecoder decoder(h, kind, std::move(palette));
    if (!decoder.decode(reader, (h.imageType & 8u) != 0, pixels, outError))
        return false;

    const bool topFirst = (h.descriptor & 0x20u) != 0;
    const bool rightToLeft = (h.descriptor & 0x10u) != 0;
    out.width = h.width;
    out.height = h.height;
    out.argb.resize(pixels.size());
    for (uint32_t row = 0; row < out.height; ++row)
    {
        // Bottom-first pictures are flipped: with a height of 4, stored row 0 goes to y 3. Columns
        // are mirrored the same way for right-to-left storage.
        const uint32_t y = topFirst ? row : out.height - 1 - row;
        for (uint32_t column = 0; column < out.width; ++column)
        {
            const uint32_t x = rightToLeft ? out.width - 1 - column : column;
            out.argb[size_t{y} * out.width + x] = pixels[size_t{row} * out.width + column];
        }
    }
    return true;
}
