/*
 * Decodes a whole MP3 held in memory and checks the samples that come out, then checks which
 * inputs are refused. The example tune is read afresh for each test and handed to the decoder with
 * an error string, which a refusal must fill. The expected figures belong to that one tune, so
 * replacing the file means changing them too.
 */
#include "audio/KeMp3Decoder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace
{

std::vector<uint8_t> exampleMusic()
{
    std::ifstream in(KEST_EXAMPLE_MUSIC, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Mp3Decoder, GivesBackExactlyTheSamplesEncoded)
{
    const auto bytes = exampleMusic();
    ASSERT_FALSE(bytes.empty());
    std::string error;
    const auto pcm = keDecodeMp3(bytes, error);
    ASSERT_TRUE(pcm) << error;
    EXPECT_EQ(pcm->sampleRate, 44100);
    EXPECT_EQ(pcm->channels, 2);
    // Ten seconds were written; the encoder's gapless header trims its padding.
    EXPECT_EQ(pcm->frames(), 441000);
    // The tune starts at once: not the encoder's silent lead-in.
    int peak = 0;
    // Samples are interleaved, so 2 × 4410 of them are 4410 stereo frames, the first 0.1 s.
    for (size_t i = 0; i < 2 * 4410; ++i)
        peak = std::max(peak, std::abs(int(pcm->samples[i])));
    EXPECT_GT(peak, 3000);
}

TEST(Mp3Decoder, RefusesWhatIsNoMusic)
{
    const auto music = exampleMusic();
    ASSERT_GT(music.size(), 4000u);
    std::vector<uint8_t> noise(20000);
    // A fixed seed gives the same noise on every run.
    uint32_t state = 12345;
    for (auto& byte : noise)
        byte = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"empty", {}},
        {"text", std::vector<uint8_t>(200, 'a')},
        {"an ID3 tag alone", {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& [what, bytes] : cases)
    {
        std::string error;
        EXPECT_FALSE(keDecodeMp3(bytes, error)) << what;
        EXPECT_FALSE(error.empty()) << what;
    }
    // Noise and a cut file may decode to something or be refused; never a crash.
    std::string error;
    (void)keDecodeMp3(noise, error);
    const std::vector<uint8_t> cut(music.begin(), music.begin() + 3000);
    const auto head = keDecodeMp3(cut, error);
    if (head)
    {
        EXPECT_LT(head->frames(), 441000);
    }
}

TEST(Mp3Decoder, DecodedSizeIsBounded)
{
    std::string error;
    // The tune has 882000 samples of at least two bytes each, over 1.7 million bytes, so a limit
    // of 1048576 must refuse it.
    EXPECT_FALSE(keDecodeMp3(exampleMusic(), error, 1 << 20));
    EXPECT_NE(error.find("larger than 1 MiB"), std::string::npos) << error;
}

} // namespace
