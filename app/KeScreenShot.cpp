#include "app/KeScreenShot.h"

#include "app/KeEngine.h"
#include "core/KeIrrPtr.h"
#include "core/KeLog.h"
#include "render/CKeManager.h"
#include "render/gl/IKeVideoDriverExt.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

using namespace irr;

namespace
{
// Irrlicht's own screen copy reads the front buffer, which is black under a
// virtual display: the driver extension reads the back buffer instead.
KeIrrPtr<video::IImage> grabScreen(video::IVideoDriver* driver, IKeVideoDriverExt* driverExt)
{
    std::vector<video::SColor> pixels;
    core::dimension2du size;
    if (!driver || !driverExt || !driverExt->readPixels(pixels, size) || pixels.empty())
        return {};
    auto image = KeIrrPtr<video::IImage>::adopt(driver->createImage(video::ECF_R8G8B8, size));
    if (!image)
        return {};
    for (u32 y = 0; y < size.Height; ++y)
        for (u32 x = 0; x < size.Width; ++x)
            image->setPixel(x, y, pixels[size_t(y) * size.Width + x]);
    return image;
}
// Irrlicht creates the output before it looks for a writer of its type, and
// a writer that stops halfway leaves what it wrote: the image goes to a
// hidden file beside the output (same extension, so the same writer) and
// takes the output's name only once written whole.
bool writeWhole(video::IVideoDriver* driver, video::IImage* image, const std::string& path)
{
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path partial = target.parent_path() / ("." + target.stem().string() + ".partial" +
                                                     target.extension().string());
    std::error_code ec;
    if (driver->writeImageToFile(image, partial.c_str()))
    {
        fs::rename(partial, target, ec);
        if (!ec)
            return true;
    }
    fs::remove(partial, ec);
    return false;
}
} // namespace

int keSaveScreenShot(video::IVideoDriver* driver, IKeVideoDriverExt* driverExt, const char* path)
{
    const KeIrrPtr<video::IImage> image = grabScreen(driver, driverExt);
    if (!image)
    {
        keReport(KE_LOG_ERROR | KE_REPORT_KEEP, 1, "failed to grab the screen\n");
        return -1;
    }
    if (!path || !writeWhole(driver, image.get(), path))
    {
        keReport(KE_LOG_ERROR | KE_REPORT_KEEP, 1, "failed to save screenshot to file '%s'\n",
                 path ? path : "");
        return -1;
    }
    return 0;
}

int keScreenShot(const char* path)
{
    KeEngineDevice* engine = keEngineDevice();
    if (!engine)
        return keSaveScreenShot(nullptr, nullptr, path);
    IKeVideoDriverExt* driverExt = engine->manager ? engine->manager->getVideoDriverExt() : nullptr;
    return keSaveScreenShot(engine->driver, driverExt, path);
}
