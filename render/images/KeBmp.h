// Windows BMP pictures: core and info headers, 1, 4, 8, 16, 24 and 32 bits
// per pixel, uncompressed or with bit-field masks, rows bottom-up or top-down.
// Run-length compressed files are refused. Pure decoding over bytes.
#pragma once

#include "render/images/KeArgbPicture.h"

#include <cstdint>
#include <span>
#include <string>

bool keIsBmpSignature(std::span<const uint8_t> bytes);
// Refuses pictures of more than maxPixels pixels before it allocates them.
bool keDecodeBmp(std::span<const uint8_t> bytes, uint64_t maxPixels, SKeArgbPicture& out,
                 std::string& outError);
