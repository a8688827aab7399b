// What the overlay suites share: a running engine whose overlay the 2D
// commands work on, and small image files written for a test.
#pragma once

#include "overlay/KeOverlay.h"
#include "overlay/SKeOverlay.h"
#include "pack/KeFileSystem.h"
#include "tests/KeLogCapture.h"
#include "tests/support/KeTestEngine.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>

// A folder of its own for each test, removed afterwards.
class KeScratchFolder
{
public:
    KeScratchFolder()
    {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("kest-overlay-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~KeScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    KeScratchFolder(const KeScratchFolder&) = delete;
    KeScratchFolder& operator=(const KeScratchFolder&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).generic_string(); }
    std::string folder() const { return path_.generic_string(); }

private:
    std::filesystem::path path_;
};

// Writes a width x height PNG whose pixels colour(x, y) gives.
inline bool keWriteTestImage(irr::IrrlichtDevice* device, const std::string& path, irr::u32 width,
                             irr::u32 height,
                             const std::function<irr::video::SColor(irr::u32, irr::u32)>& colour)
{
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    const auto image = KeIrrPtr<irr::video::IImage>::adopt(
        driver->createImage(irr::video::ECF_A8R8G8B8, {width, height}));
    for (irr::u32 y = 0; y < height; ++y)
        for (irr::u32 x = 0; x < width; ++x)
            image->setPixel(x, y, colour(x, y));
    return driver->writeImageToFile(image.get(), path.c_str());
}
