// Camera effects over the simple renderer's frame: made by ID or by a
// scene's "KestPostProcs", drawn in ID order while shown, read back as
// pixels. The clear colour is the image the effects start from.
#include "render/CKeManager.h"
#include "render/KeRendering.h"
#include "render/SKeRenderSettings.h"
#include "scene/KeEffects.h"
#include "scene/KeSceneRegistry.h"
#include "tests/KeLogCapture.h"
#include "tests/overlay/KeOverlayTestSupport.h"
#include "tests/support/KeCameraEffectFiles.h"
#include "tests/support/KeTestEngine.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace irr;

namespace
{
// Drives the camera-effect commands on a real OpenGL engine and judges them by the colours of a
// rendered frame. The fixture starts the engine, sets a white clear colour and writes the effect
// files; a test then makes effects, shows or hides them and renders again. Effects and camera
// effects have separate IDs, held behind the ke commands rather than in the fixture, so nothing
// works until the engine runs. Errors are read from return values and from the captured log.
constexpr u32 kSize = 64;
const video::SColor kWhite(255, 255, 255, 255);

class CameraEffectsDisplayTest : public ::testing::Test
{
protected:
    // The engine has to start first, because the driver extension and the render settings are
    // fetched from it. A failed assertion here leaves SetUp at once, and GoogleTest then skips the
    // test body, so no test meets a null ext.
    void SetUp() override
    {
        ASSERT_TRUE(engine.start(video::EDT_OPENGL, kSize, kSize));
        ext = engine.running()->manager->getVideoDriverExt();
        keAppRenderSettings()->background = kWhite;
        keWriteTestCameraEffects(scratch.folder());
    }

    // The centre pixel of one visible frame, 0xRRGGBB.
    u32 centre()
    {
        std::vector<video::SColor> pixels;
        core::dimension2du size;
        // The pixels are read in the callback, as part of rendering the frame, and not after
        // keRenderFrame has returned.
        keRenderFrame([&] { ext->readPixels(pixels, size); });
        EXPECT_EQ(size, core::dimension2du(kSize, kSize));
        // Row 32 of 64 gives index 32 * 64 + 32 = 2080. The mask drops alpha. A failed read leaves
        // the vector empty and yields 0, black, instead of indexing past the end.
        return pixels.empty() ? 0 : pixels[kSize / 2 * kSize + kSize / 2].color & 0xFFFFFFu;
    }

    std::string file(const char* name) const { return scratch.file(name); }

    KeLogCapture log;
    // Members are destroyed in reverse order, so the engine goes before the folder that holds its
    // effect files, and the log outlives both.
    KeScratchFolder scratch;
    KeTestEngine engine;
    IKeVideoDriverExt* ext = nullptr;
};

// White tinted by (0.25, 0.5, 1) is 40 80 FF; inverted afterwards BF 7F 00;
// inverted first and then tinted it would be 00 7F FF.
constexpr u32 kTinted = 0x4080FF;
constexpr u32 kTintedThenInverted = 0xBF7F00;

MATCHER_P(NearRgb, expected, "")
{
    // Blue, green and red are compared one by one with a tolerance of 2; alpha is ignored. White
    // tinted by 0.5 is 127.5, which may be stored as 7F or 80, so 407FFF still matches 4080FF. The
    // channels are signed so that a difference can be negative.
    for (int shift : {0, 8, 16})
    {
        const int a = int((arg >> shift) & 255u);
        const int b = int((expected >> shift) & 255u);
        if (a - b > 2 || b - a > 2)
            return false;
    }
    return true;
}

TEST_F(CameraEffectsDisplayTest, ShownEffectsApplyInIdOrderAndOutliveTheirSharedEffect)
{
    ASSERT_EQ(keLoadEffect(file("Tint.fx").c_str(), 1), 0) << log.text();
    const float tint[4] = {0.25f, 0.5f, 1.0f, 1.0f};
    ASSERT_EQ(keSetEffectConstantFloatN(1, "tint", tint, 4), 0);
    // Camera effect 3 borrows the loaded effect 1 along with its tint, whereas 7 below gets an
    // effect of its own from a file.
    ASSERT_EQ(keMakeCameraEffect(3, 1), 0);
    ASSERT_EQ(keMakeCameraEffectFromFile(7, file("Invert.fx").c_str(), ""), 0) << log.text();
    EXPECT_THAT(centre(), NearRgb(0xFFFFFFu)) << "made, not shown";

    // Shown in the wrong order and with 7 repeated: the list must still be sorted and hold 7 once.
    // Inverting twice would cancel out and leave 4080FF.
    keShowCameraEffect(7);
    keShowCameraEffect(3);
    keShowCameraEffect(7);
    EXPECT_EQ(keShownCameraEffects(), (std::vector<int>{3, 7}));
    EXPECT_THAT(centre(), NearRgb(kTintedThenInverted));

    // This frees effect ID 1 only. Camera effect 3 goes on drawing with the effect, and the tint
    // set earlier must survive too.
    keDeleteEffect(1);
    EXPECT_FALSE(keEffectExist(1));
    keHideCameraEffect(7);
    keHideCameraEffect(7);
    EXPECT_THAT(centre(), NearRgb(kTinted)) << "the shared effect lives on";

    // Number 3 is still shown when it is deleted, so deletion must also take it off the shown
    // list.
    keDeleteCameraEffect(3);
    EXPECT_FALSE(keCameraEffectExist(3));
    EXPECT_TRUE(keShownCameraEffects().empty());
    EXPECT_THAT(centre(), NearRgb(0xFFFFFFu));
}

TEST_F(CameraEffectsDisplayTest, TheSceneReachesTheEffectTheRightWayUp)
{
    // A white cube in the upper half of the view over a blue background.
    scene::IMeshSceneNode* cube =
        engine.device()->getSceneManager()->addCubeSceneNode(4, nullptr, -1, {0, 3, 10});
    // Without lighting the cube keeps its plain white, which inverts to exactly 0.
    cube->setMaterialFlag(video::EMF_LIGHTING, false);
    keAppRenderSettings()->background = video::SColor(255, 0, 0, 200);
    ASSERT_EQ(keMakeCameraEffectFromFile(1, file("Invert.fx").c_str(), ""), 0) << log.text();
    keShowCameraEffect(1);
    std::vector<video::SColor> pixels;
    core::dimension2du size;
    keRenderFrame([&] { ext->readPixels(pixels, size); });
    ASSERT_EQ(size, core::dimension2du(kSize, kSize));
    // Row 0 is the top, so row 10 falls on the cube and row 58 on the background, where blue 200
    // inverts to 55, or 37 hex. An image turned over would put background at row 10.
    EXPECT_EQ(pixels[10 * kSize + kSize / 2].color & 0xFFFFFFu, 0u) << "the cube, inverted";
    EXPECT_EQ(pixels[58 * kSize + kSize / 2].color & 0xFFFFFFu, 0xFFFF37u)
        << "the background, inverted";
}

TEST_F(CameraEffectsDisplayTest, FailuresAreReportedAndLeaveTheIdFree)
{
    EXPECT_EQ(keMakeCameraEffectFromFile(4, file("Missing.fx").c_str(), ""), -1);
    EXPECT_TRUE(log.contains("Camera Effect ID 4 : Failed to compile effect "));
    EXPECT_FALSE(keCameraEffectExist(4));
    // ID 4 is still free after the failed compile; this time the effect it should borrow is what
    // is lacking.
    EXPECT_EQ(keMakeCameraEffect(4, 9), -1);
    EXPECT_TRUE(log.contains("Effect ID 9 does not exist. "));
    keShowCameraEffect(5);
    EXPECT_TRUE(log.contains("Camera Effect ID 5 does not exist. "));

    ASSERT_EQ(keLoadEffect(file("Tint.fx").c_str(), 1), 0);
    // The second load is refused and the first effect stays, as the constant checks below still
    // find its tint.
    EXPECT_EQ(keLoadEffect(file("Tint.fx").c_str(), 1), -1);
    EXPECT_TRUE(log.contains("invalid effect ID 1 : "));
    EXPECT_EQ(keSetEffectConstantFloat(1, "shade", 1), -1);
    EXPECT_TRUE(log.contains("Unknown constant 'shade'"));
    // The name is known here, unlike 'shade' above, but a single integer does not suit the
    // constant, so a different message is expected.
    EXPECT_EQ(keSetEffectConstantInteger(1, "tint", 1), -1);
    EXPECT_TRUE(log.contains("failed to set value for constant 'tint'"));
    EXPECT_EQ(keSetEffectTexture(1, "source", file("none.png").c_str()), -1);
    EXPECT_TRUE(log.contains("failed to load texture '" + file("none.png") + "' "));
}

// The scene's first camera effect always shows, its tint written as four
// components; the second only over frames 10 to 19.
TEST_F(CameraEffectsDisplayTest, AScenesPostProcsShowOverTheirFrameRange)
{
    const std::string path = file("post.lws.ini");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before keLoadScene reads it.
    std::ofstream(path) << R"({ Scene
  { SceneInfo
    frameStart I4 0
    frameEnd I4 40
    framesPerSecond FP 30
  }
  { BackdropInfo
    zenith FP 1 1 1
  }
  { Cameras
    { Camera
      position FP 0 0 -5
      rotation FP 0 0 0
    }
  }
  { KestPostProcs
    { Tint
      { Effect
        filename STR ")" << file("Tint.fx")
                        << R"("
        { Parameters
          { tint
            value FP 0.25 0.5 1 1
          }
        }
      }
    }
    { Flash
      useframe I4 1
      startframe I4 10
      endframe I4 20
      { Effect
        filename STR ")" << file("Invert.fx")
                        << R"("
      }
    }
  }
}
)";
    SKeSceneLoadIds ids;
    // IDs are handed out from this base in file order: Tint becomes 100 and Flash 101, so the tint
    // is applied before the inversion.
    ids.cameraEffectBase = 100;
    ASSERT_EQ(keLoadScene(1, path.c_str(), "post", ids), 0) << log.text();
    ASSERT_TRUE(keCameraEffectExist(100));
    ASSERT_TRUE(keCameraEffectExist(101));
    EXPECT_TRUE(keShownCameraEffects().empty()) << "a loaded scene is hidden";

    keShowScene(1);
    // At 30 frames per second, 500 ms is frame 15, inside Flash's range, and 1000 ms is frame 30,
    // past it but still before the scene's end at 40.
    const struct
    {
        int ms;
        u32 expected;
    } frames[] = {{0, kTinted}, {500, kTintedThenInverted}, {1000, kTinted}};
    for (const auto& frame : frames)
    {
        keAnimateScene(1, frame.ms);
        EXPECT_THAT(centre(), NearRgb(frame.expected)) << frame.ms << " ms\n" << log.text();
    }
    keHideScene(1);
    EXPECT_TRUE(keShownCameraEffects().empty());
    keDeleteScene(1);
    EXPECT_FALSE(keCameraEffectExist(100));
}
} // namespace
