// A demo's shader entries captured through the program: two overlapping
// windows over a part without a scene (a black frame). The first shows until
// the second starts and never again, though its own window is still open.
#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "platform/KeProcess.h"
#include "tests/support/KeCameraEffectFiles.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{
TEST(KestDemoShaders, OverlappingShaderWindowsHandOverForGood)
{
    setenv("KEST_NO_MESSAGE_BOXES", "1", 1);
    const fs::path root = fs::temp_directory_path() / "kest-demo-shaders";
    fs::remove_all(root);
    fs::create_directories(root / "fx");
    fs::create_directories(root / "cap");
    keWriteTestCameraEffects((root / "fx").string());
    std::ofstream(root / "kest-setup.ini")
        << "[Setup]\ndisplay = 160 90 32\nwindowed = 1\nvsync = 0\n";
    // Invert turns the black frame white over [0, 2000) ms; Red turns it red
    // over [500, 1000) ms.
    std::ofstream(root / "shaders.demo.ini")
        << "[setup]\nshadersdirectory = fx\n"
           "[a_part]\ntime = 0\n"
           "shader.0.name = Invert.fx\nshader.0.time = 0\nshader.0.length = 2000\n"
           "shader.1.name = Red.fx\nshader.1.time = 500\nshader.1.length = 500\n"
           "[end_part]\ntime = 1500\n";
    const std::string command = "cd '" + root.string() +
                                "' && exec timeout 120 '" KEST_PROGRAM
                                "' -cap cap/f.png -capfps 10 shaders.demo.ini 2>&1";
    const KeProcessResult run = keRunProgram({"sh", "-c", command});
    ASSERT_EQ(run.exitCode, 0) << run.output;

    irr::SIrrlichtCreationParameters params;
    params.DriverType = irr::video::EDT_NULL;
    params.LoggingLevel = irr::ELL_NONE;
    const auto device = KeIrrPtr<irr::IrrlichtDevice>::adopt(irr::createDeviceEx(params));
    ASSERT_TRUE(device);
    const struct
    {
        int frame;
        irr::u32 rgb;
    } frames[] = {{0, 0xFFFFFF}, {4, 0xFFFFFF},  {5, 0xFF0000},
                  {9, 0xFF0000}, {10, 0x000000}, {14, 0x000000}};
    for (const auto& f : frames)
    {
        char name[32];
        std::snprintf(name, sizeof name, "cap/f_%06d.png", f.frame);
        const auto image = KeIrrPtr<irr::video::IImage>::adopt(
            device->getVideoDriver()->createImageFromFile((root / name).c_str()));
        ASSERT_TRUE(image) << name << "\n" << run.output;
        EXPECT_EQ(image->getPixel(80, 45).color & 0xFFFFFFu, f.rgb) << name;
    }
    fs::remove_all(root);
}
} // namespace
