// The one image loader the driver asks. Irrlicht 1.8.5 asks its loaders
// newest first, by name and then by content, and hands the bytes to the next
// loader whenever one returns nothing; its own loaders for the formats the
// engine does not use (WAL, PCX, PSD, ...) and for TGA and BMP read past the
// end of damaged files. Registered last, this loader claims every file: it
// decodes the engine's formats (PNG, 16-bit grey PNG, JPEG, BMP, TGA,
// Radiance HDR) with decoders this project trusts and refuses the rest with
// the file's name, so Irrlicht's loaders never see a byte of them.
#pragma once

#include "core/KeIrrPtr.h"
#include "render/files/CKeImageLoaderHDR.h"
#include "render/files/CKeImageLoaderPNG.h"
#include "render/images/KeArgbPicture.h"

#include <cstdint>
#include <irrlicht/IImageLoader.h>
#include <irrlicht/IVideoDriver.h>
#include <optional>
#include <span>
#include <string>

// Decoded images, together with every texture the driver holds, stay below
// this many bytes unless the manager is given another budget.
constexpr uint64_t KE_IMAGE_MEMORY_BUDGET_DEFAULT = uint64_t{512} << 20;

class CKeImageLoader final : public irr::video::IImageLoader
{
public:
    // Irrlicht's PNG loader (libpng underneath) is taken from the driver's
    // loaders present now.
    explicit CKeImageLoader(irr::video::IVideoDriver* driver);

    bool isALoadableFileExtension(const irr::io::path&) const override { return true; }
    bool isALoadableFileFormat(irr::io::IReadFile*) const override { return true; }
    // decode(), or after its error a 1 x 1 white stand-in: returning nothing
    // would pass the same bytes on to Irrlicht's next loader. The engine's own
    // texture loads call decode() and get nothing instead.
    irr::video::IImage* loadImage(irr::io::IReadFile* file) const override;

    // The image, or null after an error that names the file.
    irr::video::IImage* decode(irr::io::IReadFile* file) const;

    void setMemoryBudget(uint64_t bytes) { budget_ = bytes; }
    uint64_t getMemoryBudget() const { return budget_; }
    // The bytes the driver's textures take now.
    uint64_t getMemoryInUse() const;

private:
    enum class EFormat
    {
        None,
        Png,
        Jpeg,
        Bmp,
        Tga,
        Hdr,
    };

    EFormat formatOf(const irr::io::path& name, std::span<const uint8_t> head) const;
    irr::video::IImage* decodeBytes(EFormat format, irr::io::IReadFile* file,
                                    std::span<const uint8_t> bytes, uint64_t room,
                                    std::string& error) const;
    irr::video::IImage* decodeWithIrrlicht(irr::video::IImageLoader* loader,
                                           irr::io::IReadFile* file, std::optional<uint64_t> pixels,
                                           uint64_t room, std::string& error) const;
    irr::video::IImage* argbImage(const SKeArgbPicture& picture) const;

    irr::video::IVideoDriver* driver_; // owns this loader
    irr::video::IImageLoader* irrlichtPng_ = nullptr;
    KeIrrPtr<CKeImageLoaderHDR> hdr_;
    KeIrrPtr<CKeImageLoaderPNG> png16_;
    uint64_t budget_ = KE_IMAGE_MEMORY_BUDGET_DEFAULT;
};

// The engine's loader among the driver's, if the manager registered one.
CKeImageLoader* keFindImageLoader(irr::video::IVideoDriver* driver);
