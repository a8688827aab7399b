/*
 * Reads a whole Radiance picture into memory, decodes it to floats and copies them into a
 * half-float image. loadImage() does not call the name and signature tests: the decoder judges the
 * content itself, and its error code picks the log line. The pixel limit is passed to the decoder,
 * so it has to be set before loading.
 */
#include "render/files/CKeImageLoaderHDR.h"

#include "core/KeLog.h"
#include "render/files/CKeFloatImage.h"
#include "render/files/KeReadFile.h"
#include "render/images/KeRadianceHdr.h"

#include <irrlicht/IReadFile.h>
#include <memory>

bool CKeImageLoaderHDR::isALoadableFileExtension(const irr::io::path& filename) const
{
    const auto extension = keFileExtension(filename);
    // An empty extension passes too; a name for which keFileExtension() gives no value does not.
    return extension && (extension->empty() || *extension == "hdr" || *extension == "rgbe");
}

bool CKeImageLoaderHDR::isALoadableFileFormat(irr::io::IReadFile* file) const
{
    return keIsRadianceSignature(keReadFileHead(file, 10));
}

irr::video::IImage* CKeImageLoaderHDR::loadImage(irr::io::IReadFile* file) const
{
    if (!file)
        return nullptr;
    const char* name = file->getFileName().c_str();
    std::vector<uint8_t> bytes;
    if (!keReadWholeFile(file, bytes))
    {
        keLog(KE_LOG_ERROR, "CKeImageLoaderHDR %s: failed read data", name);
        return nullptr;
    }
    SKeHdrPicture picture;
    const EKeHdrError error = keDecodeRadianceHdr(bytes, picture, maxPixels_);
    // This only warns: the flag is separate from the error, so a picture decoded without an error
    // still loads.
    if (picture.signatureEndMissing)
        keLog(KE_LOG_WARN, "CKeImageLoaderHDR %s: wrong signature end", name);
    // Only None leaves the switch by break; the error cases return, so no image is allocated for
    // them.
    switch (error)
    {
    case EKeHdrError::None:
        break;
    case EKeHdrError::WrongSize:
        keLog(KE_LOG_ERROR, "CKeImageLoaderHDR %s: wrong size", name);
        return nullptr;
    case EKeHdrError::WrongSignature:
        keLog(KE_LOG_ERROR, "CKeImageLoaderHDR %s: wrong signature", name);
        return nullptr;
    case EKeHdrError::CommentsIssue:
        keLog(KE_LOG_ERROR, "CKeImageLoaderHDR %s: comments issue", name);
        return nullptr;
    case EKeHdrError::DimensionRead:
        keLog(KE_LOG_ERROR, "CKeImageLoaderHDR %s: fail dimension read", name);
        return nullptr;
    case EKeHdrError::ScanDimension:
        keLog(KE_LOG_ERROR, "CKeImageLoaderHDR %s: fail scan dimension", name);
        return nullptr;
    case EKeHdrError::ZeroDimension:
        keLog(KE_LOG_ERROR, "CKeImageLoaderHDR %s: zero dimension", name);
        return nullptr;
    case EKeHdrError::TooLarge:
        keLog(KE_LOG_ERROR, "CKeImageLoaderHDR %s: too large", name);
        return nullptr;
    case EKeHdrError::ReadData:
        keDebugOutput("read_hdr(): unexpected EOF reading data\n", true);
        keLog(KE_LOG_ERROR, "CKeImageLoaderHDR %s: failed read data", name);
        return nullptr;
    }
    auto image = std::make_unique<CKeFloatImage>(
        irr::video::ECF_A16B16G16R16F, irr::core::dimension2du(picture.width, picture.height));
    // Four floats per texel, rows packed without gaps: at width 100, x 3 and y 2 give texel 203,
    // which starts at float 812. size_t keeps the product from wrapping at 32 bits.
    for (irr::u32 y = 0; y < picture.height; ++y)
        for (irr::u32 x = 0; x < picture.width; ++x)
            image->setTexel(x, y, &picture.rgba[(size_t{y} * picture.width + x) * 4]);
    return image.release();
}
