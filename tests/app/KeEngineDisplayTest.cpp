// The engine on a real X server (Xvfb + Mesa): window, cleared frame,
// placement, the Layout frame message and the screen-mode dialog.
#include "app/KeEngine.h"
#include "app/KeInput.h"
#include "app/KeScreenModeDialog.h"
#include "app/KeSetup.h"
#include "app/KeSysInit.h"
#include "app/KeWindow.h"
#include "core/KeLog.h"
#include "pack/KeFileSystem.h"
#include "platform/KeProcess.h"
#include "platform/KeWindowX11.h"
#include "render/CKeManager.h"
#include "render/CKeRendererLpp.h"
#include "render/CKeRendererSimple.h"
#include "render/KeRendering.h"
#include "tests/support/KeTestEngine.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace
{

// Base settings for a small OpenGL window; a test changes single fields, such as windowX, before
// it calls keSetup.
SKeSettings windowed(int width, int height)
{
    SKeSettings params;
    params.width = width;
    params.height = height;
    params.windowed = 1;
    // vsync stays on: Xvfb lacks swap control, which must not end the run.
    params.driver = EKeDriver::OpenGL;
    return params;
}

// Gives each test a clean start and end around the one global engine. The tests call keSetup
// themselves, because each needs other settings, and the collected print output explains a setup
// that fails.
class DisplayEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp at once and the test body is not run, but TearDown still
        // is.
        if (!keHasDisplay())
            GTEST_SKIP() << "needs an X server";
        keSetPrintSink([this](std::string_view line) { printed += std::string(line) + "\n"; });
    }
    void TearDown() override
    {
        // Also runs after a skip, a failed ASSERT or a test that has already called keTerm, so
        // keTerm has to cope with no engine being up.
        keTerm();
        // The sink writes to printed through this, so it must be removed before the fixture is
        // destroyed; printed goes before engine, being declared after it.
        keSetPrintSink({});
    }
    KeTestEngine engine;

    // Clears to a colour, presents, and reads the window's centre back.
    uint32_t presentAndRead(irr::video::SColor colour)
    {
        KeEngineDevice& context = *keEngineDevice();
        // Stays 0 if the read fails, which matches none of the opaque colours the tests use.
        uint32_t pixel = 0;
        for (int frame = 0; frame < 3; ++frame)
        {
            // Lets the device handle pending window events before it draws.
            context.device->run();
            context.driver->beginScene(true, true, colour);
            context.driver->endScene();
        }
        EXPECT_TRUE(keX11ReadPixel(keEngineNativeWindow(), context.settings.width / 2,
                                   context.settings.height / 2, pixel));
        return pixel;
    }

    std::string printed;
};

TEST_F(DisplayEngine, WindowOfTheRequestedSizePresentsAClearedFrame)
{
    // The second round shows that the engine can start again after keTerm. It uses another colour,
    // so pixels left from the first round cannot pass.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_EQ(keSetup(windowed(320, 240)), 0) << printed;
        const KeEngineDevice& context = *keEngineDevice();
        EXPECT_EQ(context.driver->getDriverType(), irr::video::EDT_OPENGL);
        EXPECT_EQ(context.driver->getScreenSize(), irr::core::dimension2du(320, 240));
        KeWindowGeometry geometry;
        ASSERT_TRUE(keX11WindowGeometry(keEngineNativeWindow(), geometry));
        EXPECT_EQ(geometry.width, 320);
        EXPECT_EQ(geometry.height, 240);
        EXPECT_EQ(keScreenWidth(), 320);
        int iconWidth = 0, iconHeight = 0;
        EXPECT_TRUE(keX11IconSize(keEngineNativeWindow(), iconWidth, iconHeight));
        EXPECT_EQ(iconWidth, 16);
        EXPECT_EQ(iconHeight, 16);
        EXPECT_FALSE(keWindowMode());
        const irr::video::SColor colour = round == 0 ? irr::video::SColor(255, 200, 40, 90)
                                                     : irr::video::SColor(255, 10, 220, 30);
        // The pixel is compared as one ARGB number: 255, 200, 40, 90 is 0xffc8285a. The top byte
        // counts too, so the read has to deliver full alpha.
        EXPECT_EQ(presentAndRead(colour), colour.color) << std::hex << colour.color;
        // Ends the device that context refers to, so context must not be used past this point.
        keTerm();
        EXPECT_EQ(keEngineDevice(), nullptr);
    }
}

// The light pre-pass renderer draws unless the setup turns it off or the
// driver cannot run it; either way the renderers come from the engine
// manager's renderer manager, and nodes from its scene-manager extension.
TEST_F(DisplayEngine, TheSetupAndTheDriverChooseTheRenderer)
{
    // With -1 the choice is left to the engine: OpenGL then gets the light pre-pass and the null
    // driver the simple renderer. A 0 turns the pre-pass off even where the driver could run it.
    const struct
    {
        int lightPrePass;
        EKeDriver driver;
        bool advanced;
    } cases[] = {
        {-1, EKeDriver::OpenGL, true},
        {1, EKeDriver::OpenGL, true},
        {0, EKeDriver::OpenGL, false},
        {-1, EKeDriver::Null, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "lightprepass " << c.lightPrePass << " on "
                                          << (c.driver == EKeDriver::Null ? "null" : "OpenGL"));
        SKeSettings params = windowed(160, 120);
        params.lightPrePass = c.lightPrePass;
        params.driver = c.driver;
        ASSERT_EQ(keSetup(params), 0) << printed;
        EXPECT_EQ(keAdvancedRendering(), c.advanced);
        // The two casts check the actual class, not just the flag: exactly one of them may succeed
        // in each case.
        EXPECT_EQ(dynamic_cast<CKeRendererLpp*>(keCurrentRenderer()) != nullptr, c.advanced);
        EXPECT_EQ(dynamic_cast<CKeRendererSimple*>(keCurrentRenderer()) != nullptr, !c.advanced);
        KeEngineDevice& running = *keEngineDevice();
        EXPECT_EQ(keRendererManager(), running.manager->getRendererManager());
        EXPECT_EQ(running.sceneExt.get(), running.manager->getSceneManager());
        // Each case needs a fresh setup, as the renderer is looked at only after keSetup has
        // chosen it.
        keTerm();
    }
}

TEST_F(DisplayEngine, WindowIsPlacedWhereTheSetupAsks)
{
    SKeSettings params = windowed(200, 150);
    // Two different numbers, so swapped axes would be noticed.
    params.windowX = 37;
    params.windowY = 51;
    ASSERT_EQ(keSetup(params), 0) << printed;
    keEngineDevice()->device->run();
    KeWindowGeometry geometry;
    ASSERT_TRUE(keX11WindowGeometry(keEngineNativeWindow(), geometry));
    EXPECT_EQ(geometry.x, 37);
    EXPECT_EQ(geometry.y, 51);
}

TEST_F(DisplayEngine, LayoutPeerMovesTheLayoutFrame)
{
    ASSERT_EQ(keSetup(windowed(160, 120)), 0) << printed;
    keShowAndRestoreWindow();
    // A separate program gets the window title and the frame number, so the message really crosses
    // from one process to another.
    const auto sent = keRunProgram({KEST_LAYOUT_PEER, "frame", "--title", "Kest", "4321"});
    ASSERT_EQ(sent.exitCode, 0) << sent.output;
    // The message is only picked up while the device runs, so the loop pumps events until it
    // arrives. 200 rounds of 5 ms allow at least a second; if it never comes, the check below
    // fails.
    for (int i = 0; i < 200 && keLayoutFrame() != 4321; ++i)
    {
        keEngineDevice()->device->run();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(keLayoutFrame(), 4321);
}

TEST_F(DisplayEngine, CursorOutsideTheWindowReadsAsOutside)
{
    SKeSettings params = windowed(160, 120);
    // X keeps the pointer on the screen, so the window needs room on its left: x = -10 in the
    // window is then column 90 of the screen.
    params.windowX = 100;
    params.windowY = 100;
    ASSERT_EQ(keSetup(params), 0) << printed;
    keEngineDevice()->device->run();
    const KeNativeWindow window = keEngineNativeWindow();
    ASSERT_TRUE(keX11WarpPointer(window, 80, 60));
    EXPECT_EQ(keMouseX(), 80);
    EXPECT_EQ(keMouseY(), 60);
    ASSERT_TRUE(keX11WarpPointer(window, -10, 500));
    // Outside positions are cut to just past the edge: -10 reads as -1, and 500 in a window 120
    // high reads as 121.
    EXPECT_EQ(keMouseX(), -1);
    EXPECT_EQ(keMouseY(), 121);
}

TEST_F(DisplayEngine, ScreenModeDialogStartsWithTheChosenMode)
{
    std::vector<KeVideoMode> shown;
    // The hook plays the user: it checks the opening state, ticks windowed and presses start while
    // keScreenModeDialog waits for an answer.
    keSetScreenModeDialogHook(
        [&](KeScreenModeDialogView& view)
        {
            shown = view.modes();
            ASSERT_FALSE(view.modes().empty());
            EXPECT_TRUE(view.selected().has_value());
            EXPECT_FALSE(view.windowed());
            view.setWindowed(true);
            view.pressStart();
        });
    const KeScreenModeChoice choice = keScreenModeDialog();
    // An ASSERT inside the lambda leaves only the lambda, so the test itself has to stop here as
    // well.
    ASSERT_FALSE(shown.empty());
    ASSERT_EQ(choice.status, KeScreenModeStatus::Chosen);
    // The view began with windowed off, so true here proves that the change made in the hook
    // reached the result.
    EXPECT_TRUE(choice.windowed);
    EXPECT_GE(choice.mode.bits, 32);
    EXPECT_EQ(keLastScreenModeChoice().mode, choice.mode);
}

// A closed dialog has to report Cancelled instead of a mode, and a setup that returns -1 must
// leave no engine behind.
TEST_F(DisplayEngine, DemoWhoseDialogIsClosedDoesNotStart)
{
    keSetScreenModeDialogHook([](KeScreenModeDialogView& view) { view.close(); });
    EXPECT_EQ(keScreenModeDialog().status, KeScreenModeStatus::Cancelled);
    EXPECT_EQ(keSetupFromFile("no-such-setup.ini", "/nonexistent/", nullptr, true), -1);
    EXPECT_FALSE(keIsSetup());
}

} // namespace

// Works on plain lists without the fixture, so it also runs where there is no X server.
TEST(ScreenModeList, KeepsDeepModesOnceSortedAndFindsTheDefault)
{
    const std::vector<KeVideoMode> modes = {
        {1920, 1080, 32, 60}, {800, 600, 16, 60}, {1280, 720, 32, 60},
        {1280, 720, 32, 75},  {800, 600, 32, 60}, {1280, 720, 64, 60},
    };
    // Six modes become four: the 16-bit one is dropped, and the two 1280x720 modes with 32 bits,
    // which differ only in the last number, become one. Depth still tells entries apart, so the
    // 64-bit mode stays.
    const auto list = keScreenModeList(modes);
    const std::vector<KeVideoMode> expected = {
        {800, 600, 32, 60}, {1280, 720, 32, 60}, {1280, 720, 64, 60}, {1920, 1080, 32, 60}};
    EXPECT_EQ(list, expected);
    // The last number is not compared: 0 still finds the entry with 60 at index 1.
    EXPECT_EQ(keScreenModeDefault(list, {1280, 720, 32, 0}), 1u);
    // 2560x1440 is not in the list, so the 1920x1080 entry is chosen. A list with only 800x600
    // gives no default at all, so callers must handle an empty result.
    EXPECT_EQ(keScreenModeDefault(list, {2560, 1440, 32, 0}), 3u);
    EXPECT_FALSE(keScreenModeDefault({{800, 600, 32, 0}}, {2560, 1440, 32, 0}));
    // Both numbers are right-aligned to four characters, which keeps the labels in line.
    EXPECT_EQ(keScreenModeLabel({800, 600, 32, 0}), " 800 x  600");
}
