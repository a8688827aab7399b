/*
 * Decodes a point cache whose frames are stored as integer corrections to predicted positions.
 * keKmddReadHeader() checks the counts before tables are sized by them. After a successful
 * KeKmddDecoder::open(), seekFrame() picks a start frame and runs decodeOne() up to the wanted
 * one; that passes the x, y and z payloads to decodeChannel(), which unpacks residuals and lets
 * keKmddReconstruct() add them to the prediction. Predictions read earlier frames from a ring of
 * buffers per channel, so frames must be decoded in order from an intra frame, and decoded_ tells
 * which frame the rings hold.
 */
#include "deform/KeKmdd.h"

#include "core/KeByteReader.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace
{
// Most significant bit first, never past the payload: a read that would
// need bits the payload does not have fails instead.
class BitReader
{
public:
    explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    // At least 57 bits in the window unless the payload ends first.
    void refill()
    {
        // A new byte goes right below the count_ bits already held. With 56 bits held the shift is
        // 0 and the window is full at 64; with more, a whole byte would no longer fit.
        while (count_ <= 56 && next_ < bytes_.size())
        {
            window_ |= uint64_t(bytes_[next_++]) << (56 - count_);
            count_ += 8;
        }
    }

    // Up to 32 bits.
    bool read(unsigned bits, uint64_t& out)
    {
        // Without this case the shift below would be by 64, which is undefined for a 64-bit value.
        if (bits == 0)
        {
            out = 0;
            return true;
        }
        if (count_ < bits)
        {
            refill();
            // A refill yields at least 57 bits while bytes remain, so falling short here means
            // that the payload has ended.
            if (count_ < bits)
                return false;
        }
        out = window_ >> (64 - bits);
        consume(bits);
        return true;
    }

    // Zero bits before the next one bit, at most `limit` - 1 of them; false
    // when the payload ends first or `limit` zeros follow.
    bool countZeros(unsigned limit, unsigned& out)
    {
        refill();
        // The unused low part of the window is zero and is counted too. A result of count_ or more
        // therefore means that no one bit was found among the real bits.
        const unsigned zeros = unsigned(std::countl_zero(window_));
        if (zeros >= limit || zeros >= count_)
            return false;
        out = zeros;
        consume(zeros);
        return true;
    }

    // A run of one bits ended by a zero bit (which is left unread).
    bool countOnes(uint64_t& out)
    {
        uint64_t ones = 0;
        for (;;)
        {
            refill();
            if (count_ == 0)
                return false;
            // The fill below the real bits is zero, so a run cannot exceed count_. A run equal to
            // count_ may go on in the next bytes: it is added up, the window is emptied and the
            // loop refills it.
            const unsigned run = unsigned(std::countl_one(window_));
            if (run < count_)
            {
                ones += run;
                consume(run);
                out = ones;
                return true;
            }
            ones += count_;
            consume(count_);
        }
    }

private:
    void consume(unsigned bits)
    {
        // countOnes() can consume a full window of 64 one bits, and a shift by 64 would be
        // undefined.
        window_ = bits >= 64 ? 0 : window_ << bits;
        count_ -= bits;
    }

    std::span<const uint8_t> bytes_;
    size_t next_ = 0;
    // Unread bits sit at the top, the next one in the highest bit, and the bits below the count_
    // valid ones are zero. refill() relies on that when it ORs bytes in, and both counting methods
    // rely on it to find the end.
    uint64_t window_ = 0;
    unsigned count_ = 0;
};

uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Checks the whole length up front, so the decoding loops can index the payload without further
// tests. Surplus bytes are accepted.
bool need(std::span<const uint8_t> payload, uint64_t bytes, const char* coding,
          std::string& outError)
{
    if (payload.size() >= bytes)
        return true;
    outError = std::string(coding) + " payload holds " + std::to_string(payload.size()) +
               " bytes, " + std::to_string(bytes) + " needed";
    return false;
}

// A code is n zero bits followed by an n + 1 bit number that starts with a one. The bits 00101
// give n = 2 and v = 5, which stands for -2.
bool decodeGamma(std::span<const uint8_t> payload, size_t count, int64_t* out,
                 std::string& outError)
{
    BitReader bits(payload);
    for (size_t i = 0; i < count; ++i)
    {
        unsigned zeros = 0;
        uint64_t v = 0;
        // A prefix of 32 zeros or more would need a value past 32 bits.
        if (!bits.countZeros(32, zeros) || !bits.read(zeros + 1, v))
        {
            outError = "Elias-gamma code " + std::to_string(i) +
                       " runs past the payload or has a prefix of 32 zero bits or more";
            return false;
        }
        // The lowest bit carries the sign: v = 1, 2, 3, 4, 5 give 0, 1, -1, 2, -2.
        out[i] = (v & 1) == 0 ? int64_t(v / 2) : -int64_t((v - 1) / 2);
    }
    return true;
}

// The first byte is k, and the codes follow as a run of one bits, a zero bit and k low bits. With
// k = 2 the bits 11001 give run = 2 and e = 1, so u = 1 + (2 << 2) = 9 and the residual is 5.
bool decodeRice(std::span<const uint8_t> payload, size_t count, int64_t* out, std::string& outError)
{
    if (!need(payload, 1, "Rice", outError))
        return false;
    const unsigned k = payload[0];
    // Up to 31, the k + 1 bits read below stay within the 32 that BitReader::read() allows.
    if (k > 31)
    {
        outError = "Rice parameter k=" + std::to_string(k) + " is above 31";
        return false;
    }
    BitReader bits(payload.subspan(1));
    for (size_t i = 0; i < count; ++i)
    {
        uint64_t run = 0;
        uint64_t e = 0;
        // countOnes() leaves the closing zero unread, so k + 1 bits are taken; that leading zero
        // adds nothing to e.
        if (!bits.countOnes(run) || !bits.read(k + 1, e))
        {
            outError = "Rice code " + std::to_string(i) + " runs past the payload";
            return false;
        }
        // Keeps run << k at 2^62 or less, so that adding e and converting to a signed 64-bit value
        // cannot overflow.
        if (run > (uint64_t{1} << (62 - k)))
        {
            outError = "Rice code " + std::to_string(i) + " is too large";
            return false;
        }
        const uint64_t u = e + (run << k);
        // Odd values are positive and even ones zero or negative: u = 0, 1, 2, 3, 4 give 0, 1, -1,
        // 2, -2. This is the order of decodeGamma() with v = u + 1.
        out[i] = (u & 1) != 0 ? int64_t((u + 1) / 2) : -int64_t(u / 2);
    }
    return true;
}

// Handles the codings with a fixed width per point. The narrow ones store a signed 32-bit base and
// then unsigned offsets from it; the sums are made in 64 bits, so a base near the 32-bit limit
// does not wrap.
bool decodeFixed(uint16_t coding, std::span<const uint8_t> payload, size_t count, int64_t* out,
                 std::string& outError)
{
    const uint8_t* p = payload.data();
    switch (EKeKmddCoding(coding))
    {
    case EKeKmddCoding::Nibble:
    {
        // Two points share a byte and an odd count rounds up: 5 points need 4 + 3 = 7 bytes.
        if (!need(payload, 4 + (uint64_t(count) + 1) / 2, "nibble", outError))
            return false;
        const int64_t base = int32_t(be32(p));
        for (size_t i = 0; i < count; ++i)
        {
            const uint8_t byte = p[4 + i / 2];
            // The high half belongs to the even point. With base -8 the byte 0x3A gives -5 and
            // then 2.
            out[i] = base + ((i & 1) == 0 ? byte >> 4 : byte & 15);
        }
        return true;
    }
    case EKeKmddCoding::Byte:
    {
        if (!need(payload, 4 + uint64_t(count), "byte", outError))
            return false;
        const int64_t base = int32_t(be32(p));
        for (size_t i = 0; i < count; ++i)
            out[i] = base + p[4 + i];
        return true;
    }
    case EKeKmddCoding::Short:
    {
        if (!need(payload, 4 + 2 * uint64_t(count), "16-bit", outError))
            return false;
        const int64_t base = int32_t(be32(p));
        for (size_t i = 0; i < count; ++i)
            out[i] = base + (uint32_t(p[4 + 2 * i]) << 8 | p[5 + 2 * i]);
        return true;
    }
    case EKeKmddCoding::Int32:
        if (!need(payload, 4 * uint64_t(count), "32-bit", outError))
            return false;
        for (size_t i = 0; i < count; ++i)
            out[i] = int32_t(be32(p + 4 * i));
        return true;
    case EKeKmddCoding::Constant:
    {
        if (!need(payload, 4, "constant", outError))
            return false;
        // One stored value serves all points, so the payload size does not depend on the count.
        const int64_t value = int32_t(be32(p));
        for (size_t i = 0; i < count; ++i)
            out[i] = value;
        return true;
    }
    default:
        outError = "unknown residual coding " + std::to_string(coding);
        return false;
    }
}
} // namespace

// Tells how many earlier frames a prediction reads, or -1 for an unknown kind. The numbers must
// agree with the pointers keKmddReconstruct() uses, because decodeChannel() sets only that many of
// p1, p2 and p3.
int keKmddPredictionHistory(uint16_t prediction)
{
    switch (EKeKmddPrediction(prediction))
    {
    case EKeKmddPrediction::None:
    case EKeKmddPrediction::Neighbour:
        return 0;
    case EKeKmddPrediction::Previous:
    case EKeKmddPrediction::NeighbourDelta:
        return 1;
    case EKeKmddPrediction::Linear:
        return 2;
    case EKeKmddPrediction::Quadratic:
        return 3;
    }
    return -1;
}

// Adds the scaled residuals to the prediction. h.p1 is the newest earlier frame and h.p3 the
// oldest; `out` must not be one of them, since NeighbourDelta still reads p1[i - 1] after out[i -
// 1] is written.
void keKmddReconstruct(EKeKmddPrediction kind, const int64_t* r, size_t count, float unit,
                       const SKeKmddHistory& h, float* out)
{
    const auto q = [&](size_t i) { return float(r[i]) * unit; };
    switch (kind)
    {
    case EKeKmddPrediction::None:
        for (size_t i = 0; i < count; ++i)
            out[i] = q(i);
        break;
    case EKeKmddPrediction::Previous:
        for (size_t i = 0; i < count; ++i)
            out[i] = h.p1[i] + q(i);
        break;
    case EKeKmddPrediction::Linear:
        // Continues the last movement: a point at 1 and then 3 is predicted at 5.
        for (size_t i = 0; i < count; ++i)
            out[i] = 2.0f * h.p1[i] - h.p2[i] + q(i);
        break;
    case EKeKmddPrediction::Quadratic:
        for (size_t i = 0; i < count; ++i)
        {
            const float d = h.p1[i] - h.p2[i];
            // Adds half the change in movement to the linear guess. For positions 0, 1, 3 the last
            // step is 2 and the one before 1, so the prediction is 3 + 2 + 0.5 = 5.5.
            out[i] = h.p1[i] + d + (d - (h.p2[i] - h.p3[i])) * 0.5f + q(i);
        }
        break;
    case EKeKmddPrediction::Neighbour:
    {
        float last = 0.0f;
        // The prediction is the point before in the same frame, so the residuals add up: 2, 1, -1
        // with a unit of 1 give 2, 3, 2.
        for (size_t i = 0; i < count; ++i)
            out[i] = last = last + q(i);
        break;
    }
    case EKeKmddPrediction::NeighbourDelta:
        // The first point has no neighbour and is handled apart, which needs at least one point to
        // exist.
        if (count == 0)
            break;
        out[0] = h.p1[0] + q(0);
        for (size_t i = 1; i < count; ++i)
            out[i] = out[i - 1] + (h.p1[i] - h.p1[i - 1]) + q(i);
        break;
    }
}

// `out` must have room for `count` values. Codings other than the two bit-packed ones go to
// decodeFixed(), which also rejects unknown numbers.
bool keKmddDecodeResiduals(uint16_t coding, std::span<const uint8_t> payload, size_t count,
                           int64_t* out, std::string& outError)
{
    switch (EKeKmddCoding(coding))
    {
    case EKeKmddCoding::EliasGamma:
        return decodeGamma(payload, count, out, outError);
    case EKeKmddCoding::Rice:
        return decodeRice(payload, count, out, outError);
    default:
        return decodeFixed(coding, payload, count, out, outError);
    }
}

bool keKmddReadHeader(std::span<const uint8_t> file, SKeKmddHeader& out, std::string& outError)
{
    KeByteReader reader(file);
    char magic[4] = {};
    uint32_t version = 0;
    if (!reader.read(magic, 4) || std::memcmp(magic, "KMDD", 4) != 0)
    {
        outError = "not a kmdd file (no \"KMDD\" magic)";
        return false;
    }
    if (!reader.readBE(version) || !reader.readBE(out.frames) || !reader.readBE(out.points) ||
        !reader.readBE(out.step))
    {
        outError = "the header is cut short";
        return false;
    }
    if (version != 0)
    {
        outError = "version " + std::to_string(version) + " is not supported";
        return false;
    }
    if (out.frames == 0 || out.points == 0 || out.step == 0 || !std::isfinite(out.step))
    {
        outError = "frame count, point count and step must be non-zero";
        return false;
    }
    // A frame takes 9 bytes of tables: a 4-byte time, a 4-byte offset and a 1-byte intra flag.
    // Passing this test also keeps the subtraction in the rest-frame check below from wrapping.
    if (uint64_t(out.frames) * 9 > reader.remaining())
    {
        outError = "the frame tables of " + std::to_string(out.frames) +
                   " frames run past the end of the file";
        return false;
    }
    // The frames, once decoded, must stay within the memory the engine gives
    // a cache. (F + 1) × P stays below 2^64 for 32-bit F and P; the factor 16
    // could carry it past, so the bound is divided instead.
    const uint64_t pointSets = (uint64_t(out.frames) + 1) * uint64_t(out.points);
    if (pointSets > KE_KMDD_MAX_DECODED_BYTES / 16)
    {
        outError = std::to_string(out.frames) + " frames of " + std::to_string(out.points) +
                   " points need more than the " + std::to_string(KE_KMDD_MAX_DECODED_BYTES) +
                   " bytes a decoded cache may take";
        return false;
    }
    // The rest frame is stored raw right after the tables, so the file
    // itself bounds the point count before any buffer is sized by it.
    if (3 * (KE_KMDD_CHANNEL_HEADER_SIZE + 4 * uint64_t(out.points)) >
        reader.remaining() - 9 * uint64_t(out.frames))
    {
        outError = "the rest frame of " + std::to_string(out.points) +
                   " points runs past the end of the file";
        return false;
    }
    // The tables are sized only now, after the counts have been held against the file size. The
    // reads that follow stay within bytes already known to be there, so their results are not
    // tested.
    out.times.resize(out.frames);
    out.offsets.resize(out.frames);
    out.intra.resize(out.frames);
    for (float& t : out.times)
        reader.readBE(t);
    for (uint32_t& o : out.offsets)
        reader.readBE(o);
    reader.read(out.intra.data(), out.intra.size());
    // An offset may not point into the header or the tables. Whether the record fits before the
    // end of the file is checked in decodeOne().
    for (uint32_t f = 0; f < out.frames; ++f)
        if (out.offsets[f] < KE_KMDD_HEADER_SIZE + 9 * uint64_t(out.frames) ||
            out.offsets[f] > file.size())
        {
            outError = "frame " + std::to_string(f) + " lies at offset " +
                       std::to_string(out.offsets[f]) + ", outside the file's frame records";
            return false;
        }
    return true;
}

// The decoder keeps a view of `file`, not a copy, so the bytes must stay alive and unchanged while
// frames are decoded.
bool KeKmddDecoder::open(std::span<const uint8_t> file, std::string& outError)
{
    file_ = file;
    // -2 means that no frame is held, as -1 already stands for the rest frame. It is set before
    // the header is read, so channel() returns nothing if opening fails.
    decoded_ = -2;
    if (!keKmddReadHeader(file, header_, outError))
        return false;
    for (Channel& channel : channels_)
    {
        for (std::vector<float>& buffer : channel.ring)
            buffer.assign(header_.points, 0.0f);
        channel.current = -1;
        channel.previous = {-1, -1, -1};
    }
    residuals_.assign(header_.points, 0);
    return true;
}

// The span points into the ring and is empty when no frame is held. Another seekFrame() may
// overwrite what it shows.
std::span<const float> KeKmddDecoder::channel(int c) const
{
    const Channel& ch = channels_[size_t(c)];
    if (decoded_ == -2 || ch.current < 0)
        return {};
    return ch.ring[size_t(ch.current)];
}

bool KeKmddDecoder::seekFrame(int f, std::string& outError)
{
    const int frames = int(header_.frames);
    if (f < -1 || f >= frames)
    {
        outError =
            "frame " + std::to_string(f) + " is outside -1 ... " + std::to_string(frames - 1);
        return false;
    }
    if (f == decoded_)
        return true;
    int next = decoded_ + 1;
    bool reset = false;
    // Going back, or starting with nothing held, needs a fresh chain: the walk stops at the
    // nearest intra frame at or before f, or at the rest frame -1. With an intra frame at 20,
    // going from 25 to 23 decodes 20 to 23.
    if (f < decoded_ || decoded_ == -2)
    {
        next = f;
        while (next >= 0 && !isIntra(next))
            --next;
        reset = true;
    }
    else if (f - decoded_ > 10)
    {
        // On a long jump an intra frame on the way saves work. From 5 to 30 the search covers 15
        // to 30; if the first intra frame found is 20, frames 6 to 19 are skipped. If none is
        // found, decoding goes on from the frame after the current one.
        for (int i = decoded_ + 10; i <= f; ++i)
            if (isIntra(i))
            {
                next = i;
                reset = true;
                break;
            }
    }
    // Only the first frame of a new chain is decoded with reset; clearing the history again would
    // take away the frames that later predictions need.
    for (; next <= f; ++next, reset = false)
        if (!decodeOne(next, reset, outError))
        {
            // The rings may be half updated after a failure, so they are given up and the next
            // seek starts a new chain.
            decoded_ = -2;
            return false;
        }
    return true;
}

bool KeKmddDecoder::decodeOne(int f, bool reset, std::string& outError)
{
    // The rest frame has no entry in the offset table; its record follows directly after the
    // tables.
    const uint64_t offset =
        f < 0 ? KE_KMDD_HEADER_SIZE + 9 * uint64_t(header_.frames) : header_.offsets[size_t(f)];
    const std::string where = "frame " + std::to_string(f) + ": ";
    KeByteReader reader(file_);
    if (!reader.seek(size_t(offset)))
    {
        outError = where + "its record lies past the end of the file";
        return false;
    }
    std::array<SKeKmddChannelHeader, 3> headers{};
    for (SKeKmddChannelHeader& h : headers)
        if (!reader.readBE(h.prediction) || !reader.readBE(h.coding) || !reader.readBE(h.size))
        {
            outError = where + "its channel headers run past the end of the file";
            return false;
        }
    // Summed in 64 bits, because three 32-bit sizes can exceed 32 bits.
    const uint64_t total = uint64_t(headers[0].size) + headers[1].size + headers[2].size;
    // The limit is the size of three raw 4-byte floats per point plus 1024 bytes: 13024 bytes for
    // 1000 points.
    if (total > 12 * uint64_t(header_.points) + 1024 || total > reader.remaining())
    {
        outError = where + "its payloads of " + std::to_string(total) +
                   " bytes run past the end of the file or the frame limit";
        return false;
    }
    const bool intra = isIntra(f);
    for (size_t c = 0; c < 3; ++c)
    {
        // The sum of the sizes was checked against the remaining bytes, so this read succeeds and
        // the payload can be dereferenced below.
        const auto payload = reader.bytes(headers[c].size);
        Channel& channel = channels_[c];
        if (reset)
        {
            channel.current = -1;
            channel.previous = {-1, -1, -1};
        }
        if (!decodeChannel(channel, headers[c], intra, *payload, outError))
        {
            outError = where + "channel " + std::string(1, char('x' + c)) + ": " + outError;
            return false;
        }
    }
    // Set only once all three channels have succeeded, so decoded_ does not name a frame that is
    // partly there.
    lastHeaders_ = headers;
    decoded_ = f;
    return true;
}

bool KeKmddDecoder::decodeChannel(Channel& channel, const SKeKmddChannelHeader& header, bool intra,
                                  std::span<const uint8_t> payload, std::string& outError)
{
    const size_t points = header_.points;
    if (intra)
    {
        // An intra frame is plain big-endian floats, and the prediction and coding fields of its
        // header are not consulted.
        if (!need(payload, 4 * uint64_t(points), "raw", outError))
            return false;
        channel.current = 0;
        // Dropping the history ends the old chain. The first frame after an intra frame then has
        // one earlier frame to predict from, the second has two and the third has three.
        channel.previous = {-1, -1, -1};
        float* out = channel.ring[0].data();
        for (size_t i = 0; i < points; ++i)
        {
            const uint32_t bits = be32(payload.data() + 4 * i);
            std::memcpy(&out[i], &bits, 4);
        }
        return true;
    }
    // The ring turns: the oldest buffer becomes the current one.
    if (channel.current >= 0)
    {
        // The history must be shifted before current moves on. From current 2 with history 1, 0, 3
        // it becomes 2, 1, 0, and buffer 3, the oldest, is free to be overwritten.
        channel.previous = {channel.current, channel.previous[0], channel.previous[1]};
        channel.current = (channel.current + 1) & 3;
    }
    else
        channel.current = 0;
    const int history = keKmddPredictionHistory(header.prediction);
    if (history < 0)
    {
        outError = "unknown prediction kind " + std::to_string(header.prediction);
        return false;
    }
    SKeKmddHistory h;
    const float** slots[3] = {&h.p1, &h.p2, &h.p3};
    for (int i = 0; i < history; ++i)
    {
        const int index = channel.previous[size_t(i)];
        // -1 marks a slot the chain has not filled yet. Without this test a prediction would read
        // buffers left from another chain or still zeroed.
        if (index < 0)
        {
            outError = "prediction kind " + std::to_string(header.prediction) + " needs " +
                       std::to_string(history) + " previous frames of its chain";
            return false;
        }
        *slots[i] = channel.ring[size_t(index)].data();
    }
    if (!keKmddDecodeResiduals(header.coding, payload, points, residuals_.data(), outError))
        return false;
    // The target buffer is not among the history buffers: the ring has four, and at most three of
    // them are read.
    keKmddReconstruct(EKeKmddPrediction(header.prediction), residuals_.data(), points,
                      keKmddUnit(header_.step), h, channel.ring[size_t(channel.current)].data());
    return true;
}
