// Scripts on a real X server: the example scripts run to their end, and a
// box a script draws is where it drew it in the screenshot it takes.
#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "platform/KeProcess.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{

// The shell receives the program as $0 and the script as its only argument, so a path with spaces
// needs no quoting. Because exec replaces the shell, the exit code belongs to the program itself,
// and 2>&1 puts its error messages into result.output for the failure text.
KeProcessResult kest(const fs::path& script)
{
    return keRunProgram({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", KEST_PROGRAM, script.string()});
}

TEST(KestScriptDisplay, EveryExampleScriptRunsToItsEnd)
{
    // A copy of the examples: a run writes the engine's caches beside its
    // data, and the source tree stays as it is.
    const fs::path copy = fs::temp_directory_path() / "kest-script-examples";
    // A run that was cut short may have left this folder behind, and the copy below throws on
    // files that already exist.
    fs::remove_all(copy);
    fs::copy(fs::path(KEST_SOURCE_DIR) / "examples", copy, fs::copy_options::recursive);
    const fs::path examples = copy / "scripts";
    int count = 0;
    for (const auto& entry : fs::directory_iterator(examples))
    {
        if (entry.path().extension() != ".lua")
            continue;
        ++count;
        const KeProcessResult result = kest(entry.path());
        EXPECT_EQ(result.exitCode, 0) << entry.path() << "\n" << result.output;
    }
    // Without a lower bound, an empty folder would pass with no script run.
    EXPECT_GE(count, 3);
    fs::remove_all(copy);
}

TEST(KestScriptDisplay, AScreenShotHoldsTheBoxWhereItWasDrawn)
{
    const fs::path folder = fs::temp_directory_path() / "kest-script-display-box";
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before kest reads it.
    std::ofstream(folder / "box.lua") << "ke.Setup(320, 240, 32, true)\n"
                                         "ke.ColorBackdrop(0x000000)\n"
                                         "ke.Ink(ke.RGB(255, 0, 0))\n"
                                         "ke.Box(40, 30, 120, 90)\n"
                                         "ke.Sync()\n"
                                         "ke.ScreenShot('box.png')\n";
    const KeProcessResult result = kest(folder / "box.lua");
    ASSERT_EQ(result.exitCode, 0) << result.output;

    irr::SIrrlichtCreationParameters params;
    // The null driver opens no window yet still decodes image files.
    params.DriverType = irr::video::EDT_NULL;
    params.LoggingLevel = irr::ELL_NONE;
    const auto device = KeIrrPtr<irr::IrrlichtDevice>::adopt(irr::createDeviceEx(params));
    ASSERT_TRUE(device);
    const auto image = KeIrrPtr<irr::video::IImage>::adopt(
        device->getVideoDriver()->createImageFromFile((folder / "box.png").c_str()));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->getDimension(), irr::core::dimension2du(320, 240));
    auto isRed = [&](irr::u32 x, irr::u32 y)
    {
        const irr::video::SColor c = image->getPixel(x, y);
        return c.getRed() > 200 && c.getGreen() < 50 && c.getBlue() < 50;
    };
    // Samples x 42 to 114 and y 32 to 80, keeping clear of the box's edges at 40, 30, 120 and 90.
    for (irr::u32 y = 32; y < 88; y += 8)
        for (irr::u32 x = 42; x < 118; x += 8)
            EXPECT_TRUE(isRed(x, y)) << x << "," << y;
    // One point above and left of the box, then one to its right, one below it and one near the
    // far corner.
    for (const auto& [x, y] : {std::pair{20u, 20u}, {200u, 60u}, {80u, 150u}, {300u, 230u}})
        EXPECT_FALSE(isRed(x, y)) << x << "," << y;
    fs::remove_all(folder);
}

} // namespace
