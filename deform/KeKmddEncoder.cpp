/*
 * Turns a sequence of point positions into a cache in memory, choosing a prediction and a coding
 * per channel and frame by trying the combinations and keeping the smallest payload. keKmddEncode
 * writes header, tables and raw rest frame, then the frames in order, since a predicted frame
 * depends on the ChannelChain its predecessors left. A chain holds rebuilt values rather than
 * source values, which keeps encoder and decoder in step and stops rounding errors from adding up
 * over time. Size estimation and writing are separate: payloadSize ranks the codings, and
 * keKmddEncodeResiduals produces the bytes of the winner.
 */
#include "deform/KeKmddEncoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// Packs bits into the vector from the highest bit of a byte down. It appends to whatever the
// vector already holds but starts on a fresh byte, and unused low bits of the last byte stay zero.
class BitWriter
{
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

    // Up to 57 bits at a time.
    void write(uint64_t value, unsigned bits)
    {
        // Takes the value's top remaining bits first, as many as the current byte still has room
        // for. Writing 5 bits with 6 used puts 2 bits in this byte and 3 at the top of the next.
        while (bits > 0)
        {
            const unsigned take = std::min(bits, 8u - used_);
            const uint64_t chunk = (value >> (bits - take)) & ((uint64_t{1} << take) - 1);
            if (used_ == 0)
                out_.push_back(0);
            out_.back() = uint8_t(out_.back() | (chunk << (8 - used_ - take)));
            used_ = (used_ + take) & 7;
            bits -= take;
        }
    }

    void writeOnes(uint64_t count)
    {
        // Long runs go out in blocks of 32 to respect the limit of write; a remainder of zero
        // writes nothing.
        for (; count >= 32; count -= 32)
            write(0xffffffffu, 32);
        write((uint64_t{1} << count) - 1, unsigned(count));
    }

private:
    std::vector<uint8_t>& out_;
    // Bits taken in the last byte, 0 to 7; 0 means the next write must append a byte first.
    unsigned used_ = 0;
};

// Big-endian, whatever the host's byte order: 0x01020304 becomes 01 02 03 04.
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void putFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    put32(out, bits);
}

// Maps signed residuals to 1 and up, because an Elias gamma code has no form for zero: 0, 1, -1,
// 2, -2 become 1, 2, 3, 4, 5.
uint64_t gammaValue(int64_t r)
{
    return r > 0 ? uint64_t(r) * 2 : uint64_t(-r) * 2 + 1;
}

// The same interleaving as gammaValue but starting at zero, which Rice codes can hold: 0, 1, -1,
// 2, -2 become 0, 1, 2, 3, 4.
uint64_t riceValue(int64_t r)
{
    return r > 0 ? uint64_t(r) * 2 - 1 : uint64_t(-r) * 2;
}

// Total bits of the gamma form, none when a mapped value needs more than 32 bits. A value of width
// w costs w - 1 zeros plus its w bits: residual 3 maps to 6 (110), so 5 bits.
std::optional<uint64_t> gammaBits(std::span<const int64_t> residuals)
{
    uint64_t bits = 0;
    for (const int64_t r : residuals)
    {
        const uint64_t v = gammaValue(r);
        if (v > 0xffffffffu)
            return std::nullopt;
        bits += 2 * uint64_t(std::bit_width(v)) - 1;
    }
    return bits;
}

// A value costs its quotient in ones, a zero that ends them, and k low bits. Residual 3 maps to 5;
// with k = 1 that is 2 + 1 + 1 = 4 bits.
uint64_t riceBits(std::span<const int64_t> residuals, unsigned k)
{
    uint64_t bits = 0;
    for (const int64_t r : residuals)
        bits += (riceValue(r) >> k) + k + 1;
    return bits;
}

// The k of the mean magnitude and its neighbours cover the best choice for
// the residual shapes a point cache gives, without trying all 32.
unsigned chooseRiceK(std::span<const int64_t> residuals)
{
    uint64_t sum = 0;
    // Capping the terms keeps a few huge residuals from overflowing the sum.
    for (const int64_t r : residuals)
        sum += std::min<uint64_t>(riceValue(r), uint64_t{1} << 40);
    const uint64_t mean = residuals.empty() ? 0 : sum / residuals.size();
    const unsigned centre = unsigned(std::bit_width(mean));
    unsigned best = 0;
    uint64_t bestBits = std::numeric_limits<uint64_t>::max();
    // A mean of 5 has bit width 3, so k runs from 1 to 4. On a tie the smaller k stays.
    for (unsigned k = centre > 2 ? centre - 2 : 0; k <= std::min(centre + 1, 31u); ++k)
        if (const uint64_t bits = riceBits(residuals, k); bits < bestBits)
        {
            bestBits = bits;
            best = k;
        }
    return best;
}

struct Range
{
    int64_t low = 0;
    int64_t high = 0;
};

// An empty list gives 0 to 0, so the callers need no special case for it.
Range rangeOf(std::span<const int64_t> residuals)
{
    if (residuals.empty())
        return {};
    const auto [low, high] = std::minmax_element(residuals.begin(), residuals.end());
    return {*low, *high};
}

// Payload size in bytes of a coding, none when it cannot hold the values.
std::optional<uint64_t> payloadSize(EKeKmddCoding coding, std::span<const int64_t> residuals,
                                    const Range& range)
{
    const uint64_t n = residuals.size();
    // The offset codings store the lowest residual as a 32-bit base and the others as distances
    // from it, so the base must fit 32 bits and the span must fit the field.
    const bool baseFits = range.low >= kInt32Min && range.low <= kInt32Max;
    const uint64_t span = uint64_t(range.high - range.low);
    switch (coding)
    {
    case EKeKmddCoding::EliasGamma:
        if (const auto bits = gammaBits(residuals))
            return (*bits + 7) / 8;
        return std::nullopt;
    case EKeKmddCoding::Rice:
        if (range.low < -(int64_t{1} << 40) || range.high > (int64_t{1} << 40))
            return std::nullopt;
        return 1 + (riceBits(residuals, chooseRiceK(residuals)) + 7) / 8;
    case EKeKmddCoding::Nibble:
        // Two residuals share a byte and an odd count rounds up: 5 residuals take 4 + 3 = 7 bytes.
        return baseFits && span <= 15 ? std::optional<uint64_t>(4 + (n + 1) / 2) : std::nullopt;
    case EKeKmddCoding::Byte:
        return baseFits && span <= 255 ? std::optional<uint64_t>(4 + n) : std::nullopt;
    case EKeKmddCoding::Short:
        return baseFits && span <= 65535 ? std::optional<uint64_t>(4 + 2 * n) : std::nullopt;
    case EKeKmddCoding::Int32:
        return range.low >= kInt32Min && range.high <= kInt32Max ? std::optional<uint64_t>(4 * n)
                                                                 : std::nullopt;
    case EKeKmddCoding::Constant:
        return baseFits && span == 0 ? std::optional<uint64_t>(4) : std::nullopt;
    }
    return std::nullopt;
}

// Residuals of a channel against the values the decoder rebuilds; false when
// one does not fit the 32-bit range the codings share.
bool residualsFor(EKeKmddPrediction kind, const float* x, size_t count, float unit,
                  const SKeKmddHistory& h, int64_t* r)
{
    const auto quantise = [&](float target, float predicted, int64_t& out)
    {
        // With a step of 10 the unit is 0.01, so a target of 1.25 predicted as 1.0 gives residual
        // 25. The division is done in double to lose less precision before rounding.
        const double steps = std::nearbyint((double(target) - double(predicted)) / double(unit));
        // Written as a negated range test so that NaN, for which both comparisons are false, is
        // refused as well; converting it to an integer would be undefined.
        if (!(steps >= double(kInt32Min) && steps <= double(kInt32Max)))
            return false;
        out = int64_t(steps);
        return true;
    };
    float last = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        float predicted = 0.0f;
        switch (kind)
        {
        case EKeKmddPrediction::None:
            break;
        case EKeKmddPrediction::Previous:
            predicted = h.p1[i];
            break;
        case EKeKmddPrediction::Linear:
            predicted = 2.0f * h.p1[i] - h.p2[i];
            break;
        case EKeKmddPrediction::Quadratic:
        {
            const float d = h.p1[i] - h.p2[i];
            // Continues the last change and adds half of how much that change grew. For p3 = 0, p2
            // = 1, p1 = 4: d is 3, the earlier change 1, so the prediction is 4 + 3 + 1 = 8.
            predicted = h.p1[i] + d + (d - (h.p2[i] - h.p3[i])) * 0.5f;
            break;
        }
        case EKeKmddPrediction::Neighbour:
            predicted = last;
            break;
        case EKeKmddPrediction::NeighbourDelta:
            // Assumes the point moved as its neighbour did since the previous frame. The first
            // point has no neighbour and falls back to its own previous value.
            predicted = i == 0 ? h.p1[0] : last + (h.p1[i] - h.p1[i - 1]);
            break;
        }
        if (!quantise(x[i], predicted, r[i]))
            return false;
        // The neighbour kinds build on the rebuilt value, not on x[i], so the rounding error of
        // one point is corrected by the next instead of piling up along the channel.
        last = predicted + float(r[i]) * unit;
    }
    return true;
}

struct Choice
{
    EKeKmddPrediction kind = EKeKmddPrediction::None;
    EKeKmddCoding coding = EKeKmddCoding::Int32;
    uint64_t size = std::numeric_limits<uint64_t>::max();
    std::vector<int64_t> residuals;
};

// The rebuilt past of one channel since its last intra frame, newest first. Entries beyond length
// are empty vectors and must not be read.
struct ChannelChain
{
    std::array<std::vector<float>, 3> history; // p1, p2, p3
    int length = 0;                            // frames of history held
};

// The smallest payload over every kind the chain allows and every coding;
// none when no kind gives residuals within 32 bits.
std::optional<Choice> chooseChannel(const std::vector<float>& x, float unit,
                                    const ChannelChain& chain)
{
    std::optional<Choice> best;
    std::vector<int64_t> r(x.size());
    SKeKmddHistory h{chain.history[0].data(), chain.history[1].data(), chain.history[2].data()};
    for (int k = 0; k < KE_KMDD_PREDICTION_COUNT; ++k)
    {
        const auto kind = EKeKmddPrediction(k);
        // Keeps residualsFor from following pointers into history the chain does not hold yet.
        if (keKmddPredictionHistory(uint16_t(k)) > chain.length)
            continue;
        if (!residualsFor(kind, x.data(), x.size(), unit, h, r.data()))
            continue;
        const Range range = rangeOf(r);
        for (int c = 0; c < KE_KMDD_CODING_COUNT; ++c)
        {
            const auto size = payloadSize(EKeKmddCoding(c), r, range);
            // Strictly smaller, so the earlier kind and coding win a tie. Int32 accepts whatever
            // residualsFor lets through, so a kind that gets this far yields at least one
            // candidate.
            if (size && (!best || *size < best->size))
            {
                if (!best)
                    best.emplace();
                best->kind = kind;
                best->coding = EKeKmddCoding(c);
                best->size = *size;
                best->residuals = r;
            }
        }
    }
    return best;
}

void pushHistory(ChannelChain& chain, std::vector<float> values)
{
    // Oldest first: moving in the other order would overwrite p2 before it reached p3.
    chain.history[2] = std::move(chain.history[1]);
    chain.history[1] = std::move(chain.history[0]);
    chain.history[0] = std::move(values);
    chain.length = std::min(chain.length + 1, 3);
}

std::vector<float> channelOf(std::span<const float> xyz, size_t points, int c)
{
    std::vector<float> out(points);
    for (size_t i = 0; i < points; ++i)
        out[i] = xyz[3 * i + size_t(c)];
    return out;
}

// Writes a frame unpredicted: three channel headers with zero kind and coding, then the floats of
// x, y and z in turn. Two points give a size of 8 per channel and 24 + 24 = 48 bytes in total.
void writeRawRecord(std::vector<uint8_t>& out, const std::array<std::vector<float>, 3>& channels)
{
    const uint32_t size = uint32_t(channels[0].size() * 4);
    for (int c = 0; c < 3; ++c)
    {
        out.push_back(0), out.push_back(0), out.push_back(0), out.push_back(0);
        put32(out, size);
    }
    for (const std::vector<float>& channel : channels)
        for (const float v : channel)
            putFloat(out, v);
}
} // namespace

// Writes one channel payload, or gives none when the coding cannot hold the residuals. A negative
// riceK lets chooseRiceK decide; larger values are capped at 31. Other codings ignore it.
std::optional<std::vector<uint8_t>>
keKmddEncodeResiduals(EKeKmddCoding coding, std::span<const int64_t> residuals, int riceK)
{
    const Range range = rangeOf(residuals);
    if (!payloadSize(coding, residuals, range))
        return std::nullopt;
    std::vector<uint8_t> out;
    switch (coding)
    {
    case EKeKmddCoding::EliasGamma:
    {
        BitWriter bits(out);
        for (const int64_t r : residuals)
        {
            const uint64_t v = gammaValue(r);
            const unsigned width = unsigned(std::bit_width(v));
            // The zeros announce the width, and the leading one bit of v ends them. Since v is at
            // least 1, width - 1 cannot wrap.
            bits.write(0, width - 1);
            bits.write(v, width);
        }
        break;
    }
    case EKeKmddCoding::Rice:
    {
        const unsigned k = riceK >= 0 ? unsigned(std::min(riceK, 31)) : chooseRiceK(residuals);
        out.push_back(uint8_t(k));
        BitWriter bits(out);
        for (const int64_t r : residuals)
        {
            const uint64_t u = riceValue(r);
            bits.writeOnes(u >> k);
            // Writing k + 1 bits of a value below 2^k puts a zero in front, and that zero ends the
            // run of ones.
            bits.write(u & ((uint64_t{1} << k) - 1), k + 1);
        }
        break;
    }
    case EKeKmddCoding::Nibble:
        put32(out, uint32_t(int32_t(range.low)));
        for (size_t i = 0; i < residuals.size(); i += 2)
        {
            const auto high = uint8_t(residuals[i] - range.low);
            // With an odd count the last low nibble is padded with zero. Residuals -2, 5, 0 have
            // base -2 and become the bytes 07 20.
            const auto low = uint8_t(i + 1 < residuals.size() ? residuals[i + 1] - range.low : 0);
            out.push_back(uint8_t(high << 4 | low));
        }
        break;
    case EKeKmddCoding::Byte:
        put32(out, uint32_t(int32_t(range.low)));
        for (const int64_t r : residuals)
            out.push_back(uint8_t(r - range.low));
        break;
    case EKeKmddCoding::Short:
        put32(out, uint32_t(int32_t(range.low)));
        for (const int64_t r : residuals)
        {
            const auto v = uint16_t(r - range.low);
            out.push_back(uint8_t(v >> 8));
            out.push_back(uint8_t(v));
        }
        break;
    case EKeKmddCoding::Int32:
        for (const int64_t r : residuals)
            put32(out, uint32_t(int32_t(r)));
        break;
    case EKeKmddCoding::Constant:
        put32(out, uint32_t(int32_t(range.low)));
        break;
    }
    return out;
}

bool keKmddEncode(const SKeKmddSource& source, const SKeKmddEncodeOptions& options,
                  std::vector<uint8_t>& out, std::string& outError)
{
    const uint64_t frames = source.frames;
    const uint64_t points = source.points;
    if (frames == 0 || points == 0)
    {
        outError = "a cache needs at least one frame and one point";
        return false;
    }
    // The negated comparison also refuses a NaN step.
    if (!(options.step > 0) || !std::isfinite(options.step))
    {
        outError = "the quantisation step must be a positive number";
        return false;
    }
    if (source.rest.size() != points * 3 || source.positions.size() != frames * points * 3 ||
        source.times.size() != frames)
    {
        outError = "the frames do not match the frame and point counts";
        return false;
    }
    // A decoded point takes 16 bytes, so the limit is 2^26 points over the frames plus the rest
    // frame. It also keeps the 32-bit counts and raw record sizes written below from overflowing.
    if ((frames + 1) * points > KE_KMDD_MAX_DECODED_BYTES / 16)
    {
        outError = "the cache is larger than the engine decodes";
        return false;
    }
    const float unit = keKmddUnit(options.step);
    const uint32_t interval = std::max<uint32_t>(options.intraInterval, 1);

    out.clear();
    for (const char c : {'K', 'M', 'D', 'D'})
        out.push_back(uint8_t(c));
    put32(out, 0);
    put32(out, uint32_t(frames));
    put32(out, uint32_t(points));
    putFloat(out, options.step);
    for (const float t : source.times)
        putFloat(out, t);
    const size_t offsetTable = out.size();
    // Offsets and intra flags are known only once the frames are written, so their space is
    // reserved here and filled by index. Positions are kept rather than pointers because out
    // reallocates as it grows.
    out.resize(out.size() + 4 * frames);
    const size_t intraTable = out.size();
    out.resize(out.size() + frames);

    std::array<std::vector<float>, 3> rest;
    for (int c = 0; c < 3; ++c)
        rest[size_t(c)] = channelOf(source.rest, points, c);
    writeRawRecord(out, rest);

    std::array<ChannelChain, 3> chains;
    for (uint64_t f = 0; f < frames; ++f)
    {
        // A frame's start must fit its 32-bit table entry. On this failure out is left holding a
        // partial cache.
        if (out.size() > 0xffffffffu)
        {
            outError = "the cache would be larger than 4 GiB";
            return false;
        }
        const uint32_t offset = uint32_t(out.size());
        for (int b = 0; b < 4; ++b)
            out[offsetTable + 4 * f + size_t(b)] = uint8_t(offset >> (24 - 8 * b));
        const auto frame = source.positions.subspan(f * points * 3, points * 3);
        std::array<std::vector<float>, 3> x;
        for (int c = 0; c < 3; ++c)
            x[size_t(c)] = channelOf(frame, points, c);

        std::array<std::optional<Choice>, 3> choices;
        // Frame 0 is intra for every interval, so later frames have history to predict from. The
        // schedule counts from 0: with interval 10, a fallback intra frame at 7 does not move the
        // one at 10.
        bool intra = f % interval == 0;
        // The intra flag covers the whole frame, so one channel without usable residuals forces
        // all three to be stored raw.
        for (int c = 0; c < 3 && !intra; ++c)
            if (!(choices[size_t(c)] = chooseChannel(x[size_t(c)], unit, chains[size_t(c)])))
                intra = true;
        out[intraTable + f] = intra ? 1 : 0;
        if (intra)
        {
            writeRawRecord(out, x);
            for (int c = 0; c < 3; ++c)
            {
                // Clearing the chain stops predictions from reaching behind an intra frame, so
                // decoding can start there. Raw values are exact, so the source itself becomes the
                // history.
                chains[size_t(c)] = {};
                pushHistory(chains[size_t(c)], x[size_t(c)]);
            }
            continue;
        }
        // Payloads are built before anything is written because the three channel headers, which
        // carry their sizes, come ahead of the first payload.
        std::array<std::vector<uint8_t>, 3> payloads;
        for (int c = 0; c < 3; ++c)
        {
            const Choice& choice = *choices[size_t(c)];
            // Dereferencing is valid because chooseChannel accepted this coding for these same
            // residuals through payloadSize.
            payloads[size_t(c)] = *keKmddEncodeResiduals(choice.coding, choice.residuals);
            // Kind in the high half, coding in the low: kind 5 with coding 4 is written as 00 05
            // 00 04.
            put32(out, uint32_t(choice.kind) << 16 | uint32_t(choice.coding));
            put32(out, uint32_t(payloads[size_t(c)].size()));
        }
        for (int c = 0; c < 3; ++c)
        {
            out.insert(out.end(), payloads[size_t(c)].begin(), payloads[size_t(c)].end());
            // The chain continues from what the decoder rebuilds, not from
            // the source values.
            ChannelChain& chain = chains[size_t(c)];
            const Choice& choice = *choices[size_t(c)];
            std::vector<float> rebuilt(points);
            const SKeKmddHistory h{chain.history[0].data(), chain.history[1].data(),
                                   chain.history[2].data()};
            keKmddReconstruct(choice.kind, choice.residuals.data(), points, unit, h,
                              rebuilt.data());
            // Must follow the reconstruction, since h points into the vectors that this call
            // shifts.
            pushHistory(chain, std::move(rebuilt));
        }
    }
    return true;
}
