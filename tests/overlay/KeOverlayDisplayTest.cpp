// The 2D commands on the OpenGL driver: each queued draw lands on the pixels
// it names when the frame plays the list back over the 3D image.
#include "overlay/KeLoadingScreen.h"
#include "render/CKeManager.h"
#include "render/KeRendering.h"
#include "render/SKeRenderSettings.h"
#include "tests/overlay/KeOverlayTestSupport.h"

#include <chrono>
#include <fstream>
#include <thread>

using namespace irr;

namespace
{
constexpr u32 kWidth = 128;
constexpr u32 kHeight = 96;
const video::SColor kBackground(255, 0, 0, 0);

// A copy of the frame's pixels, stored row by row from the top. Comparisons drop the alpha byte,
// so expected colours are written as 0xRRGGBB.
struct Frame
{
    std::vector<video::SColor> pixels;
    core::dimension2du size;

    u32 at(u32 x, u32 y) const { return pixels[size_t(y) * size.Width + x].color & 0xFFFFFFu; }
    // The smallest rectangle holding every pixel that is not the background.
    core::rect<s32> drawn() const
    {
        // The box starts inside out, so the first drawn pixel sets all four sides. The lower right
        // corner is exclusive: one pixel at (5, 7) gives (5, 7, 6, 8). A frame with nothing drawn
        // keeps the inverted box (128, 96, 0, 0), so check that something was drawn before relying
        // on its bounds.
        core::rect<s32> box(s32(size.Width), s32(size.Height), 0, 0);
        for (u32 y = 0; y < size.Height; ++y)
            for (u32 x = 0; x < size.Width; ++x)
                if (at(x, y) != (kBackground.color & 0xFFFFFFu))
                {
                    box.UpperLeftCorner.X = std::min(box.UpperLeftCorner.X, s32(x));
                    box.UpperLeftCorner.Y = std::min(box.UpperLeftCorner.Y, s32(y));
                    box.LowerRightCorner.X = std::max(box.LowerRightCorner.X, s32(x) + 1);
                    box.LowerRightCorner.Y = std::max(box.LowerRightCorner.Y, s32(y) + 1);
                }
        return box;
    }
    // The argument must have a zero top byte, or no pixel can match.
    size_t count(u32 rgb) const
    {
        size_t n = 0;
        for (const video::SColor& pixel : pixels)
            n += (pixel.color & 0xFFFFFFu) == rgb;
        return n;
    }
};

class OverlayDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed start ends the set-up here, before the device and driver pointers are fetched.
        ASSERT_TRUE(engine.start(video::EDT_OPENGL, kWidth, kHeight));
        device = engine.device();
        ext = engine.running()->manager->getVideoDriverExt();
        // drawn() treats this colour as empty, so a test that changes the setting has to put it
        // back before it calls frame().
        keAppRenderSettings()->background = kBackground;
    }

    // One visible frame: the (empty) scene, then the 2D list, read back
    // before it is presented.
    Frame frame()
    {
        Frame out;
        // The callback fills out while keRenderFrame is still running, so capturing it by
        // reference is enough.
        keRenderFrame([&] { ext->readPixels(out.pixels, out.size); });
        EXPECT_EQ(out.size, core::dimension2du(kWidth, kHeight));
        return out;
    }

    // Writes a picture whose texels come from colour(x, y) and returns its full path, ready for
    // keLoadImage.
    std::string image(const std::string& name, u32 width, u32 height,
                      const std::function<video::SColor(u32, u32)>& colour)
    {
        const std::string path = scratch.file(name);
        EXPECT_TRUE(keWriteTestImage(device, path, width, height, colour));
        return path;
    }

    // Members are destroyed in reverse order, so the log still captures while the engine shuts
    // down. The device and ext pointers belong to the engine and are not released here.
    KeLogCapture log;
    KeTestEngine engine;
    IrrlichtDevice* device = nullptr;
    IKeVideoDriverExt* ext = nullptr;
    KeScratchFolder scratch;
};

TEST_F(OverlayDisplayTest, BoxesAndLinesDrawInTheInkInTheOrderQueued)
{
    keInk(0xFF0000);
    // The four numbers are two corners, not a corner and a size. Taken as a size, this box would
    // reach down to y 50 and colour the pixel checked at (15, 35).
    keBox(10, 20, 40, 30);
    keInk(0x00FF00);
    keBox(30, 25, 50, 45);
    keInk(0x0000FF);
    keLine(60, 80, 100, 80);
    const Frame f = frame();
    EXPECT_EQ(f.at(15, 22), 0xFF0000u);
    // The pixel (35, 27) lies in both boxes, so its colour shows which was drawn last.
    EXPECT_EQ(f.at(35, 27), 0x00FF00u) << "the later box lies on top";
    EXPECT_EQ(f.at(45, 40), 0x00FF00u);
    EXPECT_EQ(f.at(5, 5), 0u);
    EXPECT_EQ(f.at(15, 35), 0u);
    // A line on the boundary between two pixel rows may be rasterised to either, so both rows are
    // accepted.
    const bool lineThere = f.at(80, 80) == 0x0000FFu || f.at(80, 79) == 0x0000FFu;
    EXPECT_TRUE(lineThere);
    EXPECT_EQ(f.at(80, 70), 0u);
    EXPECT_EQ(f.at(110, 80), 0u);

    // Played back and emptied: the next frame is clear.
    EXPECT_EQ(frame().count(0), size_t(kWidth) * kHeight);
}

TEST_F(OverlayDisplayTest, InkAlphaBlendsOverTheFrame)
{
    keInk(0xFFFFFF);
    keInkAlpha(128);
    keBox(0, 0, 20, 20);
    const u32 grey = frame().at(10, 10);
    // White at alpha 128 over black gives 255 * 128 / 255 = 128, with a little room for rounding.
    EXPECT_NEAR(grey & 0xFF, 128, 2);
    // Multiplying by 0x010101 copies the blue byte into all three channels, so this holds only for
    // a pure grey.
    EXPECT_EQ(grey, (grey & 0xFF) * 0x010101u);
}

TEST_F(OverlayDisplayTest, APastedImageCoversItsOwnSizeAtItsPlace)
{
    // Left half red, right half green, so a flip or a scale shows.
    const std::string path =
        image("wide.png", 64, 32,
              [](u32 x, u32)
              { return x < 32 ? video::SColor(255, 255, 0, 0) : video::SColor(255, 0, 255, 0); });
    ASSERT_EQ(keLoadImage(path.c_str(), 1), 0);
    EXPECT_EQ(keImageWidth(1), 64);
    EXPECT_EQ(keImageHeight(1), 32);
    kePasteImage(1, 8, 16, 0);
    const Frame f = frame();
    // The image is 64 by 32, so from (8, 16) it ends at 8 + 64 = 72 and 16 + 32 = 48. The exact
    // colour counts below also rule out filtering at the seam.
    EXPECT_EQ(f.drawn(), core::rect<s32>(8, 16, 72, 48));
    EXPECT_EQ(f.count(0xFF0000), 32u * 32u);
    EXPECT_EQ(f.count(0x00FF00), 32u * 32u);
    EXPECT_EQ(f.at(8, 16), 0xFF0000u);
    EXPECT_EQ(f.at(71, 47), 0x00FF00u);
}

TEST_F(OverlayDisplayTest, AStretchedImageFillsItsRectangleInTheImageColour)
{
    const std::string path =
        image("white.png", 16, 8, [](u32, u32) { return video::SColor(255, 255, 255, 255); });
    ASSERT_EQ(keLoadImage(path.c_str(), 2), 0);
    keSetImageColor(0x00FFFF);
    // Here the last two sizes are a width and a height, unlike the corners of keBox: 20 + 50 = 70
    // and 10 + 30 = 40. The white texels take on the image colour unchanged, so every covered
    // pixel must be 0x00FFFF.
    kePasteImageStretch(2, 20, 10, 50, 30, 0);
    const Frame f = frame();
    EXPECT_EQ(f.drawn(), core::rect<s32>(20, 10, 70, 40));
    EXPECT_EQ(f.count(0x00FFFF), 50u * 30u);
}

TEST_F(OverlayDisplayTest, TheAlphaFlagDecidesWhetherTransparentTexelsShow)
{
    // Opaque blue left half, fully transparent red right half.
    const std::string path =
        image("half.png", 16, 16,
              [](u32 x, u32)
              { return x < 8 ? video::SColor(255, 0, 0, 255) : video::SColor(0, 255, 0, 0); });
    ASSERT_EQ(keLoadImage(path.c_str(), 3), 0);
    // The three pastes sit side by side at x 0, 40 and 80, differing in the alpha flag and the
    // stretch. Column 12 of the image is transparent red: it appears at x 12 and 52, and at 80 + 2
    // * 12 = 104 in the copy stretched to double size.
    kePasteImage(3, 0, 0, 1);
    kePasteImage(3, 40, 0, 0);
    kePasteImageStretch(3, 80, 0, 32, 32, 1);
    const Frame f = frame();
    EXPECT_EQ(f.at(4, 4), 0x0000FFu);
    EXPECT_EQ(f.at(12, 4), 0u) << "alpha channel used";
    EXPECT_EQ(f.at(44, 4), 0x0000FFu);
    EXPECT_EQ(f.at(52, 4), 0xFF0000u) << "alpha channel ignored";
    EXPECT_EQ(f.at(84, 4), 0x0000FFu);
    EXPECT_EQ(f.at(104, 20), 0u) << "stretched, alpha channel used";
}

TEST_F(OverlayDisplayTest, TextDrawsInItsColourWithinItsMeasuredBox)
{
    keSetTextColor(0x00FF00);
    keText(10, 12, "%d%s", 88, "WW");
    // Measured with the same format and arguments as the draw, because the bounds below are only
    // meaningful for the same final string, "88WW".
    const int width = keTextWidth("%d%s", 88, "WW");
    const int height = keTextHeight("%d%s", 88, "WW");
    const Frame f = frame();
    const core::rect<s32> drawn = f.drawn();
    // Stops the test if hardly anything was drawn, since the bounds of an empty frame are inverted
    // and mean nothing.
    ASSERT_GT(f.count(0x00FF00), 20u);
    EXPECT_GE(drawn.UpperLeftCorner.X, 10);
    EXPECT_GE(drawn.UpperLeftCorner.Y, 12);
    EXPECT_LE(drawn.LowerRightCorner.X, 10 + width);
    EXPECT_LE(drawn.LowerRightCorner.Y, 12 + height);
    EXPECT_GT(drawn.getWidth(), width / 2) << "the whole text, not one glyph";
    // Antialiased edges aside, only the text colour is drawn.
    EXPECT_EQ(f.count(0x00FF00) + f.count(0), size_t(kWidth) * kHeight);
}

TEST_F(OverlayDisplayTest, EmptyTextsDrawNothing)
{
    keTextPlain(10, 10, "");
    EXPECT_EQ(frame().count(0), size_t(kWidth) * kHeight);
}

TEST_F(OverlayDisplayTest, AFinishedFadeOutCoversTheScreenUntilStopped)
{
    keFadeOut(1, 0x0000FF);
    // The sleep has to outlast the fade, and device->run() must follow it so that the clock the
    // fader reads moves on. Without either, the frame could catch the fade halfway.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    device->run(); // the fader reads the device clock
    EXPECT_EQ(frame().count(0x0000FF), size_t(kWidth) * kHeight);
    keFadeIn(1, 0xFF0000);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    device->run();
    EXPECT_EQ(frame().count(0), size_t(kWidth) * kHeight) << "a finished fade in shows the frame";
    // No time passes and no frame is drawn before the stop, so this checks that a fade still under
    // way is dropped as well.
    keFadeOut(1, 0x00FF00);
    keStopFade();
    EXPECT_EQ(frame().count(0), size_t(kWidth) * kHeight);
}

TEST_F(OverlayDisplayTest, ARenderTargetImageShowsWhatTheSceneRenderedIntoIt)
{
    ASSERT_EQ(keMakeImage(32, 16, 5), 0);
    video::ITexture* texture = keImageTexture(5);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(std::string(texture->getName().getPath().c_str()), "keRtImage5");
    EXPECT_EQ(keImageWidth(5), 32);
    EXPECT_EQ(keImageHeight(5), 16);
    // The blue marks pixels that came from the render into the image. It is put back before
    // frame(), otherwise the whole frame would be blue and the pasted rectangle could not be told
    // apart. 200 is 0xC8 in the count below.
    keAppRenderSettings()->background = video::SColor(255, 0, 0, 200);
    keRenderToImage(5, 1);
    keAppRenderSettings()->background = kBackground;
    kePasteImage(5, 4, 4, 0);
    const Frame f = frame();
    EXPECT_EQ(f.drawn(), core::rect<s32>(4, 4, 36, 20));
    EXPECT_EQ(f.count(0x0000C8), 32u * 16u);
}

TEST_F(OverlayDisplayTest, ARenderTargetImageIsPastedTheRightWayUp)
{
    // A white cube in the upper half of the view over a blue background.
    scene::IMeshSceneNode* cube =
        device->getSceneManager()->addCubeSceneNode(4, nullptr, -1, {0, 3, 10});
    // Without this the cube's colour would depend on the scene's lights, and there are none here.
    cube->setMaterialFlag(video::EMF_LIGHTING, false);
    ASSERT_EQ(keMakeImage(64, 48, 6), 0);
    keAppRenderSettings()->background = video::SColor(255, 0, 0, 200);
    keRenderToImage(6, 1);
    keAppRenderSettings()->background = kBackground;
    // The cube has to leave the scene before frame() renders it again, so that the white pixel can
    // only come from the pasted image. The pointer must not be used after this.
    cube->remove();
    kePasteImage(6, 0, 0, 0);
    const Frame f = frame();
    EXPECT_EQ(f.at(32, 10), 0xFFFFFFu) << "the cube is at the top";
    EXPECT_EQ(f.at(32, 44), 0x0000C8u) << "the background at the bottom";
}

// The loading screen draws into a frame the test holds open, so the pixels
// can be read before they are presented.
class LoadingScreenDisplayTest : public OverlayDisplayTest
{
protected:
    Frame draw(KeLoadingScreen& screen, float percent)
    {
        Frame out;
        video::IVideoDriver* driver = device->getVideoDriver();
        // Clearing to kBackground lets drawn() and count() work here as they do for a normal
        // frame. The read has to stay between the draw and endScene.
        driver->beginScene(true, true, kBackground);
        screen.draw(percent);
        ext->readPixels(out.pixels, out.size);
        driver->endScene();
        return out;
    }
};

TEST_F(LoadingScreenDisplayTest, WithoutItsFilesTheBarShowsTheProgress)
{
    // The scratch folder is empty, so neither a loading picture nor a shader can be found there.
    // The folder has to be set before the screen is constructed.
    keSetDir(scratch.folder().c_str());
    KeLoadingScreen screen(device, engine.running()->manager->getGPUProgrammingServices());
    ASSERT_FALSE(screen.hasImage());
    ASSERT_FALSE(screen.hasShader());
    // The expected rectangles come from the layout function itself, so this checks the drawing
    // against the layout, not the layout's own numbers. The zero is the image height, as there is
    // no image.
    const SKeLoadingBar layout = keLoadingBarLayout({kWidth, kHeight}, 0, 50);
    const Frame f = draw(screen, 50);
    EXPECT_EQ(f.drawn(), layout.frame);
    EXPECT_EQ(f.at(layout.frame.UpperLeftCorner.X, layout.frame.UpperLeftCorner.Y), 0xFFFFFFu);
    // The corners are exclusive, so subtracting 1 gives the last pixel inside the box, which a
    // half-full bar leaves empty.
    EXPECT_EQ(f.at(layout.box.LowerRightCorner.X - 1, layout.box.LowerRightCorner.Y - 1), 0u);
    EXPECT_EQ(f.count(0x4488FF), size_t(layout.bar.getArea()));
    // Without this the count above could pass by comparing zero with zero.
    ASSERT_GT(layout.bar.getArea(), 0);
    EXPECT_EQ(f.at(layout.bar.UpperLeftCorner.X, layout.bar.UpperLeftCorner.Y), 0x4488FFu);

    EXPECT_EQ(draw(screen, 100).count(0x4488FF),
              size_t(keLoadingBarLayout({kWidth, kHeight}, 0, 100).bar.getArea()));
}

TEST_F(LoadingScreenDisplayTest, TheLoadingImageSitsCentredAboveTheBar)
{
    keSetDir(scratch.folder().c_str());
    image("loading.png", 20, 10, [](u32, u32) { return video::SColor(255, 255, 0, 0); });
    KeLoadingScreen screen(device, engine.running()->manager->getGPUProgrammingServices());
    ASSERT_TRUE(screen.hasImage());
    const Frame f = draw(screen, 30);
    EXPECT_EQ(f.count(0xFF0000), 200u);
    // A 20 by 10 image centred on 128 by 96 starts at (128 - 20) / 2 = 54 and (96 - 10) / 2 = 43,
    // so its last pixel is (73, 52).
    EXPECT_EQ(f.at(54, 43), 0xFF0000u);
    EXPECT_EQ(f.at(73, 52), 0xFF0000u);
    const SKeLoadingBar layout = keLoadingBarLayout({kWidth, kHeight}, 10, 30);
    // Half the screen plus half the image height is 48 + 5 = 53, the row just under the image.
    EXPECT_EQ(layout.frame.UpperLeftCorner.Y, kHeight / 2 + 5);
    EXPECT_EQ(f.at(layout.frame.UpperLeftCorner.X, layout.frame.UpperLeftCorner.Y), 0xFFFFFFu);
}

TEST_F(LoadingScreenDisplayTest, TheShaderGetsTheProgressAndTheScreenSize)
{
    keSetDir(scratch.folder().c_str());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the loading screen looks for it.
    std::ofstream(scratch.file("loading.hlsl"))
        << "float2 resolution;\n"
           "float progress;\n"
           "float4 main(float4 pos : POSITION) : POSITION { return pos; }\n"
           "float4 ps_main() : COLOR0\n"
           "{ return float4(progress, resolution.x / 256.0, resolution.y / 384.0, 1); }\n";
    KeLoadingScreen screen(device, engine.running()->manager->getGPUProgrammingServices());
    ASSERT_TRUE(screen.hasShader()) << log.text();
    const Frame f = draw(screen, 50);
    const video::SColor centre(f.at(kWidth / 2, kHeight / 2));
    // The shader returns its inputs as a colour. Progress 50 arrives as 0.5 and gives about 128,
    // the width 128 / 256 = 0.5 gives 128, and the height 96 / 384 = 0.25 gives 64.
    EXPECT_NEAR(centre.getRed(), 128, 2);
    EXPECT_NEAR(centre.getGreen(), 128, 2);
    EXPECT_NEAR(centre.getBlue(), 64, 2);
    EXPECT_EQ(f.count(centre.color & 0xFFFFFF), size_t(kWidth) * kHeight) << "the whole screen";
}

TEST_F(LoadingScreenDisplayTest, TheCommandsPresentFramesAndEndClean)
{
    keSetDir(scratch.folder().c_str());
    keLoadingScreenStart();
    keLoadingScreenProgress(10);
    keLoadingScreenProgress(60);
    keLoadingScreenEnd();
    EXPECT_FALSE(keLoadingScreenShown());
    // Leaving off the first letter matches both "Error" and "error".
    EXPECT_FALSE(log.contains("rror"));
}

} // namespace
