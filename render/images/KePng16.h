// 16-bit greyscale PNG decoding (signature, chunks, zlib stream and the five
// row filters), for the pictures Irrlicht's own PNG loader would cut to 8 bits.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Larger pictures are refused: 8192 x 8192 samples. The zlib stream is
// inflated as far as it goes, so a header that promises more than the data
// hold costs nothing.
constexpr uint64_t KE_PNG16_MAX_SAMPLES = 8192ull * 8192ull;

struct SKePng16Picture
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint16_t> samples; // rows top first, machine order
};

// The first 29 bytes: signature, IHDR first, bit depth 16, colour type 0.
bool keIsPng16Grey(std::span<const uint8_t> bytes);
// Pictures of more than maxSamples samples are refused before they are inflated.
bool keDecodePng16Grey(std::span<const uint8_t> bytes, SKePng16Picture& out,
                       uint64_t maxSamples = KE_PNG16_MAX_SAMPLES);
