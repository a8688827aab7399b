/*
 * Stores float texels as tightly packed bytes and converts them on access. getTexel and setTexel
 * do the real work, using the channel count and width that layoutOf derives from the format; the
 * 8-bit pixel calls and fill go through them.
 */
#include "render/files/CKeFloatImage.h"

#include "render/images/KeHalfFloat.h"

#include <algorithm>
#include <cstring>

namespace
{

struct Layout
{
    int channels;
    bool half;
};

// The default case means four 32-bit floats, 16 bytes a texel, so a format with smaller texels
// must get its own case or access would run past the buffer.
Layout layoutOf(irr::video::ECOLOR_FORMAT format)
{
    switch (format)
    {
    case irr::video::ECF_R16F:
        return {1, true};
    case irr::video::ECF_G16R16F:
        return {2, true};
    case irr::video::ECF_A16B16G16R16F:
        return {4, true};
    case irr::video::ECF_R32F:
        return {1, false};
    case irr::video::ECF_G32R32F:
        return {2, false};
    default:
        return {4, false};
    }
}

// Clamps, then rounds to nearest: 0.5 becomes 128, and 3.0 becomes 255.
irr::u32 toByte(float value)
{
    return static_cast<irr::u32>(std::clamp(value, 0.f, 1.f) * 255.f + 0.5f);
}

} // namespace

// The buffer size reads bitsPerPixel_, so that member must stay declared before data_. Widening to
// size_t comes before the multiplication.
CKeFloatImage::CKeFloatImage(irr::video::ECOLOR_FORMAT format, irr::core::dimension2du size)
    : format_(format), size_(size),
      bitsPerPixel_(irr::video::IImage::getBitsPerPixelFromFormat(format)),
      data_(size_t{size.Width} * size.Height * (bitsPerPixel_ / 8), 0)
{
}

void CKeFloatImage::getTexel(irr::u32 x, irr::u32 y, float out[4]) const
{
    // These defaults stay for channels the format lacks and for coordinates outside the image.
    out[0] = out[1] = out[2] = 0.f;
    out[3] = 1.f;
    if (x >= size_.Width || y >= size_.Height)
        return;
    const Layout layout = layoutOf(format_);
    // Rows follow each other without padding. In a G16R16F image 4 wide, texel (1, 2) starts at
    // byte (2 * 4 + 1) * 4 = 36.
    const uint8_t* texel = data_.data() + (size_t{y} * size_.Width + x) * getBytesPerPixel();
    for (int c = 0; c < layout.channels; ++c)
    {
        if (layout.half)
        {
            uint16_t half = 0;
            std::memcpy(&half, texel + c * 2, 2);
            out[c] = keHalfToFloat(half);
        }
        else
            std::memcpy(&out[c], texel + c * 4, 4);
    }
}

void CKeFloatImage::setTexel(irr::u32 x, irr::u32 y, const float rgba[4])
{
    if (x >= size_.Width || y >= size_.Height)
        return;
    const Layout layout = layoutOf(format_);
    uint8_t* texel = data_.data() + (size_t{y} * size_.Width + x) * getBytesPerPixel();
    for (int c = 0; c < layout.channels; ++c)
    {
        if (layout.half)
        {
            const uint16_t half = keFloatToHalf(rgba[c]);
            std::memcpy(texel + c * 2, &half, 2);
        }
        else
            std::memcpy(texel + c * 4, &rgba[c], 4);
    }
}

irr::video::SColor CKeFloatImage::getPixel(irr::u32 x, irr::u32 y) const
{
    float rgba[4];
    getTexel(x, y, rgba);
    // A one-channel image is shown as grey instead of red.
    if (layoutOf(format_).channels == 1)
        rgba[1] = rgba[2] = rgba[0];
    return irr::video::SColor(toByte(rgba[3]), toByte(rgba[0]), toByte(rgba[1]), toByte(rgba[2]));
}

void CKeFloatImage::setPixel(irr::u32 x, irr::u32 y, const irr::video::SColor& color, bool)
{
    const float rgba[4] = {color.getRed() / 255.f, color.getGreen() / 255.f,
                           color.getBlue() / 255.f, color.getAlpha() / 255.f};
    setTexel(x, y, rgba);
}

void CKeFloatImage::fill(const irr::video::SColor& color)
{
    for (irr::u32 y = 0; y < size_.Height; ++y)
        for (irr::u32 x = 0; x < size_.Width; ++x)
            setPixel(x, y, color);
}
