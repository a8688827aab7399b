// Radiance HDR pictures as four-channel half-float images.
#pragma once

#include <irrlicht/IImageLoader.h>

// Has no data members, so nothing carries over between files. Under Irrlicht's loader contract,
// the caller drops the image from loadImage().
class CKeImageLoaderHDR final : public irr::video::IImageLoader
{
public:
    bool isALoadableFileExtension(const irr::io::path& filename) const override;
    bool isALoadableFileFormat(irr::io::IReadFile* file) const override;
    irr::video::IImage* loadImage(irr::io::IReadFile* file) const override;
};
