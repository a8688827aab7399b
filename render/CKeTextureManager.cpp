/*
 * Finds textures by name or builds them: plain pictures, six-face cubes, volumes cut from 2D
 * strips, float copies, pre-filtered reflection maps, generated noise, and mesh vertices stored as
 * texels. Most builders first ask the driver extension for a finished texture, under the given
 * name or one with a suffix such as "_cube", "_filtered" or "_r32f". On a miss they decode files
 * or generate texels on the CPU, check or convert the images, and upload them through the
 * extension or Irrlicht's driver. Failure gives null, and the cube and filter paths remove a
 * half-built texture first, so a later lookup cannot return it.
 */
#include "render/CKeTextureManager.h"

#include "core/KeIrrlicht.h"
#include "core/KeLog.h"
#include "core/KeTextureFlagGuard.h"
#include "render/KeTexturePixels.h"
#include "render/files/CKeFloatImage.h"
#include "render/files/CKeImageLoader.h"

#include <algorithm>
#include <array>
#include <cstring>

using irr::video::ECOLOR_FORMAT;
using irr::video::IImage;
using irr::video::ITexture;

namespace
{

constexpr const char* kRandRot = "RandRot";
constexpr const char* kRandVec = "RandVec";
constexpr const char* kCurlNoise = "CurlNoise3D";

// Relies on the order of Irrlicht's ECOLOR_FORMAT, where the float formats form one unbroken run
// from ECF_R16F to ECF_A32B32G32R32F.
bool isFloatFormat(ECOLOR_FORMAT format)
{
    return format >= irr::video::ECF_R16F && format <= irr::video::ECF_A32B32G32R32F;
}

bool contains(const irr::io::path& text, const char* part)
{
    return std::string_view(text.c_str()).find(part) != std::string_view::npos;
}

// Faces in one format: 8-bit pictures become A8R8G8B8 (a 24-bit cube has no
// lockable layout of its own), float pictures keep theirs.
KeIrrPtr<IImage> faceImage(irr::video::IVideoDriver* driver, KeIrrPtr<IImage> image)
{
    const ECOLOR_FORMAT format = image->getColorFormat();
    if (format == irr::video::ECF_A8R8G8B8 || isFloatFormat(format))
        return image;
    // createImage hands its caller a reference, so it is adopted rather than shared. A null result
    // is passed on, and loadTextureCube then gives up on the whole cube.
    auto converted = KeIrrPtr<IImage>::adopt(
        driver->createImage(irr::video::ECF_A8R8G8B8, image->getDimension()));
    if (converted)
        image->copyTo(converted.get());
    return converted;
}

} // namespace

// The manager takes a reference on the filter alone. The device, its driver, the driver extension
// and the noise table are held as plain pointers, so they must outlive the manager.
CKeTextureManager::CKeTextureManager(irr::IrrlichtDevice* device, IKeVideoDriverExt* driverExt,
                                     IKeReflectionMapFilter* filter, const KeCurlNoise* curlNoise)
    : device_(device), driver_(device->getVideoDriver()), driverExt_(driverExt),
      filter_(KeIrrPtr<IKeReflectionMapFilter>::share(filter)), curlNoise_(curlNoise)
{
}

void CKeTextureManager::setReflectionMapFilter(IKeReflectionMapFilter* filter)
{
    // Affects later filtering only: a result already cached under its "_filtered" name is still
    // returned as it is.
    filter_ = KeIrrPtr<IKeReflectionMapFilter>::share(filter);
}

KeIrrPtr<IImage> CKeTextureManager::loadImage(const irr::io::path& name) const
{
    auto file =
        KeIrrPtr<irr::io::IReadFile>::adopt(device_->getFileSystem()->createAndOpenFile(name));
    if (!file)
        return {};
    // The engine's own decoder goes first when there is one for this driver, and what it returns
    // is final: a null from decode does not fall through to Irrlicht's loader below.
    if (const CKeImageLoader* loader = keFindImageLoader(driver_))
        return KeIrrPtr<IImage>::adopt(loader->decode(file.get()));
    return KeIrrPtr<IImage>::adopt(driver_->createImageFromFile(file.get()));
}

ITexture* CKeTextureManager::checkMipMaps(ITexture* texture, const irr::io::path& name,
                                          bool mipMaps) const
{
    // A name has one texture whatever mip mode is asked for, so a second request in the other mode
    // gets the existing texture. This only warns; callers must not take the requested mode for
    // granted.
    if (texture && texture->hasMipMaps() != mipMaps)
        keLog(KE_LOG_WARN,
              "WARN: Cannot get MipMap mode %s for texture %s. Same texture is already created "
              "in the other mode",
              mipMaps ? "ENABLED" : "DISABLED", name.c_str());
    return texture;
}

ITexture* CKeTextureManager::loadTexture(const irr::io::path& name, bool mipMaps)
{
    // The flag is driver-wide state that matters when getTexture creates a texture. A texture
    // already in the cache keeps the mode it was made with, which checkMipMaps then reports.
    KeTextureFlagGuard mipFlag(driver_, irr::video::ETCF_CREATE_MIP_MAPS, mipMaps);
    return checkMipMaps(driver_->getTexture(name), name, mipMaps);
}

ITexture* CKeTextureManager::loadTextureOfKind(const irr::io::path& name, EKeTextureKind kind)
{
    switch (kind)
    {
    case EKeTextureKind::Volume:
        return loadTexture3D(name);
    case EKeTextureKind::Cube:
        return loadTextureCube(name, true);
    default:
        return loadTexture(name, true);
    }
}

std::optional<SKeSixFaceSet> CKeTextureManager::presentFaceSet(const irr::io::path& name) const
{
    auto set = keSixFaceSet(name.c_str());
    if (!set)
        return std::nullopt;
    // A single missing face makes the whole set absent, which lets loadTextureAny treat the name
    // as an ordinary 2D picture.
    for (int face = 0; face < 6; ++face)
        if (!device_->getFileSystem()->existFile(set->faceFile(face).c_str()))
            return std::nullopt;
    return set;
}

ITexture* CKeTextureManager::loadTextureCube(const irr::io::path& name, bool mipMaps)
{
    // The suffix keeps the cube apart from a 2D texture loaded from the same name: "sky.png" is
    // cached here as "sky.png_cube".
    const irr::io::path cubeName = name + "_cube";
    if (ITexture* cached = driverExt_->findTexture(cubeName))
        return cached;
    const auto set = presentFaceSet(name);
    if (!set)
        return nullptr;
    // All six faces are decoded and compared before any texture is created, so the early returns
    // up to that point have nothing to undo.
    std::array<KeIrrPtr<IImage>, 6> faces;
    for (int face = 0; face < 6; ++face)
    {
        auto image = loadImage(set->faceFile(face).c_str());
        faces[face] = image ? faceImage(driver_, std::move(image)) : KeIrrPtr<IImage>();
        if (!faces[face])
            return nullptr;
    }
    const auto size = faces[0]->getDimension();
    const ECOLOR_FORMAT format = faces[0]->getColorFormat();
    // The cube is created with one size and one format, taken from face 0. Since 8-bit faces have
    // all become A8R8G8B8 by now, a format mismatch means a float face mixed with 8-bit ones, or
    // two different float formats.
    for (const auto& face : faces)
        if (face->getDimension() != size || face->getColorFormat() != format)
        {
            keLog(KE_LOG_ERROR, "Cube map '%s': the six faces differ in size or format",
                  name.c_str());
            return nullptr;
        }
    ITexture* cube =
        driverExt_->addTexture(cubeName, EKeTextureKind::Cube, size, 1, format, mipMaps ? 0 : 1);
    if (!cube)
        return nullptr;
    for (int face = 0; face < 6; ++face)
    {
        SKeLockedRect rect;
        SKeTextureLock* lock =
            driverExt_->lockTextureCube(cube, EKeLockMode::ReadWrite, 0, face, rect);
        if (!lock)
        {
            // Without this the cube would stay findable under its name with some faces never
            // written, and the next call would return it as finished.
            driverExt_->removeTexture(cube);
            return nullptr;
        }
        const auto* source = static_cast<const uint8_t*>(faces[face]->lock());
        // Image and texture rows may be padded differently, so each side advances by its own pitch
        // and only the shorter length is copied. With a texture pitch of 1280 bytes and an image
        // pitch of 1024, 1024 bytes are copied per row and the other 256 are left alone.
        const irr::u32 rowBytes = std::min(rect.pitch, faces[face]->getPitch());
        for (irr::u32 y = 0; y < rect.height; ++y)
            std::memcpy(static_cast<uint8_t*>(rect.bits) + size_t{y} * rect.pitch,
                        source + size_t{y} * faces[face]->getPitch(), rowBytes);
        faces[face]->unlock();
        driverExt_->unlockTexture(lock);
    }
    // Only level 0 was written above. The smaller levels are derived from it, so this has to wait
    // until all six faces are filled and unlocked.
    if (mipMaps)
        cube->regenerateMipMapLevels();
    return checkMipMaps(cube, name, mipMaps);
}

ITexture* CKeTextureManager::loadTextureAny(const irr::io::path& name, bool mipMaps)
{
    // A complete face set takes precedence over a 2D picture. If the faces exist but cannot be
    // assembled, the result is null; there is no fallback to loadTexture.
    if (presentFaceSet(name))
        return loadTextureCube(name, mipMaps);
    return loadTexture(name, mipMaps);
}

ITexture* CKeTextureManager::getFilteredTexture(const irr::io::path& name)
{
    const irr::io::path filteredName = name + "_filtered";
    if (ITexture* cached = driverExt_->findTexture(filteredName))
        return cached;
    ITexture* source = driverExt_->findTexture(name);
    // Remembers whether this call brought the source in. A texture that was already loaded may be
    // in use elsewhere and must not be removed below.
    const bool loadedHere = source == nullptr;
    if (loadedHere)
        source = loadTextureAny(name, true);
    if (!source)
        return nullptr;
    // The result is not checked here, because the temporary source has to be released whether
    // filtering worked or not.
    ITexture* filtered = createFilteredTexture(source, filteredName);
    // A cube stays: its faces took six files to assemble.
    if (loadedHere && !contains(source->getName().getPath(), "_cube"))
        driverExt_->removeTexture(source);
    return filtered;
}

ITexture* CKeTextureManager::createFilteredTexture(ITexture* texture, const irr::io::path& name)
{
    const auto kind = driverExt_->getTextureKind(texture);
    if (!kind || *kind == EKeTextureKind::Volume)
        return nullptr;
    if (!filter_)
    {
        keNotAvailable("Reflection-map pre-filtering");
        return nullptr;
    }
    const bool cube = *kind == EKeTextureKind::Cube;
    // The target copies the source's size and format and has a full mip chain for the filter to
    // fill. Cube faces are square, so the width alone gives their size.
    ITexture* target =
        cube ? createTextureCubeManualMipMap(texture->getSize().Width, texture->getColorFormat(),
                                             name)
             : createTexture2dManualMipMap(texture->getSize(), texture->getColorFormat(), name);
    if (!target)
        return nullptr;
    const bool filtered = cube ? filter_->renderReflectionMapFilteredCube(target, texture, true)
                               : filter_->renderReflectionMapFilteredLatLong(target, texture, true);
    if (!filtered)
    {
        // A failed filter leaves the target's content undefined. Removing it also frees the name,
        // so a later getFilteredTexture tries again instead of finding the bad texture.
        driverExt_->removeTexture(target);
        return nullptr;
    }
    return target;
}

KeIrrPtr<IImage> CKeTextureManager::redAsFloat(const IImage& image) const
{
    const auto size = image.getDimension();
    auto out = KeIrrPtr<IImage>::adopt(new CKeFloatImage(irr::video::ECF_R32F, size));
    auto* floats = static_cast<CKeFloatImage*>(out.get());
    // Float pictures are read directly, so values outside 0 to 1 survive. Other formats go through
    // 8-bit getPixel and are scaled: a red of 51 becomes 51 / 255 = 0.2.
    const auto* floatSource = dynamic_cast<const CKeFloatImage*>(&image);
    for (irr::u32 y = 0; y < size.Height; ++y)
        for (irr::u32 x = 0; x < size.Width; ++x)
        {
            float rgba[4] = {0.f, 0.f, 0.f, 1.f};
            if (floatSource)
                floatSource->getTexel(x, y, rgba);
            else
                rgba[0] = image.getPixel(x, y).getRed() / 255.f;
            floats->setTexel(x, y, rgba);
        }
    return out;
}

ITexture* CKeTextureManager::getTextureR32F(const irr::io::path& name)
{
    const irr::io::path floatName = name + "_r32f";
    if (ITexture* cached = driverExt_->findTexture(floatName))
        return cached;
    const auto image = loadImage(name);
    if (!image)
        return nullptr;
    const auto floats = redAsFloat(*image);
    // The array only borrows the image; floats keeps it alive until the upload call has returned.
    IImage* images[] = {floats.get()};
    return driverExt_->addTextureFromImages(floatName, EKeTextureKind::Texture2D, images);
}

ITexture* CKeTextureManager::loadTexture3D(const irr::io::path& name)
{
    // The name alone is not enough: the same strip may already be loaded as a flat 2D texture, so
    // a hit counts only if it is a volume.
    if (ITexture* cached = driverExt_->findTexture(name);
        cached && driverExt_->getTextureKind(cached) == EKeTextureKind::Volume)
        return cached;
    const auto image = loadImage(name);
    if (!image)
    {
        keLog(KE_LOG_ERROR, "Fail to create 3D tex for '%s'", name.c_str());
        return nullptr;
    }
    // The unpacking loop below steps through the strip three bytes per texel, which holds for this
    // format only.
    if (image->getColorFormat() != irr::video::ECF_R8G8B8)
    {
        keLog(KE_LOG_ERROR,
              "Fail to create 3D tex for '%s': convertion 2D->3D requires R8G8B8 format",
              name.c_str());
        return nullptr;
    }
    const auto size = image->getDimension();
    const irr::u32 depth = size.Height;
    // The strip holds depth square slices side by side, so its width must be depth * depth. 256 x
    // 16 passes (256 / 16 = 16, remainder 0), 250 x 16 fails on the quotient 15, and 260 x 16 only
    // on its remainder 4. Testing depth == 0 first guards the divisions, and dividing avoids
    // overflow in Height * Height.
    if (depth == 0 || size.Width / depth != depth || size.Width % depth != 0)
    {
        keLog(KE_LOG_ERROR, "Fail to create 3D tex for '%s': 2D image Width != Height x Height",
              name.c_str());
        return nullptr;
    }
    // slices owns the images and views holds the bare pointers the upload takes, so slices must
    // stay alive until addTextureFromImages returns.
    std::vector<KeIrrPtr<IImage>> slices;
    std::vector<IImage*> views;
    const auto* strip = static_cast<const uint8_t*>(image->lock());
    for (irr::u32 z = 0; z < depth; ++z)
    {
        auto slice =
            KeIrrPtr<IImage>::adopt(driver_->createImage(irr::video::ECF_A8R8G8B8, {depth, depth}));
        // Leaves the loop rather than the method so that the strip is still unlocked. The shorter
        // slice count then turns into a null volume and an error message.
        if (!slice)
            break;
        auto* texels = static_cast<uint32_t*>(slice->lock());
        for (irr::u32 y = 0; y < depth; ++y)
            for (irr::u32 x = 0; x < depth; ++x)
            {
                // Slice z begins z * depth texels into every row of the strip. With depth 16,
                // texel x = 3, y = 1 of slice 2 lies one pitch down and (3 + 2 * 16) * 3 = 105
                // bytes across.
                const uint8_t* rgb =
                    strip + size_t{y} * image->getPitch() + size_t{x + z * depth} * 3;
                // Packs the bytes as opaque ARGB: 10, 20, 30 becomes 0xff0a141e.
                texels[y * depth + x] =
                    0xff000000u | uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
            }
        slice->unlock();
        views.push_back(slice.get());
        slices.push_back(std::move(slice));
    }
    image->unlock();
    ITexture* volume = slices.size() == depth
                           ? driverExt_->addTextureFromImages(name, EKeTextureKind::Volume, views)
                           : nullptr;
    if (!volume)
        keLog(KE_LOG_ERROR, "Fail to create 3D tex for '%s'", name.c_str());
    return volume;
}

ITexture* CKeTextureManager::createTexture2dManualMipMap(irr::core::dimension2du size,
                                                         ECOLOR_FORMAT format,
                                                         const irr::io::path& name)
{
    // An engine texture: the driver never regenerates its levels, so the
    // engine's own stay as written.
    ITexture* texture = driverExt_->addTexture(name, EKeTextureKind::Texture2D, size, 1, format, 0);
    if (!texture)
    {
        keLog(KE_LOG_ERROR,
              "CKeTextureManager::createTexture2dManualMipMap Failed to create texture");
        return nullptr;
    }
    // The new levels have no defined content, so they are zeroed before anyone draws into or
    // samples them.
    clearTexture2D(texture);
    return texture;
}

ITexture* CKeTextureManager::createTextureCubeManualMipMap(irr::u32 size, ECOLOR_FORMAT format,
                                                           const irr::io::path& name)
{
    ITexture* texture =
        driverExt_->addTexture(name, EKeTextureKind::Cube, {size, size}, 1, format, 0);
    if (!texture)
    {
        keLog(KE_LOG_ERROR,
              "CKeTextureManager::createTextureCubeManualMipMap Failed to create texture");
        return nullptr;
    }
    clearTextureCube(texture);
    return texture;
}

void CKeTextureManager::clearTexture(ITexture* texture)
{
    const auto kind = driverExt_->getTextureKind(texture);
    // kind is an optional, and an empty one equals neither value, so a texture the extension
    // reports no kind for ends in the error branch together with volumes.
    if (kind == EKeTextureKind::Cube)
        clearTextureCube(texture);
    else if (kind == EKeTextureKind::Texture2D)
        clearTexture2D(texture);
    else
        keLog(KE_LOG_ERROR, "CKeTextureManager::clearTexture unsupported type");
}

// Clears the locked level including any row padding, then gives the lock back, so the caller must
// not use lock or rect afterwards. Zero bytes read as 0 in the 8-bit and the float formats alike.
void CKeTextureManager::zeroLevel(SKeTextureLock* lock, const SKeLockedRect& rect)
{
    std::memset(rect.bits, 0, size_t{rect.pitch} * rect.height);
    driverExt_->unlockTexture(lock);
}

void CKeTextureManager::clearTexture2D(ITexture* texture)
{
    const int levels = driverExt_->getMipLevelCount(texture);
    for (int mip = 0; mip < levels; ++mip)
    {
        SKeLockedRect rect;
        SKeTextureLock* lock =
            driverExt_->lockTexture2D(texture, EKeLockMode::ReadWrite, mip, rect);
        if (!lock)
        {
            keLog(KE_LOG_ERROR, "CKeTextureManager::clearTexture2D Failed to lock mip=%d", mip);
            // Stops at the first level that cannot be locked: larger levels are already zeroed,
            // this one and the smaller ones keep their content.
            return;
        }
        zeroLevel(lock, rect);
    }
}

void CKeTextureManager::clearTextureCube(ITexture* texture)
{
    const int levels = driverExt_->getMipLevelCount(texture);
    // Each face of each level is locked and released on its own, so a cube with 5 levels takes 30
    // locks. A failure leaves the remaining faces and levels untouched.
    for (int mip = 0; mip < levels; ++mip)
        for (int face = 0; face < 6; ++face)
        {
            SKeLockedRect rect;
            SKeTextureLock* lock =
                driverExt_->lockTextureCube(texture, EKeLockMode::ReadWrite, mip, face, rect);
            if (!lock)
            {
                keLog(KE_LOG_ERROR,
                      "CKeTextureManager::clearTextureCube Failed to lock mip=%d face=%d", mip,
                      face);
                return;
            }
            zeroLevel(lock, rect);
        }
}

ITexture* CKeTextureManager::addArgbTexture(const irr::io::path& name, irr::core::dimension2du size,
                                            const std::vector<uint32_t>& texels)
{
    auto image = KeIrrPtr<IImage>::adopt(driver_->createImage(irr::video::ECF_A8R8G8B8, size));
    if (!image)
        return nullptr;
    auto* out = static_cast<uint8_t*>(image->lock());
    // texels is tightly packed, Width values per row, while the image advances by its own pitch.
    // The vector must hold at least Width * Height values, since nothing here checks its length.
    for (irr::u32 y = 0; y < size.Height; ++y)
        std::memcpy(out + size_t{y} * image->getPitch(), texels.data() + size_t{y} * size.Width,
                    size_t{size.Width} * 4);
    image->unlock();
    // With mip creation off, the texture holds exactly these texels and no averaged smaller
    // levels.
    KeTextureFlagGuard mipFlag(driver_, irr::video::ETCF_CREATE_MIP_MAPS, false);
    return driver_->addTexture(name, image.get());
}

ITexture* CKeTextureManager::getRandRotTexture()
{
    if (ITexture* cached = driverExt_->findTexture(kRandRot))
        return cached;
    // The side constant has to agree with the number of texels the generator returns, because
    // addArgbTexture reads side * side of them.
    return addArgbTexture(kRandRot, {KE_RAND_ROT_SIDE, KE_RAND_ROT_SIDE}, keRandRotTexels());
}

ITexture* CKeTextureManager::getRandVecTexture()
{
    if (ITexture* cached = driverExt_->findTexture(kRandVec))
        return cached;
    return addArgbTexture(kRandVec, {KE_RAND_VEC_SIDE, KE_RAND_VEC_SIDE}, keRandVecTexels());
}

ITexture* CKeTextureManager::getCurlNoiseTexture()
{
    if (ITexture* cached = driverExt_->findTexture(kCurlNoise);
        cached && driverExt_->getTextureKind(cached) == EKeTextureKind::Volume)
        return cached;
    // Stands in when the manager was given no table, so the code below needs no null checks. It is
    // declared at method scope because noise may refer to it until the end.
    const KeCurlNoise empty;
    const KeCurlNoise& noise = curlNoise_ ? *curlNoise_ : empty;
    const auto side = static_cast<irr::u32>(noise.side());
    const std::vector<uint32_t> texels = keCurlNoiseTexels(noise);
    std::vector<KeIrrPtr<IImage>> slices;
    std::vector<IImage*> views;
    for (irr::u32 z = 0; z < side; ++z)
    {
        auto slice =
            KeIrrPtr<IImage>::adopt(driver_->createImage(irr::video::ECF_A8R8G8B8, {side, side}));
        if (!slice)
        {
            keLog(KE_LOG_ERROR, "Fail to create 3D image for curl noise");
            keLog(KE_LOG_ERROR, "Failed to get Curl noise image");
            return nullptr;
        }
        auto* out = static_cast<uint8_t*>(slice->lock());
        // The table is ordered by slice, then row, then column. With side 32, row 3 of slice 2
        // starts at (2 * 32 + 3) * 32 = 2144.
        for (irr::u32 y = 0; y < side; ++y)
            std::memcpy(out + size_t{y} * slice->getPitch(),
                        texels.data() + (size_t{z} * side + y) * side, size_t{side} * 4);
        slice->unlock();
        views.push_back(slice.get());
        slices.push_back(std::move(slice));
    }
    ITexture* texture = driverExt_->addTextureFromImages(kCurlNoise, EKeTextureKind::Volume, views);
    if (!texture)
        keLog(KE_LOG_ERROR, "Failed to create Curl noise texture");
    return texture;
}

ITexture* CKeTextureManager::getEngineTexture(const irr::io::path& name)
{
    // Irrlicht's cache ignores case; engine names do not.
    if (ITexture* cached = driverExt_->findTexture(name);
        cached && cached->getName().getPath() == name)
        return cached;
    // Generated textures are made on first request. Any other name that is not cached gives null;
    // nothing is loaded from a file here.
    if (name == kRandRot)
        return getRandRotTexture();
    if (name == kRandVec)
        return getRandVecTexture();
    if (name == kCurlNoise)
        return getCurlNoiseTexture();
    return nullptr;
}

ITexture* CKeTextureManager::getRenderTexture(irr::core::dimension2du size, ECOLOR_FORMAT format)
{
    // The cache is keyed by size and format, and the lambda makes a target when it needs a new
    // one. Every target is created under the same name "rt", so the name cannot tell them apart.
    return renderTargets_.get(size, format,
                              [this](irr::core::dimension2du s, ECOLOR_FORMAT f)
                              {
                                  KeTextureFlagGuard mipFlag(
                                      driver_, irr::video::ETCF_CREATE_MIP_MAPS, false);
                                  return driver_->addRenderTargetTexture(s, "rt", f);
                              });
}

ITexture* CKeTextureManager::createMeshVertexTexture(irr::scene::IMesh* mesh,
                                                     const irr::io::path& name, bool fullFloat,
                                                     irr::u32 width, bool withNormals)
{
    // An existing name is refused rather than returned, unlike in the loaders, since the texture
    // behind it may hold another mesh or another layout.
    if (driverExt_->findTexture(name))
    {
        keLog(KE_LOG_ERROR, "ERROR: Mesh vertex texture '%s' already exist", name.c_str());
        return nullptr;
    }
    // A null mesh and a mesh that yields no layout both end up as an empty optional, so one check
    // covers them and *mesh is safe to use afterwards.
    const auto layout =
        mesh ? keMeshVertexLayout(keMeshVertexCount(*mesh), width, withNormals) : std::nullopt;
    if (!layout)
    {
        keLog(KE_LOG_ERROR, "ERROR: Mesh vertex texture '%s': no vertices or no room for them",
              name.c_str());
        return nullptr;
    }
    const std::vector<float> texels = keMeshVertexTexels(*mesh, *layout, withNormals);
    // Both formats have four channels, so the float vector maps one to one onto the image and must
    // not exceed width * height * 4 values. A 64 x 2 layout has room for 512 of them: 2048 bytes
    // in full floats, 1024 in halves.
    const auto format = fullFloat ? irr::video::ECF_A32B32G32R32F : irr::video::ECF_A16B16G16R16F;
    auto image =
        KeIrrPtr<IImage>::adopt(new CKeFloatImage(format, {layout->width, layout->height}));
    if (fullFloat)
        std::memcpy(image->lock(), texels.data(), texels.size() * sizeof(float));
    else
    {
        auto* halves = static_cast<uint16_t*>(image->lock());
        for (size_t i = 0; i < texels.size(); ++i)
            halves[i] = keFloatToHalfTruncated(texels[i]);
    }
    IImage* images[] = {image.get()};
    return driverExt_->addTextureFromImages(name, EKeTextureKind::Texture2D, images);
}
