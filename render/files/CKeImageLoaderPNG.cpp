#include "render/files/CKeImageLoaderPNG.h"

#include "render/files/CKeFloatImage.h"
#include "render/files/KeReadFile.h"
#include "render/images/KePng16.h"

#include <irrlicht/IReadFile.h>
#include <memory>

// The engine's image loader hands this one the PNG files whose content is
// 16-bit greyscale; every other PNG goes to libpng through Irrlicht.
bool CKeImageLoaderPNG::isALoadableFileExtension(const irr::io::path& filename) const
{
    const auto extension = keFileExtension(filename);
    return extension && *extension == "png";
}

bool CKeImageLoaderPNG::isALoadableFileFormat(irr::io::IReadFile* file) const
{
    return keIsPng16Grey(keReadFileHead(file, 29));
}

// Samples become R32F values of sample / 65535: Irrlicht has no 16-bit
// integer format, and a 32-bit float holds every 16-bit sample exactly.
irr::video::IImage* CKeImageLoaderPNG::loadImage(irr::io::IReadFile* file) const
{
    if (!isALoadableFileFormat(file))
        return nullptr;
    std::vector<uint8_t> bytes;
    SKePng16Picture picture;
    if (!keReadWholeFile(file, bytes) || !keDecodePng16Grey(bytes, picture, maxPixels_))
        return nullptr;
    auto image = std::make_unique<CKeFloatImage>(
        irr::video::ECF_R32F, irr::core::dimension2du(picture.width, picture.height));
    for (irr::u32 y = 0; y < picture.height; ++y)
        for (irr::u32 x = 0; x < picture.width; ++x)
        {
            const float value = picture.samples[size_t{y} * picture.width + x] / 65535.f;
            const float texel[4] = {value, 0.f, 0.f, 1.f};
            image->setTexel(x, y, texel);
        }
    return image.release();
}
