// A texture the engine owns outside Irrlicht's driver: cube maps, volumes and
// float formats, which Irrlicht 1.8.5 cannot hold. It is an ITexture so the
// engine passes it around like any other, but it reports no driver of
// Irrlicht's: Irrlicht's own material layers refuse it, and the engine's
// material renderer binds it (CKeGLRenderState::setEngineTexture).
#pragma once

#include "render/gl/IKeVideoDriverExt.h"
#include "render/gl/KeGL.h"

#include <cstdint>
#include <irrlicht/IImage.h>
#include <irrlicht/ITexture.h>
#include <span>
#include <vector>

struct SKeGLFormat
{
    GLenum internalFormat = 0;
    GLenum format = 0;
    GLenum type = 0;
    irr::u32 bytesPerPixel = 0;
};

// The GL formats of an Irrlicht colour format, with Irrlicht's byte order.
bool keGLFormat(irr::video::ECOLOR_FORMAT format, SKeGLFormat& out);

class CKeGLTexture final : public irr::video::ITexture
{
public:
    // An empty texture of the given kind; depth is the number of slices of a
    // volume (1 otherwise). levels 0 means a full mip chain.
    static CKeGLTexture* create(const irr::io::path& name, EKeTextureKind kind,
                                irr::core::dimension2du size, irr::u32 depth,
                                irr::video::ECOLOR_FORMAT format, irr::u32 levels);
    ~CKeGLTexture() override;

    // Replaces one level of a 2D texture, one face of a cube or all slices of
    // a volume; rows top first, tightly packed.
    bool upload(std::span<const uint8_t> pixels, irr::u32 level = 0, irr::u32 face = 0);

    void* lock(irr::video::E_TEXTURE_LOCK_MODE mode = irr::video::ETLM_READ_WRITE,
               irr::u32 mipmapLevel = 0) override;
    void unlock() override;
    // A cube face (0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z, 5 -Z) or the 2D image.
    void* lockFace(irr::u32 face, bool readOnly, irr::u32 level);

    const irr::core::dimension2du& getOriginalSize() const override { return size_; }
    const irr::core::dimension2du& getSize() const override { return size_; }
    irr::video::E_DRIVER_TYPE getDriverType() const override { return irr::video::EDT_NULL; }
    irr::video::ECOLOR_FORMAT getColorFormat() const override { return format_; }
    irr::u32 getPitch() const override { return size_.Width * glFormat_.bytesPerPixel; }
    bool hasMipMaps() const override { return levels_ > 1; }
    void regenerateMipMapLevels(void* mipmapData = nullptr) override;
    void setFiltering(bool bilinear);

    EKeTextureKind kind() const { return kind_; }
    GLuint glName() const { return texture_; }
    GLenum glTarget() const;
    irr::u32 depth() const { return depth_; }
    irr::u32 levels() const { return levels_; }
    irr::core::dimension2du levelSize(irr::u32 level) const;
    // Trades GL images with a texture of the same kind, size, format and
    // levels; false, nothing done, for any other or while either is locked.
    bool exchangeImage(CKeGLTexture& other);

private:
    CKeGLTexture(const irr::io::path& name, EKeTextureKind kind, irr::core::dimension2du size,
                 irr::u32 depth, irr::video::ECOLOR_FORMAT format, const SKeGLFormat& glFormat,
                 irr::u32 levels);

    EKeTextureKind kind_;
    irr::core::dimension2du size_;
    irr::u32 depth_;
    irr::video::ECOLOR_FORMAT format_;
    SKeGLFormat glFormat_;
    irr::u32 levels_;
    GLuint texture_ = 0;

    std::vector<uint8_t> lockBuffer_;
    bool locked_ = false;
    bool lockReadOnly_ = true;
    irr::u32 lockLevel_ = 0;
    irr::u32 lockFace_ = 0;
};
