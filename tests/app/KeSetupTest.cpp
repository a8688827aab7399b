/*
 * Checks the way from a setup file to the parameters a device is created with. Text is read into a
 * settings record in which -1 marks most values not given, overrides are laid over it, and
 * resolving then replaces what is still open with defaults. Only a resolved record is turned into
 * device parameters here. The tests take these stages one at a time and create no device.
 */
#include "app/KeSetup.h"

#include "pack/KeFileSystem.h"
#include "pack/KeIniFile.h"
#include "tests/pack/KeTestZip.h"
#include "tests/support/KeTestEngine.h"

#include <fstream>
#include <gtest/gtest.h>

namespace
{

namespace fs = std::filesystem;

// The text is compared whole: "yes " with a trailing space and "01" both count as not windowed,
// and so does an empty value.
TEST(SetupWindowed, OnlyOneYesAndYMeanWindowed)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"1", 1}, {"yes", 1}, {"Yes", 1},  {"YES", 1}, {"y", 1},    {"Y", 1},
        {"0", 0}, {"no", 0},  {"true", 0}, {"01", 0},  {"yes ", 0}, {"", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(keParseSetupWindowed(text), expected) << '"' << text << '"';
}

TEST(SetupDriver, NamesIgnoreCase)
{
    EXPECT_EQ(keParseDriverName("null"), EKeDriver::Null);
    EXPECT_EQ(keParseDriverName("NULL"), EKeDriver::Null);
    EXPECT_EQ(keParseDriverName("OpenGL"), EKeDriver::OpenGL);
    // A name that is not known gives Default rather than an error; resolving the settings later
    // turns Default into OpenGL.
    EXPECT_EQ(keParseDriverName("direct3d9"), EKeDriver::Default);
}

// Gives each test a folder of its own, removed afterwards, because the reader takes a real file
// and not a string.
class SetupFile : public ::testing::Test
{
protected:
    void SetUp() override { dir = keTestTempDir("kest-setup"); }
    void TearDown() override { fs::remove_all(dir); }
    KeTestEngine engine;
    // Writes the text to a file and reads it back as settings. A failed load is noted with EXPECT,
    // since ASSERT cannot be used in a function that returns a value; the empty record then lets
    // the test go on.
    SKeSettings read(const std::string& content)
    {
        const auto path = dir / "kest-setup.ini";
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the load below.
        std::ofstream(path) << content;
        const auto ini = KeIniFile::load(path.string());
        EXPECT_TRUE(ini);
        return ini ? keReadSetupValues(*ini) : SKeSettings();
    }
    fs::path dir;
};

TEST_F(SetupFile, EveryKeyWithItsSyntax)
{
    // Every value differs from the default it would resolve to or from the unset mark, so a key
    // that is not read shows up. The mixed case of the keys is part of the test, as is the
    // hexadecimal 0x0.
    const SKeSettings p = read("[Setup]\n"
                               "display = 1024 768 16\n"
                               "Windowed = Yes\n"
                               "windowpos = 10 20\n"
                               "vsync = 0x0\n"
                               "hide_mouse = 1\n"
                               "fps = 60\n"
                               "antialias = 0\n"
                               "LightPrePass = 0\n"
                               "shaders = 3\n"
                               "camerarange = 0.5 250\n"
                               "stereo = 2\n"
                               "imagememory = 64\n"
                               "driver = null\n");
    EXPECT_EQ(p.width, 1024);
    EXPECT_EQ(p.height, 768);
    EXPECT_EQ(p.bits, 16);
    EXPECT_EQ(p.windowed, 1);
    EXPECT_EQ(p.windowX, 10);
    EXPECT_EQ(p.windowY, 20);
    EXPECT_EQ(p.vsync, 0);
    EXPECT_EQ(p.hideMouse, 1);
    EXPECT_EQ(p.fps, 60);
    EXPECT_EQ(p.antialias, 0);
    EXPECT_EQ(p.lightPrePass, 0);
    EXPECT_EQ(p.shaders, 3);
    EXPECT_FLOAT_EQ(p.cameraNear, 0.5f);
    EXPECT_FLOAT_EQ(p.cameraFar, 250.f);
    EXPECT_EQ(p.stereo, 2);
    EXPECT_EQ(p.imageMemoryMiB, 64);
    EXPECT_EQ(p.driver, EKeDriver::Null);
}

TEST_F(SetupFile, AbsentKeysKeepTheDefaults)
{
    // The leading zero makes 010 octal, hence the 8 below. Reading keeps the number as it is;
    // resolving reduces it to 1.
    const SKeSettings p = read("[Setup]\ndisplay = 1024 768\nvsync = 010\n");
    EXPECT_EQ(p.width, 1024);
    EXPECT_EQ(p.height, 768);
    EXPECT_EQ(p.bits, -1);
    EXPECT_EQ(p.windowed, -1);
    EXPECT_EQ(p.vsync, 8);
    EXPECT_FLOAT_EQ(p.cameraNear, 0.1f);
    EXPECT_FLOAT_EQ(p.cameraFar, 1000.f);

    // The missing depth and window mode are still -1 after reading, and get their defaults of 32
    // and 1 only here.
    const SKeSettings request = keResolveSettings(p);
    EXPECT_EQ(request.bits, 32);
    EXPECT_EQ(request.windowed, 1);
    EXPECT_EQ(request.vsync, 1);
}

TEST_F(SetupFile, MalformedValuesReadAsFarAsTheyGo)
{
    // Reading a number stops at the first character that does not fit: "800x600" gives the width
    // 800 and leaves the height unset. With one number, the camera range changes near and keeps
    // far at 1000.
    const SKeSettings p = read("[Setup]\ndisplay = 800x600\nwindowpos = left\nwindowed = true\n"
                               "camerarange = 2\n");
    EXPECT_EQ(p.width, 800);
    EXPECT_EQ(p.height, -1);
    EXPECT_EQ(p.windowX, -1);
    EXPECT_EQ(p.windowed, 0);
    EXPECT_FLOAT_EQ(p.cameraNear, 2.f);
    EXPECT_FLOAT_EQ(p.cameraFar, 1000.f);
}

TEST(SetupOverridesTest, EachOverrideReplacesTheFieldOfItsName)
{
    // The command line's field order differs from the setup record's: a
    // mix-up by position would put the bits into windowed and so on.
    SKeSettings params;
    params.width = 1024;
    params.height = 768;
    params.bits = 16;
    params.windowed = 1;
    params.vsync = 0;
    params.antialias = 0;
    params.shaders = 5;
    // Fields not set here must leave the record alone, which is why windowed, vsync, antialias and
    // shaders keep their values below.
    SKeSettings overrides;
    overrides.width = 800;
    overrides.height = 600;
    overrides.bits = 32;
    overrides.windowX = 7;
    overrides.windowY = 9;
    overrides.stereo = 3;
    overrides.fps = 50;
    overrides.driver = EKeDriver::Null;
    keApplyGivenSettings(params, overrides);
    EXPECT_EQ(params.width, 800);
    EXPECT_EQ(params.height, 600);
    EXPECT_EQ(params.bits, 32);
    EXPECT_EQ(params.windowed, 1);
    EXPECT_EQ(params.windowX, 7);
    EXPECT_EQ(params.windowY, 9);
    EXPECT_EQ(params.vsync, 0);
    EXPECT_EQ(params.fps, 50);
    EXPECT_EQ(params.antialias, 0);
    EXPECT_EQ(params.shaders, 5);
    EXPECT_EQ(params.stereo, 3);
    EXPECT_EQ(params.driver, EKeDriver::Null);
}

TEST(SetupResolve, DefaultsAndDeviceParameters)
{
    const SKeSettings defaults = keResolveSettings(SKeSettings());
    EXPECT_EQ(defaults.width, 640);
    EXPECT_EQ(defaults.height, 480);
    EXPECT_EQ(defaults.bits, 32);
    EXPECT_EQ(defaults.windowed, 1);
    EXPECT_EQ(defaults.vsync, 1);
    EXPECT_EQ(defaults.antialias, 1);
    EXPECT_EQ(defaults.lightPrePass, 1);
    EXPECT_EQ(defaults.stereo, 0);
    EXPECT_EQ(defaults.imageMemoryMiB, 512);
    // A window position has no default to fill in, so -1 stays after resolving.
    EXPECT_EQ(defaults.windowX, -1);
    EXPECT_EQ(defaults.driver, EKeDriver::OpenGL);

    SKeSettings params;
    // An explicit 0 is a given value and must not be mistaken for one left out, whose default
    // would be 1.
    params.windowed = 0;
    params.vsync = 0;
    params.stereo = 4;
    params.width = 0; // not a size a window can have
    const SKeSettings request = keResolveSettings(params);
    EXPECT_EQ(request.windowed, 0);
    EXPECT_EQ(request.vsync, 0);
    EXPECT_EQ(request.stereo, 4);
    EXPECT_EQ(request.width, 640);

    // Light pre-pass on: no multisampling even with antialias on.
    const auto prePass = keDeviceParameters(defaults);
    EXPECT_EQ(prePass.AntiAlias, 0);
    // Without the light pre-pass, antialias on asks for 4 samples and antialias off for none.
    SKeSettings forward = defaults;
    forward.lightPrePass = 0;
    EXPECT_EQ(keDeviceParameters(forward).AntiAlias, 4);
    forward.antialias = 0;
    EXPECT_EQ(keDeviceParameters(forward).AntiAlias, 0);

    const auto device = keDeviceParameters(defaults);
    EXPECT_EQ(device.DriverType, irr::video::EDT_OPENGL);
    EXPECT_EQ(device.ZBufferBits, 16);
    EXPECT_TRUE(device.Stencilbuffer);
    EXPECT_TRUE(device.Doublebuffer);
    EXPECT_FALSE(device.Stereobuffer);
    EXPECT_EQ(device.WindowSize, irr::core::dimension2du(640, 480));
    SKeSettings headless = defaults;
    headless.driver = EKeDriver::Null;
    EXPECT_EQ(keDeviceParameters(headless).DriverType, irr::video::EDT_NULL);
}

// Resolving twice must give the same as resolving once, so code may resolve a record without
// knowing whether that was done before.
TEST(SetupResolve, ResolvedSettingsStayAsTheyAre)
{
    SKeSettings given;
    // Any non-zero switch is reduced to 1, here from 7 and 3, while a 0 and a given depth of 16
    // pass through.
    given.windowed = 7;
    given.vsync = 3;
    given.antialias = 0;
    given.driver = EKeDriver::Null;
    given.bits = 16;
    const SKeSettings once = keResolveSettings(given);
    const SKeSettings twice = keResolveSettings(once);
    EXPECT_EQ(once.windowed, 1);
    EXPECT_EQ(once.vsync, 1);
    EXPECT_EQ(once.antialias, 0);
    EXPECT_EQ(once.bits, 16);
    for (const SKeSettings* s : {&once, &twice})
    {
        EXPECT_EQ(s->width, 640);
        EXPECT_EQ(s->windowed, 1);
        EXPECT_EQ(s->vsync, 1);
        EXPECT_EQ(s->lightPrePass, 1);
        EXPECT_EQ(s->stereo, 0);
        EXPECT_EQ(s->driver, EKeDriver::Null);
    }
}

} // namespace
