/*
 * Decodes image files for Irrlicht within a memory budget. decode works out the room left beside
 * the driver's textures, refuses non-files and oversized files, reads the bytes and picks a
 * format; decodeBytes then hands them to the matching decoder with a pixel limit derived from that
 * room. Failures travel up as null plus an error text, which decode logs once. loadImage turns
 * such a null into a white pixel, so callers that must notice a failure use decode.
 */
#include "render/files/CKeImageLoader.h"

#include "core/KeLog.h"
#include "platform/KeFileKind.h"
#include "render/files/KeReadFile.h"
#include "render/images/KeArgbPicture.h"
#include "render/images/KeBmp.h"
#include "render/images/KeImageSize.h"
#include "render/images/KeJpeg.h"
#include "render/images/KePng16.h"
#include "render/images/KeRadianceHdr.h"
#include "render/images/KeTga.h"

#include <cstring>
#include <irrlicht/IReadFile.h>
#include <irrlicht/ITexture.h>
#include <vector>

using namespace irr;

namespace
{
// Bytes a pixel takes at the peak of each decoding: the decoder's own buffer,
// the image it fills and, for Irrlicht's loaders, the texture's converted copy.
constexpr uint64_t kArgbPeak = 12;
constexpr uint64_t kIrrlichtPeak = 8;
constexpr uint64_t kHdrPeak = 24;
constexpr uint64_t kPng16Peak = 6;

// Finds another loader in the driver's list that accepts the sample's extension. This class is
// skipped, since choosing it would make the PNG path call itself without end.
video::IImageLoader* irrlichtLoaderFor(video::IVideoDriver* driver, const char* sample)
{
    for (u32 i = 0; driver && i < driver->getImageLoaderCount(); ++i)
    {
        video::IImageLoader* loader = driver->getImageLoader(i);
        if (loader && !dynamic_cast<CKeImageLoader*>(loader) &&
            loader->isALoadableFileExtension(sample))
            return loader;
    }
    return nullptr;
}

std::string megabytes(uint64_t bytes)
{
    // Rounds up, so 1 byte reads as 1 MB and 1048577 bytes as 2 MB.
    return std::to_string((bytes + (uint64_t{1} << 20) - 1) >> 20) + " MB";
}

std::string tooLarge(uint64_t room)
{
    return "the picture does not fit in the " + megabytes(room) +
           " left of the image memory budget";
}
} // namespace

// The PNG loader is looked up once, so it has to be registered with the driver before this object
// is built.
CKeImageLoader::CKeImageLoader(video::IVideoDriver* driver)
    : driver_(driver), irrlichtPng_(irrlichtLoaderFor(driver, "a.png")),
      hdr_(KeIrrPtr<CKeImageLoaderHDR>::adopt(new CKeImageLoaderHDR())),
      png16_(KeIrrPtr<CKeImageLoaderPNG>::adopt(new CKeImageLoaderPNG()))
{
}

video::IImage* CKeImageLoader::loadImage(io::IReadFile* file) const
{
    if (video::IImage* image = decode(file))
        return image;
    // A refused file still yields an image, one opaque white pixel. Null is left for a missing
    // driver or a failed createImage.
    video::IImage* standIn = driver_ ? driver_->createImage(video::ECF_A8R8G8B8, {1, 1}) : nullptr;
    if (standIn)
        standIn->setPixel(0, 0, video::SColor(255, 255, 255, 255));
    return standIn;
}

uint64_t CKeImageLoader::getMemoryInUse() const
{
    // Sums width * height * bits / 8 over the textures the driver lists now. Images decoded but
    // not yet made into textures are not counted.
    uint64_t total = 0;
    for (u32 i = 0; driver_ && i < driver_->getTextureCount(); ++i)
        if (const video::ITexture* texture = driver_->getTextureByIndex(i))
        {
            const core::dimension2du size = texture->getSize();
            total += uint64_t{size.Width} * size.Height *
                     video::IImage::getBitsPerPixelFromFormat(texture->getColorFormat()) / 8;
        }
    return total;
}

video::IImage* CKeImageLoader::decode(io::IReadFile* file) const
{
    if (!file)
        return nullptr;
    const io::path& name = file->getFileName();
    std::string error;
    video::IImage* image = nullptr;
    const uint64_t inUse = getMemoryInUse();
    // Stops at zero when the textures already exceed the budget; a plain unsigned subtraction
    // would wrap to a huge room.
    const uint64_t room = budget_ > inUse ? budget_ - inUse : 0;
    // The kind is tested first, so a directory or device is refused before its size is asked for
    // or its content read.
    const EKeFileKind kind = keFileKind(name.c_str());
    std::vector<uint8_t> bytes;
    if (kind == EKeFileKind::Directory || kind == EKeFileKind::Other)
        error = kind == EKeFileKind::Directory ? "a directory is no image"
                                               : "a FIFO or device is no image";
    else if (file->getSize() < 0 || uint64_t(file->getSize()) > room)
        error = tooLarge(room);
    else if (!keReadWholeFile(file, bytes))
        error = "the file cannot be read";
    else if (const EFormat format = formatOf(name, bytes); format == EFormat::None)
    {
        const auto extension = keFileExtension(name);
        error = extension && !extension->empty()
                    ? "the image format \"." + *extension + "\" is not supported"
                    : "the content is no supported image format";
    }
    else
        image = decodeBytes(format, file, bytes, room, error);
    // Decoders may return null without a reason, hence the general text for an empty error.
    if (!image)
        keLog(KE_LOG_ERROR, "Image '%s' refused: %s", name.c_str(),
              error.empty() ? "damaged picture data" : error.c_str());
    return image;
}

CKeImageLoader::EFormat CKeImageLoader::formatOf(const io::path& name,
                                                 std::span<const uint8_t> head) const
{
    // A non-empty extension decides alone: JPEG bytes in a file named "a.png" take the PNG path,
    // and an unknown extension is refused without a look at the content.
    if (const auto extension = keFileExtension(name); extension && !extension->empty())
    {
        if (*extension == "png")
            return EFormat::Png;
        if (*extension == "jpg" || *extension == "jpeg")
            return EFormat::Jpeg;
        if (*extension == "bmp")
            return EFormat::Bmp;
        if (*extension == "tga")
            return EFormat::Tga;
        if (*extension == "hdr" || *extension == "rgbe")
            return EFormat::Hdr;
        return EFormat::None;
    }
    // Without an extension the signature decides; TGA has none.
    if (keIsPngSignature(head))
        return EFormat::Png;
    if (keIsJpegSignature(head))
        return EFormat::Jpeg;
    if (keIsRadianceSignature(head))
        return EFormat::Hdr;
    if (keIsBmpSignature(head))
        return EFormat::Bmp;
    return EFormat::None;
}

video::IImage* CKeImageLoader::decodeBytes(EFormat format, io::IReadFile* file,
                                           std::span<const uint8_t> bytes, uint64_t room,
                                           std::string& error) const
{
    SKeArgbPicture picture;
    switch (format)
    {
    case EFormat::Png:
        // 16-bit grey PNGs go to their own loader; every other PNG goes to Irrlicht's.
        if (keIsPng16Grey(bytes))
        {
            // The limit is kept in the shared loader, so it is set anew before each load. A room
            // of 6000000 bytes allows 1000000 pixels.
            png16_->setMaxPixels(room / kPng16Peak);
            return png16_->loadImage(file);
        }
        return decodeWithIrrlicht(
            irrlichtPng_, file,
            [&]() -> std::optional<uint64_t>
            {
                const auto size = kePngSize(bytes);
                if (!size)
                    return std::nullopt;
                // Widened first, because the product of two 32-bit sides can pass 32 bits.
                return uint64_t{size->width} * size->height;
            }(),
            room, error);
    case EFormat::Jpeg:
        // "too large" is matched word for word as the decoder's sign that the pixel limit was
        // passed, and is replaced by a message naming the room. Other errors pass unchanged, and
        // both branches return null.
        if (!keDecodeJpeg(bytes, room / kArgbPeak, picture, error))
            return error == "too large" ? (error = tooLarge(room), nullptr) : nullptr;
        return argbImage(picture);
    case EFormat::Bmp:
        if (!keDecodeBmp(bytes, room / kArgbPeak, picture, error))
            return error == "too large" ? (error = tooLarge(room), nullptr) : nullptr;
        return argbImage(picture);
    case EFormat::Tga:
        if (!keDecodeTga(bytes, room / kArgbPeak, picture, error))
            return error == "too large" ? (error = tooLarge(room), nullptr) : nullptr;
        return argbImage(picture);
    case EFormat::Hdr:
    {
        hdr_->setMaxPixels(room / kHdrPeak);
        video::IImage* image = hdr_->loadImage(file);
        // The HDR loader returns only null, so one message covers both damaged data and a picture
        // over the limit.
        if (!image)
            error = "no Radiance picture that fits in the " + megabytes(room) +
                    " left of the image memory budget";
        return image;
    }
    case EFormat::None:
        break;
    }
    return nullptr;
}

// libpng decodes these, through Irrlicht's loader; the header
// says beforehand what the picture expands to.
video::IImage* CKeImageLoader::decodeWithIrrlicht(video::IImageLoader* loader, io::IReadFile* file,
                                                  std::optional<uint64_t> pixels, uint64_t room,
                                                  std::string& error) const
{
    if (!loader)
    {
        error = "this Irrlicht has no loader for the format";
        return nullptr;
    }
    if (!pixels)
    {
        error = "damaged header";
        return nullptr;
    }
    if (*pixels == 0)
    {
        error = "zero dimension";
        return nullptr;
    }
    // Dividing the room avoids overflow in multiplying the pixels. A 1024 x 1024 picture needs 8
    // MB at 8 bytes a pixel, and exactly 8 MB of room is enough.
    if (*pixels > room / kIrrlichtPeak)
    {
        error = tooLarge(room);
        return nullptr;
    }
    // decode has already read the file to its end, so the loader needs it rewound.
    file->seek(0);
    return loader->loadImage(file);
}

video::IImage* CKeImageLoader::argbImage(const SKeArgbPicture& picture) const
{
    video::IImage* image =
        driver_ ? driver_->createImage(video::ECF_A8R8G8B8, {picture.width, picture.height})
                : nullptr;
    // The byte counts must agree before copying, or memcpy could run past one of the two buffers.
    if (image && image->getImageDataSizeInBytes() == picture.argb.size() * 4)
        std::memcpy(image->lock(), picture.argb.data(), picture.argb.size() * 4);
    if (image)
        image->unlock();
    return image;
}

// Finds this loader among those registered with the driver, or returns null. The pointer is
// borrowed: no reference is taken, so the caller must not drop it.
CKeImageLoader* keFindImageLoader(video::IVideoDriver* driver)
{
    for (u32 i = 0; driver && i < driver->getImageLoaderCount(); ++i)
        if (auto* loader = dynamic_cast<CKeImageLoader*>(driver->getImageLoader(i)))
            return loader;
    return nullptr;
}
