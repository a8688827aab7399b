/*
 * Decodes Radiance RGBE pictures into four floats per pixel. keDecodeRadianceHdr reads the text
 * header line by line up to an empty line, takes the dimensions from the next one, and then reads
 * binary scanlines from the same reader. readScanline chooses between the two run-length forms by
 * the first four bytes of each row, and toFloats expands the shared exponent. Each stage that
 * fails has its own error code.
 */
#include "render/images/KeRadianceHdr.h"

#include "core/KeByteReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace
{

constexpr std::string_view kSignature = "#?RADIANCE";

using Rgbe = std::array<uint8_t, 4>;

// One text line without its line feed; false at the end of the data.
bool readLine(KeByteReader& reader, std::string_view& line)
{
    // The line returned is a view into the reader's bytes, not a copy. Without a line feed nothing
    // is consumed.
    const auto rest = reader.rest();
    const void* end = std::memchr(rest.data(), '\n', rest.size());
    if (!end)
        return false;
    const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(end) - rest.data());
    line = std::string_view(reinterpret_cast<const char*>(rest.data()), length);
    reader.skip(length + 1);
    return true;
}

bool parseResolution(std::string_view line, uint32_t& height, uint32_t& width)
{
    // sscanf needs a terminated string, which a view into the file is not.
    const std::string text(line);
    unsigned first = 0, second = 0;
    // Skips the axis labels and keeps the numbers, height first: "-Y 480 +X 640" gives 480 and
    // 640.
    if (std::sscanf(text.c_str(), "%*s %u %*s %u", &first, &second) != 2)
        return false;
    height = first;
    width = second;
    return true;
}

void toFloats(const Rgbe& rgbe, float* out)
{
    if (rgbe[3] == 0)
    {
        out[0] = out[1] = out[2] = 0.f;
    }
    else
    {
        // The exponent is biased by 128, and 8 more turns the byte mantissas into fractions. For
        // (128, 64, 32, 129) the scale is 2^-7 and the colour 1, 0.5, 0.25.
        const float scale = std::ldexp(1.f, static_cast<int>(rgbe[3]) - (128 + 8));
        out[0] = static_cast<float>(rgbe[0]) * scale;
        out[1] = static_cast<float>(rgbe[1]) * scale;
        out[2] = static_cast<float>(rgbe[2]) * scale;
    }
    out[3] = 1.f;
}

// Flat pixels with the old run-length form: a pixel (1, 1, 1, n) repeats the
// previous one n times, shifted up 8 bits for each such pixel in a row.
bool readOldScanline(KeByteReader& reader, std::vector<Rgbe>& line, Rgbe first)
{
    size_t x = 0;
    int shift = 0;
    // readScanline has already consumed the first pixel while looking for the adaptive form, so it
    // is used before anything more is read.
    bool havePixel = true;
    Rgbe pixel = first;
    while (x < line.size())
    {
        if (!havePixel && !reader.read(pixel.data(), 4))
            return false;
        havePixel = false;
        if (pixel[0] == 1 && pixel[1] == 1 && pixel[2] == 1)
        {
            // A repeat needs a pixel before it, and the limit on the shift bounds how many repeat
            // pixels may follow each other.
            if (x == 0 || shift > 24)
                return false;
            // Consecutive repeats form one number, lowest byte first: counts 2 and then 1 repeat 2
            // + 256 = 258 times.
            const uint64_t count = static_cast<uint64_t>(pixel[3]) << shift;
            if (count > line.size() - x)
                return false;
            for (uint64_t i = 0; i < count; ++i, ++x)
                line[x] = line[x - 1];
            shift += 8;
            continue;
        }
        line[x++] = pixel;
        shift = 0;
    }
    return true;
}

// The adaptive form: four component planes, each of runs (count > 128: one
// value repeated count - 128 times) and literal spans.
bool readAdaptiveScanline(KeByteReader& reader, std::vector<Rgbe>& line)
{
    for (size_t component = 0; component < 4; ++component)
    {
        size_t x = 0;
        while (x < line.size())
        {
            uint8_t count = 0;
            if (!reader.readU8(count))
                return false;
            const bool run = count > 128;
            const size_t length = run ? count - 128u : count;
            // A zero count would make no progress, and neither runs nor spans may cross the end of
            // the row. A count of 131 is a run of 3, while 128 is a span of 128 literal bytes.
            if (length == 0 || length > line.size() - x)
                return false;
            uint8_t value = 0;
            if (run && !reader.readU8(value))
                return false;
            for (size_t i = 0; i < length; ++i, ++x)
            {
                if (!run && !reader.readU8(value))
                    return false;
                line[x][component] = value;
            }
        }
    }
    return true;
}

bool readScanline(KeByteReader& reader, std::vector<Rgbe>& line)
{
    Rgbe head{};
    if (!reader.read(head.data(), 4))
        return false;
    const size_t width = line.size();
    // An adaptive row starts with 2, 2 and its width in 15 bits, high byte first, so 640 appears
    // as 2, 2, 2, 128. Other widths or bytes mean that the four bytes are a pixel.
    const bool adaptive =
        width >= 8 && width <= 0x7fff && head[0] == 2 && head[1] == 2 && (head[2] & 0x80) == 0;
    if (!adaptive)
        return readOldScanline(reader, line, head);
    if ((static_cast<size_t>(head[2]) << 8 | head[3]) != width)
        return false;
    return readAdaptiveScanline(reader, line);
}

} // namespace

bool keIsRadianceSignature(std::span<const uint8_t> bytes)
{
    return bytes.size() >= kSignature.size() &&
           std::memcmp(bytes.data(), kSignature.data(), kSignature.size()) == 0;
}

EKeHdrError keDecodeRadianceHdr(std::span<const uint8_t> bytes, SKeHdrPicture& out,
                                uint64_t maxPixels)
{
    out = {};
    if (bytes.size() <= 9)
        return EKeHdrError::WrongSize;
    if (!keIsRadianceSignature(bytes))
        return EKeHdrError::WrongSignature;
    KeByteReader reader(bytes);
    reader.skip(kSignature.size());
    std::string_view line;
    // Discards the rest of the signature line. If no line feed is left, the flag is set and the
    // loop below returns CommentsIssue.
    out.signatureEndMissing = !readLine(reader, line);
    do
    {
        if (!readLine(reader, line))
            return EKeHdrError::CommentsIssue;
    } while (!line.empty());
    if (!readLine(reader, line))
        return EKeHdrError::DimensionRead;
    // From here on a failure can leave the parsed dimensions in `out`, so callers must go by the
    // returned code.
    if (!parseResolution(line, out.height, out.width))
        return EKeHdrError::ScanDimension;
    if (out.width == 0 || out.height == 0)
        return EKeHdrError::ZeroDimension;
    if (uint64_t{out.width} * out.height > std::min(maxPixels, KE_HDR_MAX_PIXELS))
        return EKeHdrError::TooLarge;

    std::vector<Rgbe> scanline(out.width);
    for (uint32_t y = 0; y < out.height; ++y)
    {
        if (!readScanline(reader, scanline))
        {
            out.rgba = {};
            return EKeHdrError::ReadData;
        }
        // Growing row by row ties the size of the output to the data actually read, not to what
        // the header promises.
        const size_t start = out.rgba.size();
        out.rgba.resize(start + size_t{out.width} * 4);
        for (uint32_t x = 0; x < out.width; ++x)
            toFloats(scanline[x], out.rgba.data() + start + size_t{x} * 4);
    }
    return EKeHdrError::None;
}
