// Arbitrary bytes under one file name, through the engine's image loader to
// a texture of the null driver, as a scene's texture takes that way: never
// reads outside the input, never crashes in a decoder underneath, and an
// image it returns has the pixels its size promises. KE_FUZZ_FILE_NAME picks
// the format by its extension.
#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "core/KeLog.h"
#include "fuzz/render/KeFuzzNullDevice.h"
#include "render/files/CKeImageLoader.h"

#include <cstdlib>

namespace
{
struct FuzzDriver
{
    FuzzDriver()
    {
        device = keFuzzNullDevice();
        loader = KeIrrPtr<CKeImageLoader>::adopt(new CKeImageLoader(device->getVideoDriver()));
        // Small enough that each run stays quick; large enough for real pictures.
        loader->setMemoryBudget(64 << 20);
    }
    KeIrrPtr<irr::IrrlichtDevice> device;
    KeIrrPtr<CKeImageLoader> loader;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzDriver fuzz;
    irr::video::IVideoDriver* driver = fuzz.device->getVideoDriver();
    auto file =
        KeIrrPtr<irr::io::IReadFile>::adopt(fuzz.device->getFileSystem()->createMemoryReadFile(
            const_cast<uint8_t*>(data), irr::s32(size), KE_FUZZ_FILE_NAME, false));
    const auto image = KeIrrPtr<irr::video::IImage>::adopt(fuzz.loader->decode(file.get()));
    if (!image)
        return 0;
    const irr::core::dimension2du dimension = image->getDimension();
    if (dimension.Width == 0 || dimension.Height == 0 ||
        image->getImageDataSizeInBytes() <
            irr::u64(dimension.Width) * dimension.Height * image->getBytesPerPixel())
        std::abort();
    if (irr::video::ITexture* texture = driver->addTexture(KE_FUZZ_FILE_NAME, image.get()))
        driver->removeTexture(texture);
    return 0;
}
