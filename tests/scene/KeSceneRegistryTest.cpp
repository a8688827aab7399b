/*
 * Loads the sample scene and small written ones into numbered slots, then checks what the
 * registry, the animation and the shared render settings hold. SceneRegistryTest gives each case
 * an engine, a camera, a log capture and the sample's folder as working directory; SceneReloadTest
 * adds an editable copy of the scene file. A load leaves its objects hidden, so tests that expect
 * visible ones call keShowScene and then animate to a time. Tests that read the render settings
 * reset them before and after use, so values cannot carry over. The last tests call the animation
 * rules directly, without the fixture.
 */
#include "scene/KeSceneRegistry.h"

#include "render/KeRendering.h"
#include "render/SKeRenderSettings.h"
#include "scene/KeSceneAnimate.h"
#include "tests/scene/KeSceneTestContext.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace irr;

namespace
{
const std::string kHello = KEST_SOURCE_DIR "/examples/hello";

// The sample scene's folder is the working directory, as the scene's
// relative mesh names expect.
class SceneRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.device);
        camera = context.scene()->addCameraSceneNode();
        fileSystem()->changeWorkingDirectoryTo(kHello.c_str());
    }
    // The scenes and the load callback go with the test's engine.
    void TearDown() override { fileSystem()->changeWorkingDirectoryTo(previous); }
    io::IFileSystem* fileSystem() { return context.device->getFileSystem(); }

    // Object and light IDs count up from these bases: bases(100, 200) on the sample gives objects
    // 100 and 101 and lights 200 and 201. The other IDs keep their defaults.
    static SKeSceneLoadIds bases(int objects, int lights)
    {
        SKeSceneLoadIds ids;
        ids.objectBase = objects;
        ids.lightBase = lights;
        return ids;
    }

    KeSceneTestContext context;
    // Must stay declared after context: members are initialised in declaration order, and this
    // reads the device before SetUp changes the folder. The null check is needed because SetUp's
    // assertion has not run yet.
    io::path previous =
        context.device ? context.device->getFileSystem()->getWorkingDirectory() : io::path();
    scene::ICameraSceneNode* camera = nullptr;
    KeLogCapture log;
};

TEST_F(SceneRegistryTest, IdsOutsideTheSlotsAndFreeSlotsAreRefusedByEveryOperation)
{
    for (const int id : {-1, -60, 60, 1000})
    {
        log.lines.clear();
        EXPECT_EQ(keLoadScene(id, "hello.lws.ini", "hello", {}), -1) << id;
        keAnimateScene(id, 0);
        keShowScene(id);
        keDeleteScene(id);
        EXPECT_EQ(keSceneExist(id), 0);
        EXPECT_EQ(log.lines.size(), 4u) << id;
        EXPECT_TRUE(log.contains("Invalid Scene ID " + std::to_string(id))) << id;
    }
    log.lines.clear();
    // Slot 5 is a valid number but empty, which gives a different message from an ID out of range.
    keHideScene(5);
    EXPECT_EQ(keSceneTotalObjects(5), 0);
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_TRUE(log.contains("Scene ID 5 does not exist"));
}

TEST_F(SceneRegistryTest, LoadFillsConsecutiveIdsHiddenAndAnswersTheQueries)
{
    ASSERT_EQ(keLoadScene(3, "hello.lws.ini", "hello", bases(100, 200)), 0);
    EXPECT_EQ(keSceneExist(3), 1);
    EXPECT_EQ(keSceneTotalObjects(3), 2);
    EXPECT_EQ(keSceneTotalLights(3), 2);
    EXPECT_EQ(keSceneTotalCameraShaders(3), 0);
    EXPECT_FLOAT_EQ(keSceneFps(3), 30.0f);
    EXPECT_EQ(keSceneFrameEnd(3), 60);
    // 60 frames at 30 frames per second: 60 * 1000 / 30 = 2000 ms.
    EXPECT_EQ(keSceneAnimTimeEnd(3), 2000);
    EXPECT_EQ(keSceneIsAnimated(3), 1);
    EXPECT_STREQ(keSceneMusicName(3), "hello");
    for (const int id : {100, 101})
    {
        ASSERT_EQ(keObjectExist(id), 1) << id;
        EXPECT_EQ(keObjectVisible(id), 0) << id;
    }
    EXPECT_EQ(keLightExist(200), 1);
    EXPECT_EQ(keLightExist(201), 1);

    // The occupied slot is refused without leaving anything behind; bases not used so far let the
    // check for object 300 show it.
    EXPECT_EQ(keLoadScene(3, "hello.lws.ini", "hello", bases(300, 400)), -1);
    EXPECT_TRUE(log.contains("Scene ID 3 is already in use"));
    EXPECT_EQ(keObjectExist(300), 0);

    keDeleteScene(3);
    EXPECT_EQ(keSceneExist(3), 0);
    EXPECT_EQ(keObjectExist(100), 0);
    EXPECT_EQ(keLightExist(200), 0);
}

TEST_F(SceneRegistryTest, AFileThatCannotBeReadFailsWithTheKfError)
{
    EXPECT_EQ(keLoadScene(0, "missing.lws.ini", "m", {}), -1);
    EXPECT_TRUE(log.contains("Failed to load scene file 'missing.lws.ini', error: "));
    EXPECT_EQ(keSceneExist(0), 0);
}

TEST_F(SceneRegistryTest, AnimationMovesTheCameraTurnsTheCubeAndHidesThePyramid)
{
    ASSERT_EQ(keLoadScene(0, "hello.lws.ini", "hello", bases(0, 0)), 0);
    keShowScene(0);
    keAnimateScene(0, 0);
    EXPECT_NEAR(camera->getPosition().X, 0.0f, 1e-4f);
    EXPECT_EQ(keObjectVisible(1), 1);
    const core::vector3df cubeAtStart = keGetObjectNode(0)->getRotation();

    // 1500 ms is frame 45 at 30 frames per second, past the pyramid's hide key at frame 30, so
    // object 1 is hidden while the camera and the cube have moved on.
    keAnimateScene(0, 1500);
    EXPECT_NEAR(camera->getPosition().X, 5.0f, 1e-4f);
    EXPECT_NEAR(camera->getPosition().Z, -6.0f, 1e-4f);
    EXPECT_EQ(keObjectVisible(1), 0);
    EXPECT_EQ(keObjectVisible(0), 1);
    EXPECT_NE(keGetObjectNode(0)->getRotation(), cubeAtStart);
    EXPECT_EQ(keGetObjectNode(1)->getPosition(), core::vector3df(2.5f, 0, 0));
    EXPECT_EQ(keGetObjectNode(0)->getScale(), core::vector3df(1, 1, 1));

    // The hide key steps: the pyramid shows until frame 30 (1000 ms at 30 fps).
    keAnimateScene(0, 990);
    // 990 ms is frame 29.7, still before the key; 1000 ms is frame 30 exactly, where the new value
    // already applies.
    EXPECT_EQ(keObjectVisible(1), 1);
    keAnimateScene(0, 1000);
    EXPECT_EQ(keObjectVisible(1), 0);

    // Any time in any order: back to the start shows the pyramid again.
    keAnimateScene(0, 0);
    EXPECT_EQ(keObjectVisible(1), 1);
    keHideScene(0);
    EXPECT_EQ(keObjectVisible(0), 0);
    EXPECT_EQ(keObjectVisible(1), 0);
}

struct SPose
{
    core::vector3df position, rotation, scale;
    bool visible;
    bool operator==(const SPose&) const = default;
};

// Copies the values, so a snapshot stays as it was when the scene is animated again. Every ID in
// the range must have a node, as each one is read directly.
std::vector<SPose> poses(int objectBase, int count)
{
    std::vector<SPose> out;
    for (int i = 0; i < count; ++i)
    {
        scene::ISceneNode* node = keGetObjectNode(objectBase + i);
        out.push_back({node->getPosition(), node->getRotation(), node->getScale(),
                       keObjectVisible(objectBase + i) != 0});
    }
    return out;
}

TEST_F(SceneRegistryTest, TextAndBinaryFormsLoadAndAnimateIdentically)
{
    ASSERT_EQ(keLoadScene(1, "hello.lws.ini", "text", bases(0, 0)), 0);
    ASSERT_EQ(keLoadScene(2, "hello.lws.ini.bin", "binary", bases(10, 10)), 0);
    // 999 and 1000 ms lie on either side of the pyramid's hide key, and 2500 ms is beyond the
    // scene's end at 2000 ms.
    for (const int ms : {0, 40, 100, 999, 1000, 1500, 2500})
    {
        keShowScene(1);
        keShowScene(2);
        keAnimateScene(1, ms);
        // Both scenes drive the same camera, so the first scene's view is copied before the second
        // one overwrites it.
        const core::vector3df eye = camera->getPosition();
        const core::vector3df look = camera->getTarget();
        const f32 fov = camera->getFOV();
        keAnimateScene(2, ms);
        EXPECT_EQ(camera->getPosition(), eye) << ms;
        EXPECT_EQ(camera->getTarget(), look) << ms;
        EXPECT_EQ(camera->getFOV(), fov) << ms;
        EXPECT_EQ(poses(0, 2), poses(10, 2)) << ms;
        for (int i = 0; i < 2; ++i)
        {
            const scene::ILightSceneNode* a = keGetLightNode(i);
            const scene::ILightSceneNode* b = keGetLightNode(10 + i);
            EXPECT_EQ(a->getPosition(), b->getPosition()) << ms;
            EXPECT_EQ(a->getLightData().DiffuseColor.toSColor(),
                      b->getLightData().DiffuseColor.toSColor())
                << ms;
        }
    }
}

// Reloads a copy in the temporary folder while the working directory stays at the sample, so the
// copy's relative mesh names still resolve.
class SceneReloadTest : public SceneRegistryTest
{
protected:
    void SetUp() override
    {
        SceneRegistryTest::SetUp();
        std::ifstream in(kHello + "/hello.lws.ini");
        original.assign(std::istreambuf_iterator<char>(in), {});
        file = std::filesystem::temp_directory_path() /
               ("kest-reload-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                ".lws.ini");
        write(original);
    }
    void TearDown() override
    {
        SceneRegistryTest::TearDown();
        std::filesystem::remove(file);
    }
    // The temporary stream closes at the end of the statement, so the text is written out before a
    // reload reads it. Opening truncates the file, and binary mode keeps the line endings as
    // given.
    void write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    // Edits the first match in the untouched original, so changes from earlier calls do not add
    // up. If the text is missing, the check fails and replace then throws std::out_of_range.
    std::string replaced(const std::string& from, const std::string& to)
    {
        std::string text = original;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos);
        return text.replace(at, from.size(), to);
    }

    std::string original;
    std::filesystem::path file;
};

// Unchanged node pointers stand for an update in place instead of a new node. Both snapshots are
// taken at 500 ms, so a difference can come only from the edited file.
TEST_F(SceneReloadTest, AChangedObjectPositionMovesOnlyThatObject)
{
    ASSERT_EQ(keLoadScene(0, file.c_str(), "hello", bases(0, 0)), 0);
    keShowScene(0);
    keAnimateScene(0, 500);
    const std::vector<SPose> before = poses(0, 2);
    const scene::ISceneNode* cube = keGetObjectNode(0);
    const scene::ISceneNode* pyramid = keGetObjectNode(1);

    write(replaced("position FP 2.5 0 0", "position FP -3 1 0"));
    ASSERT_EQ(keReloadScene(file.c_str(), 0, 0), 0);
    keAnimateScene(0, 500);
    const std::vector<SPose> after = poses(0, 2);

    EXPECT_EQ(keGetObjectNode(0), cube);
    EXPECT_EQ(keGetObjectNode(1), pyramid);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1].position, core::vector3df(-3, 1, 0));
    EXPECT_EQ(after[1].rotation, before[1].rotation);
}

TEST_F(SceneReloadTest, AChangedMeshRecreatesOnlyThatObjectAndKeepsItShown)
{
    ASSERT_EQ(keLoadScene(0, file.c_str(), "hello", bases(0, 0)), 0);
    keShowScene(0);
    keAnimateScene(0, 0);
    const scene::ISceneNode* cube = keGetObjectNode(0);

    write(replaced("kfilename STR \"pyramid.obj\"", "kfilename STR \"cube.obj\""));
    ASSERT_EQ(keReloadScene(file.c_str(), 0, 0), 0);
    EXPECT_EQ(keGetObjectNode(0), cube);
    // Object 1 must be back under its old ID and visible with no further keShowScene or
    // keAnimateScene call.
    ASSERT_EQ(keObjectExist(1), 1);
    EXPECT_EQ(keObjectVisible(1), 1);
}

TEST_F(SceneReloadTest, ALongerObjectListRebuildsTheList)
{
    ASSERT_EQ(keLoadScene(0, file.c_str(), "hello", bases(0, 0)), 0);
    const std::string extra = "    { Object\n      name STR \"Second\"\n      kfilename STR "
                              "\"cube.obj\"\n      position FP 0 3 0\n    }\n  }\n}\n";
    std::string text = original;
    // Cuts the file before its last closing braces, which extra writes again after the new object.
    // This depends on the object list being the last section of the sample.
    text.resize(text.rfind("  }\n}"));
    write(text + extra);
    ASSERT_EQ(keReloadScene(file.c_str(), 0, 0), 0);
    EXPECT_EQ(keSceneTotalObjects(0), 3);
    EXPECT_EQ(keObjectExist(2), 1);
}

TEST_F(SceneReloadTest, AFailedReloadKeepsTheSceneAsItWas)
{
    ASSERT_EQ(keLoadScene(0, file.c_str(), "hello", bases(0, 0)), 0);
    write("{ Scene\n  truncated");
    EXPECT_EQ(keReloadScene(file.c_str(), 0, 0), -1);
    EXPECT_TRUE(log.contains("Failed to load scene file"));
    EXPECT_EQ(keSceneTotalObjects(0), 2);
    EXPECT_EQ(keObjectExist(1), 1);
}

struct SCancel
{
    int at = 0;
    std::vector<int> seen;
};

// A result of 1 stops the load and 0 lets it go on. The user pointer must be the SCancel given at
// registration, as the cast does not check it.
int cancelAt(int percent, void* user)
{
    auto* cancel = static_cast<SCancel*>(user);
    cancel->seen.push_back(percent);
    return percent == cancel->at ? 1 : 0;
}

TEST_F(SceneRegistryTest, ACancelledLoadReleasesWhatItMadeAndFreesTheSlot)
{
    SCancel cancel{50, {}};
    keSetLoadSceneCallback(cancelAt, &cancel);
    // A cancelled load returns 1, apart from 0 for success and -1 for failure.
    EXPECT_EQ(keLoadScene(0, "hello.lws.ini", "hello", bases(0, 20)), 1);
    EXPECT_EQ(cancel.seen, (std::vector<int>{0, 0, 50}));
    EXPECT_EQ(keSceneExist(0), 0);
    EXPECT_EQ(keObjectExist(0), 0);
    EXPECT_EQ(keLightExist(20), 0);

    // The same IDs load again once the callback lets it.
    cancel = {-1, {}};
    // The callback is still registered with the same object, which now waits for -1, a percentage
    // the load does not report.
    EXPECT_EQ(keLoadScene(0, "hello.lws.ini", "hello", bases(0, 20)), 0);
    EXPECT_EQ(keObjectExist(1), 1);
}

// Slot 70 would otherwise be refused with a log line. The result 1 and the empty log show that the
// first callback, at 0 percent, comes before the ID check.
TEST_F(SceneRegistryTest, ACancelAtTheStartTouchesNothing)
{
    SCancel cancel{0, {}};
    keSetLoadSceneCallback(cancelAt, &cancel);
    EXPECT_EQ(keLoadScene(70, "hello.lws.ini", "hello", {}), 1);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(SceneRegistryTest, AMeshThatCannotBeLoadedIsLoggedAndTheLoadGoesOn)
{
    const auto path = std::filesystem::temp_directory_path() / "kest-missing-mesh.lws.ini";
    std::ofstream(path) << "{ Scene\n { SceneInfo\n  framesPerSecond FP 25\n }\n { Objects\n"
                           "  { Object\n   name STR \"Ghost\"\n   kfilename STR \"none.obj\"\n  }\n"
                           "  { Object\n   name STR \"Cube\"\n   kfilename STR \"cube.obj\"\n  }\n"
                           " }\n}\n";
    // IDs follow the position in the file, even past a failure: Ghost uses up 7 and the cube still
    // gets 8. The missing camera is only logged, so the load returns 0.
    ASSERT_EQ(keLoadScene(0, path.c_str(), "m", bases(7, 0)), 0);
    EXPECT_TRUE(log.contains("The object id=7 'Ghost' cannot be loaded"));
    EXPECT_TRUE(log.contains("There is no camera in the scene"));
    EXPECT_EQ(keObjectExist(8), 1);
    // Animating and deleting must both cope with ID 7 having no object.
    keAnimateScene(0, 1000);
    keDeleteScene(0);
    std::filesystem::remove(path);
}

// With a frame rate of 0, frames cannot be turned into seconds, so both times are 0 instead of the
// result of a division. The position's X has the samples 1 and 2, and even the largest int time
// leaves it at 1, the first.
TEST_F(SceneRegistryTest, AZeroFrameRateGivesZeroTimesAndStillAnimates)
{
    const auto path = std::filesystem::temp_directory_path() / "kest-zero-fps.lws.ini";
    std::ofstream(path)
        << "{ Scene\n { SceneInfo\n  frameStart I4 10\n  frameEnd I4 100\n"
           "  framesPerSecond FP 0\n  frameStep I4 0\n"
           "  loadAudio STR \"song.mp3\"\n  audioStartTime FP 2\n }\n"
           " { Cameras\n  { Camera\n   position FP_C [\n DAT 2 1 2\n RUN 2 0\n RUN 2 0\n ]\n"
           "  }\n }\n}\n";
    ASSERT_EQ(keLoadScene(0, path.c_str(), "z", {}), 0) << log.lines.front();
    EXPECT_EQ(keSceneAnimTimeEnd(0), 0);
    EXPECT_EQ(keSceneMusicOffset(0), 0);
    EXPECT_STREQ(keSceneMusicName(0), "song.mp3");
    keAnimateScene(0, 2147483647);
    EXPECT_NEAR(camera->getPosition().X, 1.0f, 1e-5f);
    std::filesystem::remove(path);
}

// Offset: frame 50 at 25 per second is 2 s, less the audio start of 0.5 s, so 1500 ms. End time:
// the 100 frames from start to end take 4 s, so 4000 ms.
TEST_F(SceneRegistryTest, MusicOffsetIsTheSceneStartAgainstTheAudioStart)
{
    const auto path = std::filesystem::temp_directory_path() / "kest-music.lws.ini";
    std::ofstream(path) << "{ Scene\n { SceneInfo\n  frameStart I4 50\n  frameEnd I4 150\n"
                           "  framesPerSecond FP 25\n  audioStartTime FP 0.5\n }\n}\n";
    ASSERT_EQ(keLoadScene(0, path.c_str(), "music", {}), 0);
    EXPECT_EQ(keSceneMusicOffset(0), 1500);
    EXPECT_EQ(keSceneAnimTimeEnd(0), 4000);
    std::filesystem::remove(path);
}

TEST_F(SceneRegistryTest, PostProcessingKeysReachTheRenderSettingsAndEnablesAreSentOnChange)
{
    const auto path = std::filesystem::temp_directory_path() / "kest-processing.lws.ini";
    std::ofstream(path) << "{ Scene\n { SceneInfo\n  framesPerSecond FP 10\n }\n"
                           " { KestRenderSettings\n"
                           "  CH_GLOW_ENABLE FP_C DAT 3 0 1 1\n"
                           "  CH_GLOW_INTENSITY FP 0.75\n  CH_GLOW_RADIUS FP 4\n"
                           "  CH_GLOW_SURFACE_INTENSITY FP 2\n"
                           "  CH_BLOOM_ENABLE FP 1\n  CH_BLOOM_THRESHOLD FP 0.9\n"
                           "  CH_BLOOM_INTENSITY FP 3\n }\n}\n";
    ASSERT_EQ(keLoadScene(0, path.c_str(), "p", {}), 0);
    ASSERT_NE(keAppRenderSettings(), nullptr);
    SKeAppRenderSettings& settings = *keAppRenderSettings();
    settings = SKeAppRenderSettings();
    keAnimateSceneProcessing(0, 0);
    // At 10 frames per second the glow curve 0 1 1 gives 0 at time 0 and 1 at 200 ms, which is
    // frame 2.
    EXPECT_FALSE(settings.render.glowEnabled);
    EXPECT_TRUE(settings.render.bloomOverride);
    EXPECT_FLOAT_EQ(settings.render.bloomThreshold, 0.9f);
    EXPECT_FLOAT_EQ(settings.render.bloomIntensity, 3.0f);

    keAnimateScene(0, 200);
    EXPECT_TRUE(settings.render.glowEnabled);
    EXPECT_FLOAT_EQ(settings.render.glowIntensity, 0.75f);
    EXPECT_FLOAT_EQ(settings.render.glowSize, 4.0f);
    EXPECT_FLOAT_EQ(settings.render.glowSurfaceIntensity, 2.0f);

    // An unchanged enable is not sent again; hiding forgets what was sent.
    settings.render.bloomOverride = false;
    keAnimateScene(0, 200);
    // Cleared by hand, the flag would be true again if the enable had been resent.
    EXPECT_FALSE(settings.render.bloomOverride);
    keHideScene(0);
    keAnimateScene(0, 200);
    EXPECT_TRUE(settings.render.bloomOverride);
    settings = SKeAppRenderSettings();
    std::filesystem::remove(path);
}

// Integer keys are read as integers: an I4 2 is 2, not the float whose bits
// it shares. The keys kept for the post chain reach the render settings.
TEST_F(SceneRegistryTest, IntegerKeysAndThePostChainKeysReachTheRenderSettings)
{
    const auto path = std::filesystem::temp_directory_path() / "kest-integer-keys.lws.ini";
    std::ofstream(path) << "{ Scene\n { SceneInfo\n  framesPerSecond FP 10\n }\n"
                           " { Cameras\n  { cam\n   flags I4 1\n   separation FP 0.5\n"
                           "   usingConvergencePoint I4 1\n   convergencePoint FP 7\n  }\n }\n"
                           " { ColorSpace\n  ColorSpaceViewer I4 2\n }\n"
                           " { KestRenderSettings\n"
                           "  CH_BLOOM_ENABLE I4 2\n  CH_BLOOM_THRESHOLD FP 0.5\n"
                           "  CH_AA_JITTER I4 3\n  CH_AA_LOCATION I4 2\n  CH_AA_MODE I4 2\n"
                           "  CH_AA_BLENDING I4 5\n  CH_AA_BLENDING_WEIGHT FP 0.25\n"
                           "  CH_AA_VLIMIT_ENABLE I4 1\n  CH_AA_VLIMIT_VAL FP 4\n"
                           "  CH_DOF_ADVANCED_ENABLE I4 1\n  CH_DOF_MINFOCUSDIST FP 1\n"
                           "  CH_DOF_FOCUSEDDIST FP 2\n  CH_DOF_MAXFOCUSDIST FP 3\n"
                           "  CH_DOF_RADIUSSCALE FP 1.5\n }\n}\n";
    ASSERT_EQ(keLoadScene(0, path.c_str(), "k", {}), 0);
    SKeAppRenderSettings& settings = *keAppRenderSettings();
    settings = SKeAppRenderSettings();
    keShowScene(0);
    keAnimateScene(0, 0);
    EXPECT_TRUE(settings.render.bloomOverride);
    EXPECT_FLOAT_EQ(settings.render.bloomThreshold, 0.5f);
    EXPECT_EQ(settings.antialias.jitterPattern, 3);
    EXPECT_EQ(settings.render.antialiasStage, 2);
    EXPECT_EQ(settings.antialias.temporalMode, 2);
    EXPECT_EQ(settings.antialias.historyBlend, 5);
    EXPECT_FLOAT_EQ(settings.antialias.historyBlendWeight, 0.25f);
    EXPECT_TRUE(settings.antialias.velocityLimitEnabled);
    EXPECT_FLOAT_EQ(settings.antialias.velocityLimit, 4.0f);
    EXPECT_FLOAT_EQ(settings.render.dofAdvanced, 1.0f);
    EXPECT_FLOAT_EQ(settings.render.dofRangeMin, 1.0f);
    EXPECT_FLOAT_EQ(settings.render.dofRangeFocused, 2.0f);
    EXPECT_FLOAT_EQ(settings.render.dofRangeMax, 3.0f);
    EXPECT_FLOAT_EQ(settings.render.dofRadiusScale, 1.5f);
    EXPECT_TRUE(settings.stereo.enabled);
    EXPECT_FLOAT_EQ(settings.stereo.separation, 0.5f);
    EXPECT_TRUE(settings.stereo.useConvergencePoint);
    EXPECT_FLOAT_EQ(settings.stereo.convergencePoint, 7.0f);
    EXPECT_EQ(settings.colorSpaceViewer, 2);
    settings = SKeAppRenderSettings();
    std::filesystem::remove(path);
}

TEST_F(SceneRegistryTest, ASceneWithoutAmbientOrCamerasIsBlackAndWarnsOnce)
{
    ASSERT_EQ(keLoadScene(0, "hello.lws.ini", "hello", bases(0, 0)), 0);
    keShowScene(0);
    keAnimateScene(0, 0);
    // The ambient light is seen to be non-black with the first scene, so the zeros checked below
    // are more than a starting value.
    EXPECT_GT(context.scene()->getAmbientLight().b, 0.1f);
    keHideScene(0);

    const auto path = std::filesystem::temp_directory_path() / "kest-no-ambient.lws.ini";
    std::ofstream(path) << "{ Scene\n { SceneInfo\n  framesPerSecond FP 10\n }\n}\n";
    log.lines.clear();
    ASSERT_EQ(keLoadScene(1, path.c_str(), "bare", bases(20, 20)), 0);
    EXPECT_EQ(log.count("There is no camera in the scene"), 1) << log.text();
    keShowScene(1);
    keAnimateScene(1, 0);
    const video::SColorf ambient = context.scene()->getAmbientLight();
    EXPECT_FLOAT_EQ(ambient.r, 0.0f);
    EXPECT_FLOAT_EQ(ambient.g, 0.0f);
    EXPECT_FLOAT_EQ(ambient.b, 0.0f);
    std::filesystem::remove(path);
}

// Clear names no effect and the shader command names one, so two commands count as one effect.
TEST_F(SceneRegistryTest, TotalEffectsCountsTheEffectsOfTheRenderCommands)
{
    const auto path = std::filesystem::temp_directory_path() / "kest-commands.lws.ini";
    std::ofstream(path) << "{ Scene\n { KestRenderCommands\n  { Commands\n"
                           "   { clear\n    cmd STR \"Clear\"\n   }\n"
                           "   { blur\n    cmd STR \"Shader\"\n    { Parameters\n"
                           "     { shader\n      name STR \"Shader\"\n"
                           "      { Effect\n       filename STR \"blur.fx\"\n      }\n     }\n"
                           "     { size\n      name STR \"Size\"\n      value FP 2\n     }\n"
                           "    }\n   }\n  }\n }\n}\n";
    ASSERT_EQ(keLoadScene(0, path.c_str(), "c", {}), 0);
    EXPECT_EQ(keSceneHasRenderCommands(0), 1);
    EXPECT_EQ(keSceneTotalEffects(0), 1);
    std::filesystem::remove(path);
}

TEST_F(SceneRegistryTest, AnimatingOneObjectChecksItBelongsToTheScene)
{
    ASSERT_EQ(keLoadScene(0, "hello.lws.ini", "hello", bases(10, 0)), 0);
    keAnimateSceneObject(0, 1500, 11);
    EXPECT_EQ(keObjectVisible(11), 0);
    keShowScene(0);
    keAnimateSceneObject(0, 0, 11);
    EXPECT_EQ(keObjectVisible(11), 1);
    // The scene holds objects 10 and 11, so 9 and 12 are the nearest IDs outside it.
    for (const int outside : {9, 12, 0})
    {
        log.lines.clear();
        keAnimateSceneObject(0, 0, outside);
        EXPECT_TRUE(log.contains("Invalid Object ID " + std::to_string(outside))) << outside;
    }
}

// Scene names match without regard to case. The second scene gets its own nodes but the same mesh
// pointers, and it must still work after the first scene is deleted.
TEST_F(SceneRegistryTest, ASecondSceneOfTheSameNameClonesTheMeshesOfTheFirst)
{
    ASSERT_EQ(keLoadScene(1, "hello.lws.ini", "Hello", bases(0, 0)), 0);
    ASSERT_EQ(keLoadScene(2, "hello.lws.ini", "HELLO", bases(10, 10)), 0);
    const auto mesh = [](int id)
    { return static_cast<scene::IMeshSceneNode*>(keGetObjectNode(id))->getMesh(); };
    EXPECT_EQ(mesh(10), mesh(0));
    EXPECT_EQ(mesh(11), mesh(1));
    // Deleting the first leaves the clones whole.
    keDeleteScene(1);
    keShowScene(2);
    keAnimateScene(2, 0);
    EXPECT_EQ(keObjectVisible(11), 1);
}

// -- the rules behind animation ------------------------------------------

struct SCacheCase
{
    float w, length;
    int endBehavior;
    float expected;
};

TEST(SceneAnimationRules, CacheTimeFollowsTheEndBehaviour)
{
    // End behaviour 1 wraps: 5 in a length of 2 gives 1, and -0.5 gives 1.5. Behaviour 3 runs back
    // and forth: 3 turns round at 2 and gives 1. Behaviour 2 gives 0 outside the range, and 0
    // clamps, so 3 gives 2 and -3 gives 0. A length of zero or less gives 0.
    const SCacheCase cases[] = {
        {5, 2, 1, 1}, {-0.5f, 2, 1, 1.5f}, {3, 2, 3, 1},       {5, 2, 3, 1}, {1, 2, 3, 1},
        {3, 2, 2, 0}, {-1, 2, 2, 0},       {1.5f, 2, 2, 1.5f}, {3, 2, 0, 2}, {-3, 2, 0, 0},
        {1, 0, 1, 0}, {1, 0, 3, 0},        {7, -2, 0, 0},
    };
    for (const SCacheCase& c : cases)
        EXPECT_FLOAT_EQ(keSceneCacheTime(c.w, c.length, c.endBehavior), c.expected)
            << c.w << " " << c.length << " " << c.endBehavior;
}

TEST(SceneAnimationRules, MorphPairsKeepTheNonZeroWeightsNumberedFromOne)
{
    // Weight 0.5 sits at index 1, so its number is 2. Further down, 100 non-zero weights are cut
    // to 60 pairs.
    EXPECT_EQ(keSceneMorphPairs({0, 0.5f, 0}), (std::vector<std::pair<int, float>>{{2, 0.5f}}));
    EXPECT_TRUE(keSceneMorphPairs({0, 0}).empty());
    EXPECT_EQ(keSceneMorphPairs(std::vector<float>(100, 1.0f)).size(), 60u);
}

TEST(SceneAnimationRules, CubeMapChoiceKeepsTheTwoLargestKnownWeights)
{
    // The largest weight, 0.9, is skipped because its entry is not known. That leaves 0.6 at index
    // 1 first and 0.2 at index 0 second, and the blend is the second's share of both: 0.2 / 0.8 =
    // 0.25.
    SKeCubeMapChoice c = keSceneCubeMapChoice({0.2f, 0.6f, 0.9f}, {true, true, false});
    EXPECT_EQ(c.first, 1);
    EXPECT_EQ(c.second, 0);
    EXPECT_FLOAT_EQ(c.blend, 0.2f / 0.8f);
    c = keSceneCubeMapChoice({0.5f, 0.5f}, {true, true});
    EXPECT_EQ(c.first, 0); // ties keep the earlier entry
    EXPECT_EQ(c.second, 1);
    // Without a second entry its index is -1 and the blend is 0. The blend is also 0 when both
    // weights are zero, where a share would divide by zero.
    c = keSceneCubeMapChoice({0.5f}, {true});
    EXPECT_EQ(c.second, -1);
    EXPECT_EQ(c.blend, 0);
    c = keSceneCubeMapChoice({0, 0}, {true, true});
    EXPECT_EQ(c.blend, 0);
    EXPECT_EQ(keSceneCubeMapChoice({1}, {false}).first, -1);
}

TEST(SceneAnimationRules, CameraEffectFramesIncludeTheStartAndExcludeTheEnd)
{
    SKeScenePostProc effect;
    effect.useframe = 1;
    effect.startframe = 10;
    effect.endframe = 20;
    // The range is half open: 10 is inside and 20 is not, so an effect from 10 to 20 and one from
    // 20 to 30 would not overlap. With useframe 0 the range is ignored.
    EXPECT_FALSE(keSceneCameraEffectVisible(effect, 9.9f));
    EXPECT_TRUE(keSceneCameraEffectVisible(effect, 10));
    EXPECT_TRUE(keSceneCameraEffectVisible(effect, 19));
    EXPECT_FALSE(keSceneCameraEffectVisible(effect, 20));
    effect.useframe = 0;
    EXPECT_TRUE(keSceneCameraEffectVisible(effect, 500));
}

TEST(SceneAnimationRules, TimeBasesAndFieldOfView)
{
    SKeSceneInfo info;
    info.framesPerSecond = 25;
    info.frameStep = 2;
    info.frameStart = 10;
    // Track time counts one sample for each frameStep frames: 1 s * 25 / 2 = 12.5. The frame
    // ignores the step and adds the start: 10 + 25 = 35.
    EXPECT_FLOAT_EQ(keSceneTrackTime(info, 1000), 12.5f);
    EXPECT_FLOAT_EQ(keSceneFrame(info, 1000), 35.0f);
    info.frameStep = 0;
    // A step of 0 counts as 1, which avoids a division by zero.
    EXPECT_FLOAT_EQ(keSceneTrackTime(info, 1000), 25.0f);
    // A zoom of 1 at 4:3 sees 2 * atan(4 / 3).
    EXPECT_NEAR(keSceneCameraFov(1, 640, 480), 106.26f, 0.01f);
}
} // namespace
