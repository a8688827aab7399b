/*
 * Runs one command and returns its exit status, while reports and errors are appended to two
 * strings that the caller prints. Decoding reads the whole cache into memory, expands it frame by
 * frame into an SKeMddFile and serialises that. Encoding parses the MDD bytes into the same struct
 * and hands it to the engine's encoder. Describing a cache uses the same decoder but writes no
 * file. Each step reports failure before the next one starts, so the output file is not opened
 * unless the conversion succeeded.
 */
#include "tools/kest-mdd/KeMddTool.h"

#include "core/KeByteReader.h"
#include "deform/KeKmddEncoder.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

namespace
{
// Frames of a chain between two raw frames: short enough that seeking back
// costs little, long enough that raw frames do not dominate the size.
constexpr uint32_t kIntraInterval = 25;
// The usage text below states this default too, so the two must change together.
constexpr float kDefaultStep = 0.1f;

const char* const kUsage =
    "usage: kest-mdd decode IN.kmdd OUT.mdd\n"
    "       kest-mdd encode IN.mdd OUT.kmdd [--step S]   (residual unit S / 1000, default 0.1)\n"
    "       kest-mdd info IN.kmdd\n";

// An empty file is no error here: it gives an empty vector, not nullopt, and is left to the
// format's own checks.
std::optional<std::vector<uint8_t>> readFile(const std::string& path, std::string& err)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        err += "kest-mdd: cannot open '" + path + "'\n";
        return std::nullopt;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // Reaching the end of the file does not set the bad bit, so only a real read error lands here.
    if (in.bad())
    {
        err += "kest-mdd: cannot read '" + path + "'\n";
        return std::nullopt;
    }
    return bytes;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& err)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    // One test covers the whole write: a failed open leaves the stream failed, the write then does
    // nothing, and close reports a flush that did not get through.
    if (!out)
    {
        err += "kest-mdd: cannot write '" + path + "'\n";
        return false;
    }
    return true;
}

// Appends the highest byte first whatever the machine's own order: 0x00000102 becomes 00 00 01 02.
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

// Copies the bit pattern rather than converting the value, so 1.0f, which is 0x3F800000, is stored
// as 3F 80 00 00.
void putFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    put32(out, bits);
}

// The whole text must be a number: "0.1x" is refused because parsing stops at the x. Words such as
// "inf" and "nan" do parse, so the caller has to check the range.
std::optional<float> parseFloat(std::string_view text)
{
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Decodes every frame of a cache into MDD form.
bool decodeCache(std::span<const uint8_t> bytes, SKeMddFile& out, std::string& outError)
{
    KeKmddDecoder decoder;
    if (!decoder.open(bytes, outError))
        return false;
    const SKeKmddHeader& header = decoder.header();
    out.frames = header.frames;
    out.points = header.points;
    out.times = header.times;
    // The size_t cast comes first so that the product is not computed in 32 bits.
    out.positions.assign(size_t(header.frames) * header.points * 3, 0.0f);
    for (uint32_t f = 0; f < header.frames; ++f)
    {
        // The decoder holds one current frame, so the seek has to come before channel() is read.
        if (!decoder.seekFrame(int(f), outError))
            return false;
        float* frame = &out.positions[size_t(f) * header.points * 3];
        // The decoder keeps x, y and z in separate arrays, while MDD interleaves them: the y of
        // point 2 goes to 3 * 2 + 1 = 7 within the frame.
        for (int c = 0; c < 3; ++c)
        {
            const auto values = decoder.channel(c);
            for (uint32_t i = 0; i < header.points; ++i)
                frame[3 * size_t(i) + size_t(c)] = values[i];
        }
    }
    return true;
}

int decode(const std::string& in, const std::string& outPath, std::string& err)
{
    const auto bytes = readFile(in, err);
    if (!bytes)
        return 1;
    SKeMddFile mdd;
    std::string error;
    if (!decodeCache(*bytes, mdd, error))
    {
        err += "kest-mdd: '" + in + "' is not a valid kmdd file: " + error + "\n";
        return 1;
    }
    return writeFile(outPath, keWriteMdd(mdd), err) ? 0 : 1;
}

int encode(const std::string& in, const std::string& outPath, float step, std::string& err)
{
    const auto bytes = readFile(in, err);
    if (!bytes)
        return 1;
    SKeMddFile mdd;
    std::string error;
    if (!keReadMdd(*bytes, mdd, error))
    {
        err += "kest-mdd: '" + in + "' is not a valid MDD file: " + error + "\n";
        return 1;
    }
    // MDD files have no rest frame: the first frame stands in for it.
    const std::span<const float> rest(mdd.positions.data(), size_t(mdd.points) * 3);
    // The rest span points into mdd.positions, so mdd must stay alive and unchanged until the
    // encoder returns. keReadMdd refuses files without frames or points, so the first frame
    // exists.
    const SKeKmddSource source{mdd.frames, mdd.points, rest, mdd.positions, mdd.times};
    SKeKmddEncodeOptions options;
    options.step = step;
    options.intraInterval = kIntraInterval;
    std::vector<uint8_t> out;
    if (!keKmddEncode(source, options, out, error))
    {
        err += "kest-mdd: cannot encode '" + in + "': " + error + "\n";
        return 1;
    }
    return writeFile(outPath, out, err) ? 0 : 1;
}

int info(const std::string& in, std::string& out, std::string& err)
{
    const auto bytes = readFile(in, err);
    if (!bytes)
        return 1;
    KeKmddDecoder decoder;
    std::string error;
    if (!decoder.open(*bytes, error))
    {
        err += "kest-mdd: '" + in + "' is not a valid kmdd file: " + error + "\n";
        return 1;
    }
    const SKeKmddHeader& header = decoder.header();
    out += "frames " + std::to_string(header.frames) + "\npoints " + std::to_string(header.points) +
           "\nstep " + number(double(header.step)) + " (residual unit " +
           number(double(keKmddUnit(header.step))) + ")\n" + "bytes " +
           std::to_string(bytes->size()) + "\n";
    out += "frame time offset intra x(kind/coding/bytes) y z\n";
    // Frame -1 is the rest frame. It has no entry in the header's times, offsets or intra tables,
    // so each lookup below tests for it first.
    for (int f = -1; f < int(header.frames); ++f)
    {
        if (!decoder.seekFrame(f, error))
        {
            err += "kest-mdd: '" + in + "' is not a valid kmdd file: " + error + "\n";
            return 1;
        }
        // The rest frame's offset is computed from the frame count instead of looked up: 10 frames
        // give 20 + 90 = 110.
        const bool rest = f < 0;
        out += std::to_string(f) +
               (rest ? std::string(" rest -") : " " + number(double(header.times[size_t(f)]))) +
               " " +
               (rest ? std::to_string(20 + 9 * uint64_t(header.frames))
                     : std::to_string(header.offsets[size_t(f)])) +
               " " + (rest || header.intra[size_t(f)] != 0 ? "1" : "0");
        // Raw channels show only their size, as "raw/1200"; the others show prediction, coding and
        // size.
        for (const SKeKmddChannelHeader& h : decoder.channelHeaders())
            out += rest || header.intra[size_t(f)] != 0
                       ? " raw/" + std::to_string(h.size)
                       : " " + std::to_string(h.prediction) + "/" + std::to_string(h.coding) + "/" +
                             std::to_string(h.size);
        out += "\n";
    }
    return 0;
}
} // namespace

// Checks the header against the file's length before filling the vectors. On failure `out` may
// already hold the counts, so it is usable only after true.
bool keReadMdd(std::span<const uint8_t> bytes, SKeMddFile& out, std::string& outError)
{
    KeByteReader reader(bytes);
    if (!reader.readBE(out.frames) || !reader.readBE(out.points))
    {
        outError = "the header is cut short";
        return false;
    }
    if (out.frames == 0 || out.points == 0)
    {
        outError = "it has no frames or no points";
        return false;
    }
    // frames × points fits 64 bits; the bytes it needs are checked by
    // division so that no product can wrap.
    const uint64_t values = uint64_t(out.frames) * uint64_t(out.points);
    // Cannot wrap: both header reads succeeded, so there are at least 8 bytes.
    const uint64_t available = bytes.size() - 8;
    const uint64_t timeBytes = 4 * uint64_t(out.frames);
    // The first test guards the subtractions after it. For 2 frames of 3 points, a file of 88
    // bytes leaves 80 after the header and 72 after the times; 72 / 12 = 6 matches 2 * 3. One byte
    // more or less fails the remainder test.
    if (timeBytes > available || (available - timeBytes) % 12 != 0 ||
        values != (available - timeBytes) / 12)
    {
        outError = std::to_string(out.frames) + " frames of " + std::to_string(out.points) +
                   " points do not match the file's " + std::to_string(bytes.size()) + " bytes";
        return false;
    }
    // Allocated only now, so a header with huge counts cannot ask for more memory than the file's
    // length justifies.
    out.times.resize(out.frames);
    out.positions.resize(size_t(out.frames) * out.points * 3);
    // The length check has already proved that all these reads fit, so their results are not
    // tested.
    for (float& t : out.times)
        reader.readBE(t);
    for (float& v : out.positions)
        reader.readBE(v);
    for (const float v : out.positions)
        if (!std::isfinite(v))
        {
            outError = "it holds a position that is not a finite number";
            return false;
        }
    return true;
}

// Writes the counts as given, so the caller must keep them in line with the vectors' sizes;
// otherwise keReadMdd refuses the result.
std::vector<uint8_t> keWriteMdd(const SKeMddFile& mdd)
{
    std::vector<uint8_t> out;
    out.reserve(8 + 4 * mdd.times.size() + 4 * mdd.positions.size());
    put32(out, mdd.frames);
    put32(out, mdd.points);
    for (const float t : mdd.times)
        putFloat(out, t);
    for (const float v : mdd.positions)
        putFloat(out, v);
    return out;
}

// Each command needs its exact number of words; anything else, including no words at all, ends at
// the usage text and 1.
int keMddToolRun(std::span<const std::string_view> args, std::string& out, std::string& err)
{
    const std::string command = args.empty() ? "" : std::string(args[0]);
    if (command == "decode" && args.size() == 3)
        return decode(std::string(args[1]), std::string(args[2]), err);
    if (command == "info" && args.size() == 2)
        return info(std::string(args[1]), out, err);
    if (command == "encode" && (args.size() == 3 || args.size() == 5))
    {
        float step = kDefaultStep;
        if (args.size() == 5)
        {
            const auto parsed = parseFloat(args[4]);
            // Written as !(x > 0) so that NaN is refused as well, since every comparison with it
            // is false. Infinity passes that test and needs its own.
            if (args[3] != "--step" || !parsed || !(*parsed > 0) || !std::isfinite(*parsed))
            {
                err += "kest-mdd: --step needs a positive number\n";
                err += kUsage;
                return 1;
            }
            step = *parsed;
        }
        return encode(std::string(args[1]), std::string(args[2]), step, err);
    }
    err += kUsage;
    return 1;
}
