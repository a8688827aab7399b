// 16-bit greyscale PNG decoding (signature, chunks, zlib stream and the five
// row filters), for the pictures Irrlicht's own PNG loader would cut to 8 bits.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Larger pictures are refused instead of allocated: 16384 x 16384 samples.
constexpr uint64_t KE_PNG16_MAX_SAMPLES = 16384ull * 16384ull;

struct SKePng16Picture
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint16_t> samples; // rows top first, machine order
};

// The first 29 bytes: signature, IHDR first, bit depth 16, colour type 0.
bool keIsPng16Grey(std::span<const uint8_t> bytes);
bool keDecodePng16Grey(std::span<const uint8_t> bytes, SKePng16Picture& out);
