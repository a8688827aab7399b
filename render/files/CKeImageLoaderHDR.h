// Radiance HDR pictures as four-channel half-float images.
#pragma once

#include "render/images/KeRadianceHdr.h"

#include <cstdint>
#include <irrlicht/IImageLoader.h>

class CKeImageLoaderHDR final : public irr::video::IImageLoader
{
public:
    bool isALoadableFileExtension(const irr::io::path& filename) const override;
    bool isALoadableFileFormat(irr::io::IReadFile* file) const override;
    irr::video::IImage* loadImage(irr::io::IReadFile* file) const override;

    // Larger pictures are refused before they are decoded.
    void setMaxPixels(uint64_t count) { maxPixels_ = count; }

private:
    uint64_t maxPixels_ = KE_HDR_MAX_PIXELS;
};
