// An image in one of the float formats (A16B16G16R16F, R32F, ...), which
// Irrlicht 1.8.5's driver refuses to create outside render targets. It holds
// the texels for the engine's texture upload; Irrlicht's 8-bit copy and
// scaling operations do not apply to it and leave targets untouched.
#pragma once

#include <cstdint>
#include <irrlicht/IImage.h>
#include <vector>

class CKeFloatImage final : public irr::video::IImage
{
public:
    CKeFloatImage(irr::video::ECOLOR_FORMAT format, irr::core::dimension2du size);

    void* lock() override { return data_.data(); }
    void unlock() override {}
    const irr::core::dimension2du& getDimension() const override { return size_; }
    irr::u32 getBitsPerPixel() const override { return bitsPerPixel_; }
    irr::u32 getBytesPerPixel() const override { return bitsPerPixel_ / 8; }
    irr::u32 getImageDataSizeInBytes() const override
    {
        return static_cast<irr::u32>(data_.size());
    }
    irr::u32 getImageDataSizeInPixels() const override { return size_.Width * size_.Height; }
    irr::video::SColor getPixel(irr::u32 x, irr::u32 y) const override;
    void setPixel(irr::u32 x, irr::u32 y, const irr::video::SColor& color,
                  bool blend = false) override;
    irr::video::ECOLOR_FORMAT getColorFormat() const override { return format_; }
    irr::u32 getRedMask() const override { return 0; }
    irr::u32 getGreenMask() const override { return 0; }
    irr::u32 getBlueMask() const override { return 0; }
    irr::u32 getAlphaMask() const override { return 0; }
    irr::u32 getPitch() const override { return size_.Width * getBytesPerPixel(); }
    void copyToScaling(void*, irr::u32, irr::u32, irr::video::ECOLOR_FORMAT, irr::u32) override {}
    void copyToScaling(irr::video::IImage*) override {}
    void copyTo(irr::video::IImage*, const irr::core::position2d<irr::s32>&) override {}
    void copyTo(irr::video::IImage*, const irr::core::position2d<irr::s32>&,
                const irr::core::rect<irr::s32>&, const irr::core::rect<irr::s32>*) override
    {
    }
    void copyToWithAlpha(irr::video::IImage*, const irr::core::position2d<irr::s32>&,
                         const irr::core::rect<irr::s32>&, const irr::video::SColor&,
                         const irr::core::rect<irr::s32>*) override
    {
    }
    void copyToScalingBoxFilter(irr::video::IImage*, irr::s32, bool) override {}
    void fill(const irr::video::SColor& color) override;

    // The pixel's channels as floats (red, green, blue, alpha; missing ones 0, alpha 1).
    void getTexel(irr::u32 x, irr::u32 y, float out[4]) const;
    void setTexel(irr::u32 x, irr::u32 y, const float rgba[4]);

private:
    irr::video::ECOLOR_FORMAT format_;
    irr::core::dimension2du size_;
    irr::u32 bitsPerPixel_;
    std::vector<uint8_t> data_;
};
