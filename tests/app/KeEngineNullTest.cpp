// The whole set-up and shut-down on the null driver: no display needed.
#include "app/KeEngine.h"
#include "app/KeInput.h"
#include "app/KeSetup.h"
#include "app/KeSysInit.h"
#include "app/KeWindow.h"
#include "core/KeLog.h"
#include "pack/KeFileSystem.h"
#include "render/CKeManager.h"
#include "render/CKeEventReceiver.h"
#include "scene/KeObjects.h"
#include "scene/KeSceneContext.h"
#include "tests/pack/KeTestZip.h"
#include "tests/support/KeTestEngine.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace
{

namespace fs = std::filesystem;

// The smallest set of values the null driver is started with. Fields not assigned here keep what
// SKeSettings gives them, so tests can also see what setup fills in by itself, such as 32 bits and
// the 512 MiB image budget.
SKeSettings headless()
{
    SKeSettings params;
    params.driver = EKeDriver::Null;
    params.width = 320;
    params.height = 240;
    params.cameraNear = 0.5f;
    params.cameraFar = 300.f;
    return params;
}

// Catches every line the engine prints, so a test can search the text and show it when a setup
// fails. The sink holds a pointer to the fixture and must not outlive it.
class NullEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        keSetPrintSink([this](std::string_view line) { printed += std::string(line) + "\n"; });
    }
    void TearDown() override
    {
        // Runs after each test, also when the test has shut down already or its setup failed, so
        // keTerm has to accept being called with no engine up. It comes before the sink is removed
        // so that lines printed during shut-down still land in a live string.
        keTerm();
        keSetPrintSink({});
    }
    KeTestEngine engine;
    std::string printed;
};

TEST_F(NullEngine, SetupCreatesTheContextAndTermClearsIt)
{
    // The second round proves that keTerm leaves nothing behind that would stop a new setup in the
    // same process.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_EQ(keSetup(headless()), 0) << printed;
        EXPECT_TRUE(keIsSetup());
        ASSERT_NE(keEngineDevice(), nullptr);
        // Valid only until keTerm below; the checks after it ask keEngineDevice() again instead of
        // using this reference.
        const KeEngineDevice& context = *keEngineDevice();
        EXPECT_TRUE(context.ready);
        ASSERT_TRUE(context.device);
        EXPECT_EQ(context.driver->getDriverType(), irr::video::EDT_NULL);
        EXPECT_TRUE(context.sceneManager && context.gui && context.builtInFont);
        ASSERT_TRUE(context.camera);
        EXPECT_FLOAT_EQ(context.camera->getNearValue(), 0.5f);
        EXPECT_FLOAT_EQ(context.camera->getFarValue(), 300.f);
        EXPECT_EQ(context.camera->getTarget(), irr::core::vector3df(0, 0, 100));
        EXPECT_EQ(context.settings.width, 320);
        // headless() gives no colour depth, so the 32 shows that the context keeps the settings
        // with defaults filled in, not the ones passed in.
        EXPECT_EQ(context.settings.bits, 32);
        ASSERT_TRUE(context.manager);
        // The setting counts MiB and the manager counts bytes: 512 << 20 is 536870912.
        EXPECT_EQ(context.manager->imageMemoryBudget(), uint64_t{512} << 20);
        EXPECT_TRUE(context.driver->getTextureCreationFlag(irr::video::ETCF_ALWAYS_32_BIT));
        EXPECT_TRUE(context.sceneManager->getParameters()->getAttributeAsBool(
            irr::scene::ALLOW_ZWRITE_ON_TRANSPARENT));
        for (size_t kind = 0; kind < KE_ID_TABLE_COUNT; ++kind)
        {
            const KeIdTable* table = keIdTable(static_cast<EKeIdTable>(kind));
            ASSERT_NE(table, nullptr) << kind;
            EXPECT_EQ(table->capacity, KE_ID_TABLE_CAPACITY);
        }
        EXPECT_NE(printed.find("keIrrlicht: Initialization of the effects/shaders for the engine "
                               "disabled for this driver type"),
                  std::string::npos);

        EXPECT_EQ(keSceneContext().objects, keIdTable(EKeIdTable::Objects));
        EXPECT_EQ(keSceneContext().device, context.device.get());
        EXPECT_NE(keSceneContext().sceneExt, nullptr);

        // Shut-down has to clear the scene context as well as the engine's own pointer, or scene
        // code would go on using tables that are gone.
        keTerm();
        EXPECT_FALSE(keIsSetup());
        EXPECT_EQ(keSceneContext().objects, nullptr);
        EXPECT_EQ(keEngineDevice(), nullptr);
        EXPECT_EQ(keIdTable(EKeIdTable::Objects), nullptr);
    }
}

TEST_F(NullEngine, WindowControlsWithoutAWindowDoNothing)
{
    SKeSettings params = headless();
    // Starting with the cursor hidden makes the effect of keShowMouse visible as a change from
    // false to true.
    params.hideMouse = 1;
    ASSERT_EQ(keSetup(params), 0);
    EXPECT_FALSE(keEngineDevice()->device->getCursorControl()->isVisible());
    keShowMouse();
    EXPECT_TRUE(keEngineDevice()->device->getCursorControl()->isVisible());
    // The null driver has no window to act on. These calls have to return without harm and leave
    // the reported width at 320.
    keShowAndRestoreWindow();
    keMinimizeWindow();
    keMaximizeWindow();
    keHideWindow();
    EXPECT_FALSE(keWindowMode());
    EXPECT_EQ(keScreenWidth(), 320);
}

TEST(ScreenDepth, BitsOfTheDriverColourFormat)
{
    using namespace irr::video;
    // The depth is the sum of the channel bits: four times 16 and two times 32 both give 64. An
    // unknown format counts as 32.
    const std::pair<ECOLOR_FORMAT, int> cases[] = {
        {ECF_A1R5G5B5, 16},      {ECF_R5G6B5, 16},  {ECF_R8G8B8, 24}, {ECF_A8R8G8B8, 32},
        {ECF_A16B16G16R16F, 64}, {ECF_G32R32F, 64}, {ECF_R32F, 32},   {ECF_UNKNOWN, 32},
    };
    for (const auto& [format, bits] : cases)
        EXPECT_EQ(keColorFormatDepth(format), bits) << format;
}

TEST_F(NullEngine, TheImageMemoryBudgetComesFromTheSettings)
{
    SKeSettings params = headless();
    // 3 MiB becomes 3 << 20, that is 3145728 bytes, in place of the default 512 MiB.
    params.imageMemoryMiB = 3;
    ASSERT_EQ(keSetup(params), 0) << printed;
    EXPECT_EQ(keEngineDevice()->manager->imageMemoryBudget(), uint64_t{3} << 20);
}

// There is no keTerm between the two setups. Object 3 of the first engine must be gone afterwards,
// both for keObjectExist and in the new table itself.
TEST_F(NullEngine, SecondSetupReplacesTheFirstEngine)
{
    ASSERT_EQ(keSetup(headless()), 0);
    ASSERT_EQ(keLoadObject(KEST_TEST_DATA_DIR "/scene/model/quad.obj", 3), 0) << printed;
    EXPECT_EQ(keObjectExist(3), 1);
    ASSERT_EQ(keSetup(headless()), 0);
    EXPECT_EQ(keObjectExist(3), 0);
    EXPECT_EQ(keIdTableGet(*keIdTable(EKeIdTable::Objects), 3), nullptr);
}

// Records hold scene nodes of the device: they must go while it still exists.
TEST_F(NullEngine, RecordsAreReleasedBeforeTheDeviceIsDropped)
{
    // Both are static because the release callback below captures nothing and can reach only
    // static variables. The list is cleared first in case the test runs more than once in a
    // process.
    static std::vector<std::pair<int32_t, bool>> released;
    static KeIrrPtr<irr::IrrlichtDevice> held;
    released.clear();
    ASSERT_EQ(keSetup(headless()), 0);
    // With our reference the count shows whether the engine still holds it.
    held = KeIrrPtr<irr::IrrlichtDevice>::share(keEngineDevice()->device.get());
    // While the engine holds the device the count is at least 2, ours and its own. Had the device
    // been dropped first, only ours would be left and the flag would be false.
    keEngineDevice()->tables.setRecordRelease(
        EKeIdTable::Images,
        [](int32_t id, void*) { released.emplace_back(id, held->getReferenceCount() > 1); });
    // The callback ignores the record pointer and only notes the id, so addresses of locals will
    // do as records; nothing tries to free them.
    int32_t a = 1, b = 2;
    keIdTableInsert(*keIdTable(EKeIdTable::Images), 5, &a);
    keIdTableInsert(*keIdTable(EKeIdTable::Images), 999, &b);
    keTerm();
    // A static pointer would otherwise keep the device alive until the process ends.
    held.reset();
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[0], std::make_pair(5, true));
    EXPECT_EQ(released[1], std::make_pair(999, true));
}

TEST_F(NullEngine, ReceiverRecordsOnlyWhileTheEngineIsReady)
{
    irr::SEvent key{};
    key.EventType = irr::EET_KEY_INPUT_EVENT;
    key.KeyInput.Key = irr::KEY_SPACE;
    key.KeyInput.PressedDown = true;

    EXPECT_FALSE(keSpaceKey());
    ASSERT_EQ(keSetup(headless()), 0);
    CKeEventReceiver* receiver = keEngineDevice()->eventReceiver();
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(keEngineDevice()->device->getEventReceiver(), receiver);
    // Posting through the device takes the path of real input: the device hands the event to the
    // registered receiver, and the key state can be read straight after.
    keEngineDevice()->device->postEventFromUser(key);
    EXPECT_TRUE(keSpaceKey());
    keTerm();
    // No release of the key was posted, so it is the shut-down that makes the key read as up.
    EXPECT_FALSE(keSpaceKey());
}

TEST_F(NullEngine, LayoutFrameMessagesReachTheSystemLink)
{
    ASSERT_EQ(keSetup(headless()), 0);
    irr::SEvent message{};
    message.EventType = irr::EET_USER_EVENT;
    message.UserEvent.UserData1 = KE_LAYOUT_FRAME_MESSAGE;
    message.UserEvent.UserData2 = 250;
    keEngineDevice()->device->postEventFromUser(message);
    EXPECT_EQ(keLayoutFrame(), 250);
    // A user event with another code must be ignored, whatever its value: the frame stays at 250
    // and does not become 999.
    message.UserEvent.UserData1 = 0x7001;
    message.UserEvent.UserData2 = 999;
    keEngineDevice()->device->postEventFromUser(message);
    EXPECT_EQ(keLayoutFrame(), 250);
}

TEST_F(NullEngine, SetupFromFileTakesTheFileAndTheOverrides)
{
    const fs::path dir = keTestTempDir("kest-null-setup");
    std::ofstream(dir / "kest-setup.ini") << "[Setup]\ndisplay = 1024 768 32\ndriver = null\n"
                                             "camerarange = 1 50\nwindowed = 1\n";
    // Only the size is overridden. It wins over the file's 1024 by 768, while the camera range,
    // left alone here, still comes from the file.
    SKeSettings overrides;
    overrides.width = 800;
    overrides.height = 600;
    // The closing slash matters: folder names are appended directly, giving paths such as base +
    // "shadersCache".
    const std::string base = dir.string() + "/";
    ASSERT_EQ(keSetupFromFile("kest-setup.ini", base.c_str(), &overrides, false), 0) << printed;
    EXPECT_EQ(keEngineDevice()->settings.width, 800);
    EXPECT_EQ(keEngineDevice()->settings.height, 600);
    EXPECT_FLOAT_EQ(keEngineDevice()->camera->getFarValue(), 50.f);
    EXPECT_STREQ(keGetBaseDir(), base.c_str());
    EXPECT_EQ(keEngineDevice()->shaderCacheFolder, base + "shadersCache");
    EXPECT_EQ(keEngineDevice()->shaderFolders,
              (std::vector<std::string>{base + "shadersSURF2", base + "shadersPP"}));
    keTerm();
    fs::remove_all(dir);
}

// A mount asked for while no engine is up succeeds at once and takes effect during setup. After
// keTerm the file can no longer be found.
TEST_F(NullEngine, ArchiveRequestedBeforeSetupIsMountedByIt)
{
    const fs::path dir = keTestTempDir("kest-null-archive");
    ASSERT_EQ(keMountArchiveBytes(keTestZipBytes(dir, {{"kest.demo.ini", "[Demo]\n"}})), 0);
    ASSERT_EQ(keSetup(headless()), 0);
    EXPECT_TRUE(keFileExist("kest.demo.ini"));
    keTerm();
    EXPECT_FALSE(keFileExist("kest.demo.ini"));
    fs::remove_all(dir);
}

TEST_F(NullEngine, FailedMountFailsTheSetup)
{
    const std::string missing = "/nonexistent/kest/archive.dat";
    // Returns 0 although the archive does not exist: before setup the request is only noted, and
    // the failure comes out when keSetup carries it out.
    ASSERT_EQ(keSetFilesystem(KE_FS_ZIP_FILE, missing.c_str(), 0), 0);
    EXPECT_EQ(keSetup(headless()), -1);
    EXPECT_FALSE(keIsSetup());
    // A setup that fails part of the way must leave no half-built engine to be found.
    EXPECT_EQ(keEngineDevice(), nullptr);
    EXPECT_NE(printed.find("ERROR : Setup failed: fails to setup filesystem"), std::string::npos);
    int argIndex = 0;
    ASSERT_NE(keGetLastError(&argIndex), nullptr);
    EXPECT_STREQ(keGetLastError(&argIndex), "Setup failed: fails to setup filesystem");
    // The last error outlives the engine, so it is cleared here to keep it out of later tests.
    keClearLastError();
}

TEST_F(NullEngine, OpenGLWithoutADisplayFailsCleanly)
{
    // With a display the OpenGL device might well be created, and the expected failure would not
    // happen.
    if (std::getenv("DISPLAY"))
        GTEST_SKIP() << "a display is available";
    SKeSettings params = headless();
    params.driver = EKeDriver::OpenGL;
    EXPECT_EQ(keSetup(params), -1);
    EXPECT_NE(printed.find("Setup failed: fails to createDevice"), std::string::npos);
    keClearLastError();
    // The null driver still works afterwards.
    EXPECT_EQ(keSetup(headless()), 0);
}

TEST_F(NullEngine, DemoWithoutSetupFileAndWithoutDisplayStartsWithDefaults)
{
    if (std::getenv("DISPLAY"))
        GTEST_SKIP() << "a display is available";
    SKeSettings overrides;
    overrides.driver = EKeDriver::Null;
    // The folder is empty, so there is no setup file to read. Setup still succeeds, and the width
    // is the default 640.
    const fs::path dir = keTestTempDir("kest-null-demo");
    const std::string base = dir.string() + "/";
    EXPECT_EQ(keSetupFromFile("kest-setup.ini", base.c_str(), &overrides, true), 0);
    EXPECT_EQ(keEngineDevice()->settings.width, 640);
    fs::remove_all(dir);
}

} // namespace
