// 16-bit greyscale PNG pictures with all their bits; every other PNG is left
// to Irrlicht's own loader.
#pragma once

#include "render/images/KePng16.h"

#include <cstdint>
#include <irrlicht/IImageLoader.h>

class CKeImageLoaderPNG final : public irr::video::IImageLoader
{
public:
    bool isALoadableFileExtension(const irr::io::path& filename) const override;
    bool isALoadableFileFormat(irr::io::IReadFile* file) const override;
    irr::video::IImage* loadImage(irr::io::IReadFile* file) const override;

    // Larger pictures are refused before they are decoded.
    void setMaxPixels(uint64_t count) { maxPixels_ = count; }

private:
    uint64_t maxPixels_ = KE_PNG16_MAX_SAMPLES;
};
