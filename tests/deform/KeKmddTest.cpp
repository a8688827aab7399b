// The kmddc codec: each residual coding and prediction kind on hand-made
// payloads, the decoder's chain and random access, round trips through the
// encoder, and damaged files.
#include "deform/KeKmddEncoder.h"
#include "tests/deform/KeKmddFiles.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
// One coded payload and the values it stands for. The damaged cases use only the length of
// expected, as the number of values to ask for.
struct CodingCase
{
    const char* name;
    uint16_t coding;
    std::vector<uint8_t> payload;
    std::vector<int64_t> expected;
};

TEST(KmddCodings, HandMadePayloadsDecodeToTheirResiduals)
{
    // Gamma and rice number the residuals 0, 1, -1, 2, -2 and so on; gamma counts from 1 because
    // its code cannot hold 0, and rice keeps k in its first byte. Nibble, byte and short start
    // with a signed 32-bit base and add unsigned offsets to it: base -2 with nibbles 0, 3 and 15
    // gives -2, 1 and 13.
    const std::vector<CodingCase> cases = {
        // 1, 010, 011
        {"gamma", 0, {0xA6}, {0, 1, -1}},
        // 00100 (4 -> 2), 00101 (5 -> -2), 0001000 (8 -> 4)
        {"gamma wider", 0, {0x21, 0x44, 0x00}, {2, -2, 4}},
        // k = 0: 0, 10, 110
        {"rice k0", 1, {0x00, 0x58}, {0, 1, -1}},
        // k = 2: run 0 + 011 (u 3 -> 2), run 1 + 000 (u 4 -> -2), run 0 + 000
        {"rice k2", 1, {0x02, 0x70, 0x00}, {2, -2, 0}},
        {"nibble", 2, {0xFF, 0xFF, 0xFF, 0xFE, 0x03, 0xF0}, {-2, 1, 13}},
        {"byte", 3, {0, 0, 0, 10, 0, 5, 255}, {10, 15, 265}},
        {"short", 4, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 1, 2, 0xFF, 0xFF}, {-1, 257, 65534}},
        {"int32",
         5,
         {0xFF, 0xFF, 0xFF, 0xFB, 0, 0, 0, 7, 0x7F, 0xFF, 0xFF, 0xFF},
         {-5, 7, 2147483647}},
        {"constant", 6, {0xFF, 0xFF, 0xFF, 0xF9}, {-7, -7, -7}},
    };
    for (const CodingCase& c : cases)
    {
        // The value count has to be passed in, because padding bits at the end of a payload do not
        // mark where the values stop.
        std::vector<int64_t> out(c.expected.size());
        std::string error;
        ASSERT_TRUE(keKmddDecodeResiduals(c.coding, c.payload, out.size(), out.data(), error))
            << c.name << ": " << error;
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(KmddCodings, DamagedPayloadsAreErrors)
{
    // The fixed-width cases are each one byte short: three nibbles need 4 + 2 bytes but get 5, and
    // two shorts need 4 + 4 but get 7. In the gamma case 0x01, seven zeros announce seven more
    // bits after the 1, and none are left.
    const std::vector<CodingCase> cases = {
        {"gamma prefix of 32 zeros", 0, {0, 0, 0, 0, 0x80, 0, 0, 0, 0}, {0}},
        {"gamma past the end", 0, {0x01}, {0}},
        {"gamma second value missing", 0, {0x80}, {0, 0}},
        {"rice empty", 1, {}, {0}},
        {"rice k above 31", 1, {32, 0, 0, 0, 0, 0}, {0}},
        {"rice run past the end", 1, {0x00, 0xFF}, {0}},
        {"nibble short", 2, {0, 0, 0, 0, 0}, {0, 0, 0}},
        {"byte short", 3, {0, 0, 0, 0, 1}, {0, 0}},
        {"short short", 4, {0, 0, 0, 0, 1, 2, 3}, {0, 0}},
        {"int32 short", 5, {0, 0, 0, 1, 0, 0, 0}, {0, 0}},
        {"constant short", 6, {0, 0, 0}, {0}},
        {"unknown coding", 7, {0, 0, 0, 0, 0, 0, 0, 0}, {0}},
    };
    for (const CodingCase& c : cases)
    {
        std::vector<int64_t> out(c.expected.size());
        std::string error;
        EXPECT_FALSE(keKmddDecodeResiduals(c.coding, c.payload, out.size(), out.data(), error))
            << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(KmddCodings, EveryCodingRoundTripsWhatItCanHold)
{
    // The sets grow in spread so that the narrower codings drop out one by one. The values -1 to
    // 15 span 16, one more than a nibble offset can hold, while 100 and -100 span 200 and still
    // fit a byte.
    const std::vector<std::vector<int64_t>> sets = {
        {0, 0, 0},          {3, 3, 3, 3},       {-1, 4, 2, 0, 15},
        {100, -100, 27, 0}, {70000, -70000, 5}, {2147483647, -2147483647, 0}};
    for (const auto& residuals : sets)
        for (int coding = 0; coding < KE_KMDD_CODING_COUNT; ++coding)
        {
            const auto payload = keKmddEncodeResiduals(EKeKmddCoding(coding), residuals);
            // An empty result means that the coding cannot hold these values, which is allowed
            // here; the two checks after the loops pin down cases that must be refused.
            if (!payload)
                continue;
            std::vector<int64_t> out(residuals.size());
            std::string error;
            ASSERT_TRUE(
                keKmddDecodeResiduals(uint16_t(coding), *payload, out.size(), out.data(), error))
                << coding << ": " << error;
            EXPECT_EQ(out, residuals) << "coding " << coding;
        }
    EXPECT_FALSE(keKmddEncodeResiduals(EKeKmddCoding::Constant, std::vector<int64_t>{1, 2}));
    EXPECT_FALSE(keKmddEncodeResiduals(EKeKmddCoding::Nibble, std::vector<int64_t>{0, 16}));
}

struct PredictionCase
{
    EKeKmddPrediction kind;
    std::vector<float> expected;
};

TEST(KmddPredictions, EachKindRebuildsFromItsHistory)
{
    // S = 1000 makes a residual worth exactly 1.
    const std::vector<int64_t> r = {1, -2, 3};
    // p1 is the latest frame and p3 the oldest. For point 0 the quadratic kind has d = 2 and p2 -
    // p3 = 4, so it predicts 10 + 2 + (2 - 4) / 2 = 11, and residual 1 makes 12. The linear kind
    // predicts 2 * 10 - 8 = 12 and gives 13.
    const std::vector<float> p1 = {10, 20, 40}, p2 = {8, 20, 30}, p3 = {4, 10, 30};
    const SKeKmddHistory h{p1.data(), p2.data(), p3.data()};
    const std::vector<PredictionCase> cases = {
        {EKeKmddPrediction::None, {1, -2, 3}},
        {EKeKmddPrediction::Previous, {11, 18, 43}},
        {EKeKmddPrediction::Linear, {13, 18, 53}},
        // d = p1 - p2; p1 + d + (d - (p2 - p3)) / 2
        {EKeKmddPrediction::Quadratic, {12, 13, 58}},
        {EKeKmddPrediction::Neighbour, {1, -1, 2}},
        // value[0] = p1[0] + q[0]; value[i] = value[i-1] + p1[i] - p1[i-1] + q[i]
        {EKeKmddPrediction::NeighbourDelta, {11, 19, 42}},
    };
    for (const PredictionCase& c : cases)
    {
        std::vector<float> out(3);
        keKmddReconstruct(c.kind, r.data(), r.size(), keKmddUnit(1000.0f), h, out.data());
        EXPECT_EQ(out, c.expected) << "kind " << int(c.kind);
    }
}

TEST(KmddHeader, RefusedHeaders)
{
    // With a single frame, the time sits at byte 20 and the frame offset at byte 24, which is
    // where the offset cases below write. Changing the number of frames here would move that
    // field.
    KeKmddFileBuilder valid(2, 1000.0f);
    valid.addRaw({1, 2}, {3, 4}, {5, 6});
    struct Case
    {
        const char* name;
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    // With 7 points the rest record would need 24 + 7 * 12 = 108 bytes, but frame 0 starts only 48
    // bytes after the rest record begins.
    const std::vector<Case> cases = {
        {"magic", 0, {'K', 'M', 'D', 'X'}},
        {"version 1", 4, {0, 0, 0, 1}},
        {"no frames", 8, {0, 0, 0, 0}},
        {"no points", 12, {0, 0, 0, 0}},
        {"step 0", 16, {0, 0, 0, 0}},
        {"frame count past the file", 8, {0, 1, 0, 0}},
        {"offset past the file", 24, {0, 0, 1, 0}},
        {"offset inside the tables", 24, {0, 0, 0, 4}},
        {"points past the decode limit", 12, {0x10, 0, 0, 0}},
        {"points past the rest frame", 12, {0, 0, 0, 7}},
    };
    for (const Case& c : cases)
    {
        // Each case patches a fresh copy, so a refusal can come only from that one field.
        std::vector<uint8_t> file = valid.bytes();
        std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + std::ptrdiff_t(c.offset));
        KeKmddDecoder decoder;
        std::string error;
        EXPECT_FALSE(decoder.open(file, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

// Seeks to a frame and returns a copy of its x channel, so the result stays comparable after later
// seeks. It uses EXPECT because ASSERT works only in functions that return void.
std::vector<float> decodedX(KeKmddDecoder& decoder, int frame)
{
    std::string error;
    EXPECT_TRUE(decoder.seekFrame(frame, error)) << frame << ": " << error;
    const auto x = decoder.channel(0);
    return {x.begin(), x.end()};
}

TEST(KmddDecoder, AChainFollowsItsPredictions)
{
    // Residual unit 1; two points; x rises by 1, 2, 3... ; y and z constant.
    KeKmddFileBuilder file(2, 1000.0f);
    file.setRest({0, 10}, {0, 0}, {0, 0});
    // A raw frame starts the chain, and the frames after it raise the history they need step by
    // step: one earlier frame, then two, then three.
    file.addRaw({0, 10}, {0, 0}, {0, 0});
    // frame 1: previous + (1, 1)
    file.addPredicted(1, KeKmddFileBuilder::int32({1, 1}), KeKmddFileBuilder::constant(0),
                      KeKmddFileBuilder::constant(0));
    // frame 2: linear + (1, 1): 2*1 - 0 + 1 = 3
    file.addPredicted(2, KeKmddFileBuilder::int32({1, 1}), KeKmddFileBuilder::constant(0),
                      KeKmddFileBuilder::constant(0));
    // frame 3: quadratic + 0: d = 2, d2 = 2 - 1 = 1 -> 3 + 2 + 0.5 = 5.5
    file.addPredicted(3, KeKmddFileBuilder::constant(0), KeKmddFileBuilder::constant(0),
                      KeKmddFileBuilder::constant(0));
    // frame 4 intra, frame 5 previous + 2
    file.addRaw({100, 200}, {0, 0}, {0, 0});
    // Only frame 4 feeds this prediction: 100 + 2 and 200 + 2, with nothing left over from the
    // chain before it.
    file.addPredicted(1, KeKmddFileBuilder::constant(2), KeKmddFileBuilder::constant(0),
                      KeKmddFileBuilder::constant(0));
    const std::vector<uint8_t> bytes = file.bytes();
    KeKmddDecoder decoder;
    std::string error;
    ASSERT_TRUE(decoder.open(bytes, error)) << error;
    const std::vector<std::vector<float>> expected = {{0, 10},       {1, 11},    {3, 13},
                                                      {5.5f, 15.5f}, {100, 200}, {102, 202}};
    // The first pass walks the chain in order. The second jumps back, forward and to the same
    // frame twice, so a result that depended on the previously visited frame would differ from the
    // table.
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(decodedX(decoder, f), expected[size_t(f)]) << "frame " << f;
    // Backwards and forwards in any order give the same frames.
    for (const int f : {3, 1, 5, 2, 2, 0, 4, 3})
        EXPECT_EQ(decodedX(decoder, f), expected[size_t(f)]) << "frame " << f;
    // Index -1 selects the rest frame, so with six frames the valid range is -1 to 5 and both
    // neighbours of that range must fail.
    EXPECT_EQ(decodedX(decoder, -1), (std::vector<float>{0, 10}));
    EXPECT_FALSE(decoder.seekFrame(6, error));
    EXPECT_FALSE(decoder.seekFrame(-2, error));
}

TEST(KmddDecoder, APredictionWithoutItsHistoryIsAnError)
{
    KeKmddFileBuilder file(1, 1000.0f);
    file.addRaw({0}, {0}, {0});
    // Kind 2 needs two earlier frames, but only frame 0 comes before this one; the rest frame does
    // not count as history.
    file.addPredicted(2, KeKmddFileBuilder::constant(0), KeKmddFileBuilder::constant(0),
                      KeKmddFileBuilder::constant(0));
    const std::vector<uint8_t> bytes = file.bytes();
    KeKmddDecoder decoder;
    std::string error;
    // Opening succeeds because the gap in the history is reported only on seeking to the frame
    // concerned.
    ASSERT_TRUE(decoder.open(bytes, error)) << error;
    EXPECT_TRUE(decoder.seekFrame(0, error));
    EXPECT_FALSE(decoder.seekFrame(1, error));
    EXPECT_NE(error.find("needs 2 previous frames"), std::string::npos) << error;
}

TEST(KmddDecoder, PayloadsBeyondTheFrameLimitAreRefused)
{
    // For one point the limit is 1036 bytes, and the x payload alone has 1100. Its coding needs
    // just 4 bytes for one point, so the surplus is what gets the frame refused.
    KeKmddFileBuilder file(1, 1000.0f);
    file.addRaw({0}, {0}, {0});
    // 12 × 1 + 1024 bytes is the most one frame may hold.
    file.addPredicted(0, {5, std::vector<uint8_t>(1100, 0)}, KeKmddFileBuilder::constant(0),
                      KeKmddFileBuilder::constant(0));
    const std::vector<uint8_t> bytes = file.bytes();
    KeKmddDecoder decoder;
    std::string error;
    ASSERT_TRUE(decoder.open(bytes, error)) << error;
    EXPECT_FALSE(decoder.seekFrame(1, error));
}

TEST(KmddRoundTrip, EncodedFramesComeBackWithinHalfAStep)
{
    for (const float step : {0.5f, 2.0f, 40.0f})
    {
        // 37 frames are not a multiple of the interval of 8, so the last group of predicted frames
        // is a short one.
        const KeMddFrames cloth = keClothFrames(37, 300);
        SKeKmddEncodeOptions options;
        options.step = step;
        options.intraInterval = 8;
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(keKmddEncode(cloth.source(), options, bytes, error)) << error;
        KeKmddDecoder decoder;
        ASSERT_TRUE(decoder.open(bytes, error)) << error;
        // Rounding to the nearest multiple of the unit is off by at most half of it. The same
        // bound applies to every frame, so errors that added up along a chain of predictions would
        // break it.
        const float half = 0.5f * keKmddUnit(step);
        float worst = 0;
        // Starts at -1 so that the rest frame is held to the same bound.
        for (int f = -1; f < int(cloth.frames); ++f)
        {
            ASSERT_TRUE(decoder.seekFrame(f, error)) << error;
            for (int c = 0; c < 3; ++c)
            {
                const auto values = decoder.channel(c);
                for (size_t i = 0; i < cloth.points; ++i)
                {
                    // The source interleaves the coordinates while the decoder returns one channel
                    // at a time. Frame 2, point 5, channel 1 is read from (2 * 300 + 5) * 3 + 1 =
                    // 1816.
                    const float source =
                        f < 0 ? cloth.rest[3 * i + size_t(c)]
                              : cloth.positions[(size_t(f) * cloth.points + i) * 3 + size_t(c)];
                    worst = std::max(worst, std::fabs(values[i] - source));
                }
            }
        }
        // The float sum of prediction and residual may round by an ulp.
        EXPECT_LE(worst, half * 1.001f + 1e-6f) << "step " << step;
    }
}

TEST(KmddRoundTrip, EveryTruncationFailsCleanly)
{
    const KeMddFrames cloth = keClothFrames(6, 20);
    SKeKmddEncodeOptions options;
    options.step = 1.0f;
    options.intraInterval = 4;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(keKmddEncode(cloth.source(), options, bytes, error)) << error;
    // Tries every length from an empty file up to one byte less than the full one.
    for (size_t size = 0; size < bytes.size(); ++size)
    {
        // The copy is exactly as long as the cut, so no bytes of the full file follow it in its
        // own buffer.
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
        KeKmddDecoder decoder;
        bool ok = decoder.open(cut, error);
        // A cut may go unnoticed until the frame it damages is read, so all frames are visited,
        // starting with the rest frame. The loop ends at the first failure and leaves ok false.
        for (int f = -1; ok && f < int(cloth.frames); ++f)
            ok = decoder.seekFrame(f, error);
        EXPECT_FALSE(ok) << "cut at " << size;
    }
}
} // namespace
