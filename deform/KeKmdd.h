// The compressed point-cache format "kmddc" (".kmdd"): a header with the
// frame times, offsets and intra flags, then per frame three channel records
// (x, y, z) whose values are predicted from the previous frames of their
// chain and corrected by integer residuals in one of seven codings.
//
// The decoder works on the file's bytes in memory: every offset and size the
// file gives is checked against them before it is followed, so a damaged or
// hostile file ends in an error text, never in a read past its end.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Layout constants shared by the decoder, the encoder and the tools.
constexpr size_t KE_KMDD_HEADER_SIZE = 20;
constexpr size_t KE_KMDD_CHANNEL_HEADER_SIZE = 8;
constexpr int KE_KMDD_CODING_COUNT = 7;
constexpr int KE_KMDD_PREDICTION_COUNT = 6;
// Decoded frames are held as (F + 1) entries of P points of four floats; a
// cache that would need more than this is refused before anything is made.
constexpr uint64_t KE_KMDD_MAX_DECODED_BYTES = uint64_t{1} << 30;

enum class EKeKmddCoding : uint16_t
{
    EliasGamma = 0,
    Rice = 1,
    Nibble = 2,
    Byte = 3,
    Short = 4,
    Int32 = 5,
    Constant = 6,
};

enum class EKeKmddPrediction : uint16_t
{
    None = 0,
    Previous = 1,
    Linear = 2,
    Quadratic = 3,
    Neighbour = 4,
    NeighbourDelta = 5,
};

struct SKeKmddHeader
{
    uint32_t frames = 0;
    uint32_t points = 0;
    float step = 0;
    std::vector<float> times;
    std::vector<uint32_t> offsets;
    std::vector<uint8_t> intra;
};

struct SKeKmddChannelHeader
{
    uint16_t prediction = 0;
    uint16_t coding = 0;
    uint32_t size = 0;
};

// Frames of history a prediction kind reads; -1 for an unknown kind.
int keKmddPredictionHistory(uint16_t prediction);

// The value a residual stands for: r × S / 1000, the same arithmetic on both
// sides of the codec so that the encoder can follow the decoder exactly.
inline float keKmddUnit(float step)
{
    return step / 1000.0f;
}

// The three previous values of one point of a channel's chain (only as many
// as the kind needs are read).
struct SKeKmddHistory
{
    const float* p1 = nullptr;
    const float* p2 = nullptr;
    const float* p3 = nullptr;
};

// Rebuilds a channel from its residuals by the prediction kind. The kind and
// the history must have been checked (keKmddPredictionHistory).
void keKmddReconstruct(EKeKmddPrediction kind, const int64_t* residuals, size_t count, float unit,
                       const SKeKmddHistory& history, float* out);

// Decodes the residuals of one channel payload; false with the reason.
bool keKmddDecodeResiduals(uint16_t coding, std::span<const uint8_t> payload, size_t count,
                           int64_t* out, std::string& outError);

// Reads and checks the header and tables of a cache file. The rest frame
// (frame -1) is always stored raw, right after the tables.
bool keKmddReadHeader(std::span<const uint8_t> file, SKeKmddHeader& out, std::string& outError);

class KeKmddDecoder
{
public:
    // Keeps a view of the bytes, which must outlive the decoder.
    bool open(std::span<const uint8_t> file, std::string& outError);

    const SKeKmddHeader& header() const { return header_; }

    // Makes frame f (-1 the rest frame, up to F - 1) the decoded one, going
    // back to an intra frame or forward through the chain as needed.
    bool seekFrame(int f, std::string& outError);

    // The values of channel 0 (x), 1 (y) or 2 (z) of the decoded frame.
    std::span<const float> channel(int c) const;

    // The channel headers of the frame last decoded.
    const std::array<SKeKmddChannelHeader, 3>& channelHeaders() const { return lastHeaders_; }

private:
    struct Channel
    {
        std::array<std::vector<float>, 4> ring;
        int current = -1;
        std::array<int, 3> previous{-1, -1, -1};
    };

    bool decodeOne(int f, bool reset, std::string& outError);
    bool decodeChannel(Channel& channel, const SKeKmddChannelHeader& header, bool intra,
                       std::span<const uint8_t> payload, std::string& outError);
    bool isIntra(int f) const { return f < 0 || header_.intra[size_t(f)] != 0; }

    std::span<const uint8_t> file_;
    SKeKmddHeader header_;
    std::array<Channel, 3> channels_;
    std::vector<int64_t> residuals_;
    std::array<SKeKmddChannelHeader, 3> lastHeaders_{};
    int decoded_ = -2;
};
