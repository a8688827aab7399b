// JPEG pictures through libjpeg with its own memory source. Irrlicht's JPEG
// loader feeds libjpeg through a source that lets a segment length skip
// past the end of the buffer, so the engine drives libjpeg itself.
#pragma once

#include "render/images/KeArgbPicture.h"

#include <cstdint>
#include <span>
#include <string>

// Refuses pictures of more than maxPixels pixels before it allocates them.
bool keDecodeJpeg(std::span<const uint8_t> bytes, uint64_t maxPixels, SKeArgbPicture& out,
                  std::string& outError);
