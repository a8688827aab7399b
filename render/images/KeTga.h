// Truevision TGA pictures: true colour (15, 16, 24, 32 bits), greyscale and
// colour-mapped with 8-bit indices, each raw or run-length encoded, in any
// of the four origins. Pure decoding over bytes.
#pragma once

#include "render/images/KeArgbPicture.h"

#include <cstdint>
#include <span>
#include <string>

// Refuses pictures of more than maxPixels pixels before it allocates them.
bool keDecodeTga(std::span<const uint8_t> bytes, uint64_t maxPixels, SKeArgbPicture& out,
                 std::string& outError);
