// An 8-bit picture as the engine's own decoders (TGA, BMP) leave it.
#pragma once

#include <cstdint>
#include <vector>

struct SKeArgbPicture
{
    uint32_t width = 0;
    uint32_t height = 0;
    // 0xAARRGGBB per pixel (Irrlicht's A8R8G8B8), rows top first.
    std::vector<uint32_t> argb;
};

inline uint32_t keArgb(uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    return uint32_t{a} << 24 | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
}
