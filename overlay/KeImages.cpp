// The image commands: textures under caller-chosen IDs in the image table.
#include "core/KeTextureFlagGuard.h"
#include "overlay/KeOverlay.h"
#include "overlay/SKeOverlay.h"
#include "render/KeRendering.h"
#include "render/files/CKeImageLoader.h"
#include "render/files/KeDataFiles.h"
#include "scene/KeSceneContext.h"

#include <memory>
#include <string>

using namespace irr;

namespace
{
// Null when there is no overlay or no device, so callers can test the driver alone.
video::IVideoDriver* driverOf(const SKeOverlay* overlay)
{
    return overlay && overlay->device ? overlay->device->getVideoDriver() : nullptr;
}

SKeImage* findImage(int id)
{
    SKeOverlay* overlay = keOverlay();
    KeIdTable* table = overlay ? overlay->images : nullptr;
    SKeImage* image = table ? keIdTableGetAs<SKeImage>(*table, id) : nullptr;
    // A record without a texture is one that was claimed and not yet filled, so it counts as
    // missing.
    if (!image || !image->texture)
    {
        keLog(KE_LOG_ERROR, "Image ID %d does not exist. %s", id, keIdLastError(table));
        return nullptr;
    }
    return image;
}

// Claims the ID with an empty record; null when the table refuses it.
SKeImage* claimImageId(int id)
{
    SKeOverlay* overlay = keOverlay();
    KeIdTable* table = overlay ? overlay->images : nullptr;
    auto record = std::make_unique<SKeImage>();
    record->id = id;
    // The driver is tested before the insert. A successful claim therefore tells the callers that
    // the overlay, its device and the driver are there, and they use them without testing again.
    if (!table || !driverOf(overlay) || keIdTableInsertRecord(*table, id, record) != 0)
    {
        keLog(KE_LOG_ERROR, "invalid Image ID %d : %s", id, keIdLastError(table));
        return nullptr;
    }
    // The table owns the record; the caller borrows the pointer until the ID is released or
    // deleted.
    return keIdTableGetAs<SKeImage>(*table, id);
}

// Tells whether another record holds the same texture. If IDs 3 and 4 share one, deleting 3 finds
// it in 4 and the driver keeps it; deleting 4 afterwards finds no other holder.
bool isShared(const KeIdTable& table, const SKeImage& image)
{
    bool shared = false;
    keIdTableForEach(table,
                     [&](int32_t, void* record)
                     {
                         const auto* other = static_cast<const SKeImage*>(record);
                         shared = shared ||
                                  (other != &image && other->texture.get() == image.texture.get());
                     });
    return shared;
}

// Lets the driver forget the texture unless another image still shows it;
// a draw already queued keeps its own reference until the frame is played.
void destroyImage(std::unique_ptr<SKeImage> image, const KeIdTable* table)
{
    if (!image || !image->texture)
        return;
    video::IVideoDriver* driver = driverOf(keOverlay());
    // Without a table there is nothing to compare with and the texture is removed at once. The
    // record still holds its own reference during the call and lets go when the unique_ptr ends.
    if (driver && (!table || !isShared(*table, *image)))
        driver->removeTexture(image->texture.get());
}

// Undoes claimImageId after a failed load or creation, so the ID does not stay taken by an empty
// record.
void releaseClaim(int id)
{
    KeIdTable* table = keOverlay()->images;
    destroyImage(keIdTableTakeRecord<SKeImage>(*table, id), table);
}

// What the driver can hold: a side past its largest texture, or pixels past
// the image memory budget, are refused before anything is allocated.
bool fitsDriver(video::IVideoDriver& driver, int width, int height)
{
    // Must come before the casts below: a width of -1 would turn into 4294967295.
    if (width <= 0 || height <= 0)
        return false;
    const core::dimension2du largest = driver.getMaxTextureSize();
    if (static_cast<u32>(width) > largest.Width || static_cast<u32>(height) > largest.Height)
        return false;
    const CKeImageLoader* loader = keFindImageLoader(&driver);
    // Four bytes per pixel, counted in 64 bits: 65536 x 65536 pixels give 17179869184 bytes, which
    // 32 bits cannot hold. Without a loader there is no budget to test, and the side limits alone
    // decide.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    return !loader || loader->getMemoryInUse() + bytes <= loader->getMemoryBudget();
}
} // namespace

// Claims the ID before loading, so a refused ID costs no texture. Returns 0, or -1 with the claim
// undone. A null path is treated as an empty name.
int keLoadImage(const char* path, int id)
{
    SKeImage* image = claimImageId(id);
    if (!image)
        return -1;
    const std::string name = path ? path : "";
    video::ITexture* texture = keLoadTexture(keOverlay()->device, name);
    if (!texture)
    {
        keLog(KE_LOG_ERROR, "Failed to load image '%s'", name.c_str());
        releaseClaim(id);
        return -1;
    }
    image->texture = KeIrrPtr<video::ITexture>::share(texture);
    return 0;
}

int keMakeImage(int width, int height, int id)
{
    SKeImage* image = claimImageId(id);
    if (!image)
        return -1;
    video::IVideoDriver* driver = driverOf(keOverlay());
    video::ITexture* texture = nullptr;
    if (fitsDriver(*driver, width, height))
    {
        // Asks for no mip maps while the target is created; the guard lives for this block alone.
        const KeTextureFlagGuard noMipMaps(driver, video::ETCF_CREATE_MIP_MAPS, false);
        // The ID makes the name: image 7 becomes "keRtImage7".
        const std::string name = "keRtImage" + std::to_string(id);
        texture = driver->addRenderTargetTexture(
            core::dimension2du(static_cast<u32>(width), static_cast<u32>(height)), name.c_str(),
            video::ECF_A8R8G8B8);
    }
    if (!texture)
    {
        keLog(KE_LOG_ERROR, "Failed to make image");
        releaseClaim(id);
        return -1;
    }
    image->texture = KeIrrPtr<video::ITexture>::share(texture);
    // Loaded images leave this flag unset, and keRenderToImage refuses them for it.
    image->renderTarget = true;
    return 0;
}

// An unknown ID is ignored without a message, unlike the calls that go through findImage.
void keDeleteImage(int id)
{
    SKeOverlay* overlay = keOverlay();
    KeIdTable* table = overlay ? overlay->images : nullptr;
    if (!table || !keIdTableGet(*table, id))
        return;
    destroyImage(keIdTableTakeRecord<SKeImage>(*table, id), table);
}

int keImageExist(int id)
{
    SKeOverlay* overlay = keOverlay();
    KeIdTable* table = overlay ? overlay->images : nullptr;
    return table && keIdTableGet(*table, id) ? 1 : 0;
}

// The size the image was made or loaded with, which can differ from the size the driver stores. An
// unknown ID logs an error and gives 0.
int keImageWidth(int id)
{
    const SKeImage* image = findImage(id);
    return image ? static_cast<int>(image->texture->getOriginalSize().Width) : 0;
}

int keImageHeight(int id)
{
    const SKeImage* image = findImage(id);
    return image ? static_cast<int>(image->texture->getOriginalSize().Height) : 0;
}

// The pointer is borrowed: a caller that keeps it past the image's deletion needs its own
// reference.
video::ITexture* keImageTexture(int id)
{
    const SKeImage* image = findImage(id);
    return image ? image->texture.get() : nullptr;
}

// The flag has no effect. An unknown ID or an image that is no render target logs an error and
// draws nothing.
void keRenderToImage(int id, int flag)
{
    (void)flag;
    const SKeImage* image = findImage(id);
    if (!image)
        return;
    if (!image->renderTarget)
    {
        keLog(KE_LOG_ERROR, "Image ID %d is not renderable", id);
        return;
    }
    video::ITexture* target = image->texture.get();
    keRenderIntoTarget([target](IKeRenderer& renderer) { renderer.render(target); });
}

void keReleaseImageRecord(int32_t, void* record)
{
    // The whole table goes: every texture is let go.
    destroyImage(std::unique_ptr<SKeImage>(static_cast<SKeImage*>(record)), nullptr);
}
