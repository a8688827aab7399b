/*
 * Decodes non-interlaced 16-bit greyscale PNG data into native-order samples. keDecodePng16Grey
 * first gathers the header and the joined IDAT data, then checks the dimensions, inflates to
 * exactly the size they imply, and undoes the row filters from top to bottom. The order matters:
 * the size limit has to hold before inflating, and each row needs the finished row above it. The
 * output dimensions are set last, so a failure leaves an empty picture.
 */
#include "render/images/KePng16.h"

#include "core/KeByteReader.h"
#include "render/images/KeImageSize.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

namespace
{

// Also the distance the row filters look back, since they predict from the same byte of the
// neighbouring sample.
constexpr size_t kBytesPerSample = 2;

struct Header
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t interlace = 0;
};

// Reads the IHDR fields in file order and accepts only the one format decoded here. Dimensions and
// interlacing are passed on for keDecodePng16Grey to judge.
bool readHeader(KeByteReader& chunk, Header& header)
{
    uint8_t depth = 0, colour = 0, compression = 0, filter = 0;
    return chunk.readBE(header.width) && chunk.readBE(header.height) && chunk.readU8(depth) &&
           chunk.readU8(colour) && chunk.readU8(compression) && chunk.readU8(filter) &&
           chunk.readU8(header.interlace) && depth == 16 && colour == 0 && compression == 0 &&
           filter == 0;
}

// Every IDAT chunk's data, in order, up to IEND.
bool collectImageData(KeByteReader& reader, Header& header, std::vector<uint8_t>& compressed)
{
    bool haveHeader = false;
    // Success is possible only at IEND, after an IHDR. Unknown chunks go by the case of their
    // first letter, bit 0x20: tEXt is passed over, PLTE is refused.
    while (!reader.atEnd())
    {
        uint32_t length = 0;
        char type[4];
        if (!reader.readBE(length) || !reader.read(type, 4))
            return false;
        auto data = reader.sub(length);
        uint32_t crc = 0;
        if (!data || !reader.readBE(crc))
            return false;
        if (std::memcmp(type, "IHDR", 4) == 0)
        {
            if (haveHeader || !readHeader(*data, header))
                return false;
            haveHeader = true;
        }
        else if (std::memcmp(type, "IDAT", 4) == 0)
        {
            // The chunks are pieces of a single zlib stream, cut at arbitrary places, so they must
            // be joined before inflating.
            const auto bytes = data->rest();
            compressed.insert(compressed.end(), bytes.begin(), bytes.end());
        }
        else if (std::memcmp(type, "IEND", 4) == 0)
            return haveHeader;
        else if (!(type[0] & 0x20))
            return false; // an unknown critical chunk
    }
    return false;
}

// Inflates in steps, growing the output only as data arrive; true when the
// stream ends with exactly `size` bytes.
bool inflateExactly(const std::vector<uint8_t>& compressed, size_t size, std::vector<uint8_t>& out)
{
    constexpr size_t kStep = 1 << 16;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    out.clear();
    int result = Z_OK;
    // The limit is one byte above the expected size, so a stream that is too long shows up as size
    // + 1 bytes instead of looking complete. A stream cut short ends the loop when inflate can
    // make no more progress.
    while (result == Z_OK && out.size() < size + 1)
    {
        const size_t have = out.size();
        out.resize(std::min(have + kStep, size + 1));
        stream.next_out = out.data() + have;
        stream.avail_out = static_cast<uInt>(out.size() - have);
        result = inflate(&stream, Z_NO_FLUSH);
        // Drops the part of the step that inflate did not fill, so out.size() is the count of
        // bytes produced.
        out.resize(out.size() - stream.avail_out);
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            break;
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END && out.size() == size;
}

// Picks whichever of left, above and upper left is nearest to a + b - c, with ties going in that
// order. For 10, 20, 10 the estimate is 20, so b wins.
uint8_t paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Works in place from left to right, so the left neighbour is already restored when it is read.
// `previous` must be the restored row above, or empty for the first row, which then counts as
// zeros.
bool unfilterRow(uint8_t filter, std::span<uint8_t> row, std::span<const uint8_t> previous)
{
    for (size_t i = 0; i < row.size(); ++i)
    {
        const int a = i >= kBytesPerSample ? row[i - kBytesPerSample] : 0;
        const int b = previous.empty() ? 0 : previous[i];
        const int c = i >= kBytesPerSample && !previous.empty() ? previous[i - kBytesPerSample] : 0;
        switch (filter)
        {
        case 0:
            break;
        case 1:
            row[i] = static_cast<uint8_t>(row[i] + a);
            break;
        case 2:
            row[i] = static_cast<uint8_t>(row[i] + b);
            break;
        case 3:
            // The average is taken in int, so 200 and 100 give 150; only the final sum wraps to 8
            // bits.
            row[i] = static_cast<uint8_t>(row[i] + (a + b) / 2);
            break;
        case 4:
            row[i] = static_cast<uint8_t>(row[i] + paeth(a, b, c));
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace

bool keIsPng16Grey(std::span<const uint8_t> bytes)
{
    // 29 bytes reach the end of the IHDR fields: 8 of signature, 8 of chunk length and type, 13 of
    // data. Depth is at 24 and colour type at 25.
    return bytes.size() >= 29 && keIsPngSignature(bytes) &&
           std::memcmp(bytes.data() + 12, "IHDR", 4) == 0 && bytes[24] == 16 && bytes[25] == 0;
}

bool keDecodePng16Grey(std::span<const uint8_t> bytes, SKePng16Picture& out, uint64_t maxSamples)
{
    out = {};
    if (!keIsPng16Grey(bytes))
        return false;
    KeByteReader reader(bytes);
    reader.skip(KE_PNG_SIGNATURE_SIZE);
    Header header;
    std::vector<uint8_t> compressed;
    if (!collectImageData(reader, header, compressed))
        return false;
    // Interlaced pictures are not made by any tool the engine's data come from.
    if (header.width == 0 || header.height == 0 || header.interlace != 0 ||
        uint64_t{header.width} * header.height > std::min(maxSamples, KE_PNG16_MAX_SAMPLES))
        return false;
    const size_t stride = size_t{header.width} * kBytesPerSample;
    std::vector<uint8_t> filtered;
    // Each row has a filter byte in front: 3 x 2 samples inflate to 2 * (6 + 1) = 14 bytes.
    if (!inflateExactly(compressed, size_t{header.height} * (stride + 1), filtered))
        return false;
    out.samples.resize(size_t{header.width} * header.height);
    std::span<const uint8_t> previous;
    for (uint32_t y = 0; y < header.height; ++y)
    {
        const std::span<uint8_t> line(filtered.data() + y * (stride + 1), stride + 1);
        const std::span<uint8_t> row = line.subspan(1);
        if (!unfilterRow(line[0], row, previous))
        {
            out.samples.clear();
            return false;
        }
        for (uint32_t x = 0; x < header.width; ++x)
            out.samples[size_t{y} * header.width + x] =
                static_cast<uint16_t>(row[x * 2] << 8 | row[x * 2 + 1]);
        // A view into `filtered`, which must therefore not be resized while the rows are
        // processed.
        previous = row;
    }
    out.width = header.width;
    out.height = header.height;
    return true;
}
