/*
 * Wraps one GL texture, 2D, cube or volume, as an Irrlicht texture. create() checks the arguments
 * and settles the level count, and the constructor allocates storage whose size and format are
 * then fixed. Pixels go in through upload(); a lock downloads one level of one face into
 * lockBuffer_, and unlock() sends it back through upload() unless the lock was read-only. The GL
 * calls name the texture object directly, so they do not disturb Irrlicht's bindings.
 */
#include "render/gl/CKeGLTexture.h"

#include <algorithm>
#include <utility>

// An unlisted format returns false and leaves out untouched. A8R8G8B8 uses GL_BGRA because the
// 32-bit ARGB word lies in memory as B, G, R, A on a little-endian machine.
bool keGLFormat(irr::video::ECOLOR_FORMAT format, SKeGLFormat& out)
{
    using namespace irr::video;
    switch (format)
    {
    case ECF_A8R8G8B8:
        out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4};
        return true;
    case ECF_R8G8B8:
        out = {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 3};
        return true;
    case ECF_A1R5G5B5:
        out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2};
        return true;
    case ECF_R5G6B5:
        out = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
        return true;
    case ECF_R16F:
        out = {GL_R16F, GL_RED, GL_HALF_FLOAT, 2};
        return true;
    case ECF_G16R16F:
        out = {GL_RG16F, GL_RG, GL_HALF_FLOAT, 4};
        return true;
    case ECF_A16B16G16R16F:
        out = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8};
        return true;
    case ECF_R32F:
        out = {GL_R32F, GL_RED, GL_FLOAT, 4};
        return true;
    case ECF_G32R32F:
        out = {GL_RG32F, GL_RG, GL_FLOAT, 8};
        return true;
    case ECF_A32B32G32R32F:
        out = {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16};
        return true;
    default:
        return false;
    }
}

namespace
{

// Halves the largest side until it reaches 1: 256x64 gives 9 levels, for the sides 256, 128 and so
// on down to 1.
irr::u32 fullChain(irr::u32 width, irr::u32 height, irr::u32 depth)
{
    irr::u32 levels = 1;
    for (irr::u32 side = std::max({width, height, depth}); side > 1; side >>= 1)
        ++levels;
    return levels;
}

} // namespace

// Returns a new object whose reference the caller has to take over, or null for an unsupported
// format, a zero side or a cube that is not square.
CKeGLTexture* CKeGLTexture::create(const irr::io::path& name, EKeTextureKind kind,
                                   irr::core::dimension2du size, irr::u32 depth,
                                   irr::video::ECOLOR_FORMAT format, irr::u32 levels)
{
    SKeGLFormat glFormat;
    if (!keGLFormat(format, glFormat) || size.Width == 0 || size.Height == 0 || depth == 0)
        return nullptr;
    if (kind == EKeTextureKind::Cube && size.Width != size.Height)
        return nullptr;
    // This has to come before the chain is measured: addTextureFromImages passes 6 for a cube, and
    // a 1x1 cube would then count 3 levels instead of 1.
    if (kind != EKeTextureKind::Volume)
        depth = 1;
    const irr::u32 chain = fullChain(size.Width, size.Height, depth);
    // Asking for 9 levels of a 16x16 texture gives 5, since GL rejects storage with more levels
    // than the full chain.
    levels = levels == 0 ? chain : std::min(levels, chain);
    return new CKeGLTexture(name, kind, size, depth, format, glFormat, levels);
}

CKeGLTexture::CKeGLTexture(const irr::io::path& name, EKeTextureKind kind,
                           irr::core::dimension2du size, irr::u32 depth,
                           irr::video::ECOLOR_FORMAT format, const SKeGLFormat& glFormat,
                           irr::u32 levels)
    : ITexture(name), kind_(kind), size_(size), depth_(depth), format_(format), glFormat_(glFormat),
      levels_(levels)
{
    glCreateTextures(glTarget(), 1, &texture_);
    const auto w = static_cast<GLsizei>(size.Width);
    const auto h = static_cast<GLsizei>(size.Height);
    const auto l = static_cast<GLsizei>(levels);
    // For a cube the 2D call allocates all six faces.
    if (kind == EKeTextureKind::Volume)
        glTextureStorage3D(texture_, l, glFormat.internalFormat, w, h, static_cast<GLsizei>(depth));
    else
        glTextureStorage2D(texture_, l, glFormat.internalFormat, w, h);
    setFiltering(true);
    const GLint wrap = kind == EKeTextureKind::Cube ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTextureParameteri(texture_, GL_TEXTURE_WRAP_S, wrap);
    glTextureParameteri(texture_, GL_TEXTURE_WRAP_T, wrap);
    glTextureParameteri(texture_, GL_TEXTURE_WRAP_R, wrap);
}

CKeGLTexture::~CKeGLTexture()
{
    glDeleteTextures(1, &texture_);
}

GLenum CKeGLTexture::glTarget() const
{
    switch (kind_)
    {
    case EKeTextureKind::Volume:
        return GL_TEXTURE_3D;
    case EKeTextureKind::Cube:
        return GL_TEXTURE_CUBE_MAP;
    default:
        return GL_TEXTURE_2D;
    }
}

irr::core::dimension2du CKeGLTexture::levelSize(irr::u32 level) const
{
    // Each side shrinks separately and stops at 1: 16x4 at level 3 is 2x1. Callers check the level
    // first, which keeps the shift in range.
    return {std::max(size_.Width >> level, 1u), std::max(size_.Height >> level, 1u)};
}

bool CKeGLTexture::upload(std::span<const uint8_t> pixels, irr::u32 level, irr::u32 face)
{
    if (level >= levels_ || (kind_ == EKeTextureKind::Cube ? face > 5 : face != 0))
        return false;
    const auto size = levelSize(level);
    // A volume level is replaced as a whole: depth 8 at level 2 means 2 slices.
    const irr::u32 slices = kind_ == EKeTextureKind::Volume ? std::max(depth_ >> level, 1u) : 1u;
    // Too little data is refused before GL can read past its end; surplus bytes are ignored.
    if (pixels.size() < size_t{size.Width} * size.Height * slices * glFormat_.bytesPerPixel)
        return false;
    // Rows come without padding: three R8G8B8 pixels take 9 bytes, and with GL's default alignment
    // of 4 each row would be read as 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const auto w = static_cast<GLsizei>(size.Width);
    const auto h = static_cast<GLsizei>(size.Height);
    const auto l = static_cast<GLint>(level);
    // The direct-access calls treat a cube as layers, so its face becomes the z offset with one
    // slice. For a volume the offset is 0 and all slices go at once.
    if (kind_ == EKeTextureKind::Texture2D)
        glTextureSubImage2D(texture_, l, 0, 0, w, h, glFormat_.format, glFormat_.type,
                            pixels.data());
    else
        glTextureSubImage3D(texture_, l, 0, 0, static_cast<GLint>(face), w, h,
                            static_cast<GLsizei>(slices), glFormat_.format, glFormat_.type,
                            pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return true;
}

void* CKeGLTexture::lock(irr::video::E_TEXTURE_LOCK_MODE mode, irr::u32 mipmapLevel)
{
    // For a cube this locks face 0. Any mode but read-only counts as read-write: the pixels are
    // downloaded now and written back on unlock.
    if (kind_ == EKeTextureKind::Volume)
        return nullptr;
    return lockFace(0, mode == irr::video::ETLM_READ_ONLY, mipmapLevel);
}

void* CKeGLTexture::lockFace(irr::u32 face, bool readOnly, irr::u32 level)
{
    // There is a single buffer, so a second lock is refused until unlock().
    if (locked_ || level >= levels_ || kind_ == EKeTextureKind::Volume ||
        (kind_ == EKeTextureKind::Cube ? face > 5 : face != 0))
        return nullptr;
    const auto size = levelSize(level);
    // Rows are tight for the locked level, so their pitch is that level's width times the pixel
    // size; getPitch() describes level 0 only.
    lockBuffer_.assign(size_t{size.Width} * size.Height * glFormat_.bytesPerPixel, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureSubImage(texture_, static_cast<GLint>(level), 0, 0, static_cast<GLint>(face),
                         static_cast<GLsizei>(size.Width), static_cast<GLsizei>(size.Height), 1,
                         glFormat_.format, glFormat_.type, static_cast<GLsizei>(lockBuffer_.size()),
                         lockBuffer_.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    locked_ = true;
    lockReadOnly_ = readOnly;
    lockLevel_ = level;
    lockFace_ = face;
    return lockBuffer_.data();
}

void CKeGLTexture::unlock()
{
    if (!locked_)
        return;
    // Changes made under a read-only lock are dropped. The pointer handed out by the lock is
    // invalid once the buffer is cleared below.
    if (!lockReadOnly_)
        upload(lockBuffer_, lockLevel_, lockFace_);
    locked_ = false;
    lockBuffer_.clear();
    lockBuffer_.shrink_to_fit();
}

void CKeGLTexture::regenerateMipMapLevels(void*)
{
    // The levels are rebuilt from level 0; data passed by the caller is ignored.
    if (levels_ > 1)
        glGenerateTextureMipmap(texture_);
}

void CKeGLTexture::setFiltering(bool bilinear)
{
    const GLint mipFilter = bilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
    glTextureParameteri(texture_, GL_TEXTURE_MIN_FILTER,
                        levels_ > 1 ? mipFilter : (bilinear ? GL_LINEAR : GL_NEAREST));
    glTextureParameteri(texture_, GL_TEXTURE_MAG_FILTER, bilinear ? GL_LINEAR : GL_NEAREST);
}

bool CKeGLTexture::exchangeImage(CKeGLTexture& other)
{
    // All storage properties must agree, since the members describing them stay behind when the
    // names are swapped. A locked texture is refused because its unlock would write into the
    // other's image.
    if (&other == this || locked_ || other.locked_ || kind_ != other.kind_ ||
        size_ != other.size_ || depth_ != other.depth_ || format_ != other.format_ ||
        levels_ != other.levels_)
        return false;
    // Filter and wrap settings belong to the GL object and move with it.
    std::swap(texture_, other.texture_);
    return true;
}
