// The 2D commands on the null driver: what they queue, the states they keep,
// the image table and the messages, without drawing anything.
#include "overlay/KeLoadingScreen.h"
#include "overlay/KeText.h"
#include "tests/overlay/KeOverlayTestSupport.h"

#include <cmath>
#include <fstream>
#include <limits>

using namespace irr;

namespace
{

// Member order matters here: members are built top to bottom and destroyed in reverse, so the log
// capture exists before the engine starts and outlives it, and the scratch folder goes first. The
// overlay pointer is only borrowed from the running engine.
class OverlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use overlay
        // without checking it for null.
        ASSERT_TRUE(engine.start());
        overlay = keOverlay();
        ASSERT_NE(overlay, nullptr);
    }

    // Returns the live queue, not a copy: after keFlushOverlay() the same reference reads as
    // empty, and entries taken from it must not be used any more.
    const KeDrawList2D& list() const { return overlay->drawList; }

    KeLogCapture log;
    KeTestEngine engine;
    SKeOverlay* overlay = nullptr;
    KeScratchFolder scratch;
};

TEST(OverlayColours, RGBKeepsTheLowBitsOfEachChannel)
{
    // 300 is 0x12C; its low byte 0x2C (44) lands in the red bits, 44 * 65536 = 2883584. Channels
    // wrap here, while the text and ink alpha setters hold their values to a range.
    EXPECT_EQ(keRGB(300, 0, 0), 2883584u) << "0x2C0000: red keeps its low 8 bits";
    EXPECT_EQ(keRGB(0x12, 0x34, 0x56), 0x123456u);
    EXPECT_EQ(keRGB(0, 256, 0), 0u);
    EXPECT_EQ(keRGB(0, 0, -1), 0xFFu);
    // Scaling by 255 truncates: 0.5 gives 127.5 and so 127, which makes 0xFF7F00 = 16744192.
    EXPECT_EQ(keRGBf(1.f, 0.5f, 0.f), 16744192u);
    EXPECT_EQ(keRGBf(0.f, 0.f, 1.f), 0xFFu);
    // 2.0 scales to 510 = 0x1FE, whose low byte is 254. The wrap must not carry a bit into the
    // neighbouring channel.
    EXPECT_EQ(keRGBf(2.f, 0.f, 0.f), 254u << 16) << "masked to 8 bits";
    EXPECT_EQ(keRGBf(std::nanf(""), 0.f, 0.f), 0u);
}

TEST_F(OverlayTest, ShapesTakeTheInkAndItsAlphaWhenQueued)
{
    // The top byte of the ink (0xAB) must not reach the queued colour. The alpha comes from
    // keInkAlpha alone: 20 is 0x14, hence 0x14123456.
    keInk(0xAB123456);
    keInkAlpha(20);
    keBox(0, 0, 180, 30);
    // Changed after the box is queued and before the flush, so the box's old colour below proves
    // that each entry copies the state instead of reading it at playback.
    keInk(0xFFFFFF);
    keInkAlpha(1000);
    keLine(1.9f, 2, -3.9f, 4);
    ASSERT_EQ(list().size(), 2u);
    EXPECT_EQ(list()[0].kind, EKeDraw2DKind::Box);
    EXPECT_EQ(list()[0].colour.color, 0x14123456u);
    EXPECT_EQ(list()[0].x2, 180);
    EXPECT_EQ(list()[1].kind, EKeDraw2DKind::Line);
    EXPECT_EQ(list()[1].colour.color, 0xFFFFFFFFu) << "alpha held to 255";
    EXPECT_EQ(list()[1].x1, 1);
    EXPECT_EQ(list()[1].x2, -3) << "pixels are truncated";

    keFlushOverlay();
    EXPECT_EQ(list().size(), 0u) << "played back and emptied";
}

TEST_F(OverlayTest, CoordinatesPastAnyScreenAreHeldNotWrapped)
{
    // Converting such floats straight to an integer is undefined in C++, so they have to be held
    // to a range first. Infinity ends at the large positive side and NaN becomes 0.
    keBox(1e20f, -1e20f, std::numeric_limits<float>::infinity(), std::nanf(""));
    ASSERT_EQ(list().size(), 1u);
    EXPECT_GT(list()[0].x1, 1000000);
    EXPECT_LT(list()[0].y1, -1000000);
    EXPECT_GT(list()[0].x2, 1000000);
    EXPECT_EQ(list()[0].y2, 0);
}

TEST_F(OverlayTest, TextStatesAreMaskedAndClamped)
{
    // The top byte is dropped: the text alpha has its own setter and the getter returns 24 bits of
    // colour only.
    keSetTextColor(0xFF00FF00);
    EXPECT_EQ(keTextColor(), 0x00FF00u);
    keSetTextAlpha(300);
    EXPECT_EQ(keTextAlpha(), 255u);
    keSetTextAlpha(-5);
    EXPECT_EQ(keTextAlpha(), 0u);
    // Clamping leaves 77.9 in range and the fraction is cut, not rounded. 77 is 0x4D, the alpha
    // byte expected in the queued colour further down.
    keSetTextAlpha(77.9f);
    EXPECT_EQ(keTextAlpha(), 77u);

    keText(3, 4, "Frame=%4.2f", 1.5);
    ASSERT_EQ(list().size(), 1u);
    EXPECT_EQ(list()[0].kind, EKeDraw2DKind::Text);
    EXPECT_EQ(list()[0].colour.color, 0x4D00FF00u);
    // The entry holds only a slot number; the formatted characters live in the draw list and are
    // looked up through text().
    EXPECT_STREQ(list().text(list()[0].textSlot), "Frame=1.50");
}

TEST_F(OverlayTest, ScriptTextIsNeverAFormat)
{
    // Read as a format, this string would fetch arguments that were never passed, and %n would
    // even write through one. The plain variants must therefore hand the characters on untouched.
    keTextPlain(0, 0, "%s%s%n%d 100%");
    ASSERT_EQ(list().size(), 1u);
    EXPECT_STREQ(list().text(list()[0].textSlot), "%s%s%n%d 100%");
    // Both sides measure the two characters "%d": the left directly, the right after formatting
    // has inserted them.
    EXPECT_EQ(keTextWidthPlain("%d"), keTextWidth("%s", "%d"));
}

TEST_F(OverlayTest, TextSizeIsMeasuredInTheBuiltInFont)
{
    EXPECT_EQ(keTextWidthPlain(""), 0);
    const int one = keTextWidthPlain("8");
    EXPECT_GT(one, 0);
    EXPECT_EQ(keTextWidth("%d", 88), keTextWidthPlain("88"));
    EXPECT_GT(keTextWidthPlain("88"), one);
    EXPECT_GT(keTextHeightPlain("8"), 0);
    EXPECT_EQ(keTextHeight("%d", 8), keTextHeightPlain("8"));
}

TEST_F(OverlayTest, AFontThatCannotLoadKeepsTheOldOne)
{
    // Null stands for no loaded font. It has to stay null through each failed load below, so a bad
    // path cannot leave a half-set font behind.
    EXPECT_EQ(keTextFont(), nullptr);
    EXPECT_EQ(keSetTextFont(scratch.file("missing.xml").c_str()), -1);
    EXPECT_TRUE(log.contains("The font '" + scratch.file("missing.xml") + "' cannot be loaded"));
    EXPECT_EQ(keTextFont(), nullptr);
    // An image file that is none: the engine's loader refuses it, so no font.
    std::ofstream(scratch.file("bad.png"), std::ios::binary) << "\x89PNG garbage";
    EXPECT_EQ(keSetTextFont(scratch.file("bad.png").c_str()), -1);
    EXPECT_EQ(keTextFont(), nullptr);
    // Passing null is a valid request and returns 0, unlike the failed loads, which return -1.
    EXPECT_EQ(keSetTextFont(nullptr), 0);
    EXPECT_EQ(keTextFont(), nullptr);
}

TEST_F(OverlayTest, TheEffectDrawsReportAMissingEffectAndQueueNothing)
{
    // ID 7 is inside the table but has no effect, so only the short message appears. 5000 is past
    // the limit of 1000 and adds the range reason to it.
    keBoxWithEffect(0, 0, 10, 10, 7);
    EXPECT_TRUE(log.contains("Effect ID 7 does not exist. "));
    keBoxWithEffect(0, 0, 10, 10, 5000);
    EXPECT_TRUE(log.contains("Effect ID 5000 does not exist. invalid ID 5000 greater or equals "
                             "than 1000"));
    EXPECT_EQ(list().size(), 0u);
}

TEST_F(OverlayTest, ImagesLiveInTheImageTable)
{
    const std::string path = scratch.file("wide.png");
    ASSERT_TRUE(keWriteTestImage(engine.device(), path, 64, 32,
                                 [](u32, u32) { return video::SColor(255, 10, 20, 30); }));
    EXPECT_EQ(keLoadImage(path.c_str(), 3), 0);
    EXPECT_EQ(keImageExist(3), 1);
    EXPECT_NE(keImageTexture(3), nullptr);

    // A used ID is refused rather than overwritten; the caller has to delete the image first. The
    // valid range is 0 to 999, so 1000 is the first ID past the end.
    EXPECT_EQ(keLoadImage(path.c_str(), 3), -1);
    EXPECT_TRUE(log.contains("invalid Image ID 3 : id 3 already exist"));
    EXPECT_EQ(keLoadImage(path.c_str(), 1000), -1);
    EXPECT_TRUE(
        log.contains("invalid Image ID 1000 : invalid ID 1000 greater or equals than 1000"));
    EXPECT_EQ(keLoadImage(path.c_str(), -1), -1);
    EXPECT_TRUE(log.contains("invalid Image ID -1 : invalid negative ID -1"));

    keDeleteImage(3);
    EXPECT_EQ(keImageExist(3), 0);
    // Asking for the size of a missing image gives 0 and logs a message, so callers can go on
    // without a check.
    EXPECT_EQ(keImageWidth(3), 0);
    EXPECT_TRUE(log.contains("Image ID 3 does not exist. "));
    // Deleting an ID twice, or a negative one, has to return normally without touching the table.
    keDeleteImage(3);
    keDeleteImage(-4);
    EXPECT_EQ(keImageExist(-4), 0);
}

TEST_F(OverlayTest, AFailedLoadFreesTheId)
{
    const std::string missing = scratch.file("none.png");
    // The ID must not stay reserved after the failure, or a later load into 4 would be refused as
    // already existing.
    EXPECT_EQ(keLoadImage(missing.c_str(), 4), -1);
    EXPECT_TRUE(log.contains("Failed to load image '" + missing + "'"));
    EXPECT_EQ(keImageExist(4), 0);
}

TEST_F(OverlayTest, ImpossibleRenderTargetsAreRefused)
{
    // A zero side, a negative side and a huge one. 2^30 * 4 is 2^32 pixels, which wraps to 0 in 32
    // bits, so a size check must not rely on such a product.
    for (const auto& [width, height] : {std::pair{0, 16}, {16, -1}, {1 << 30, 4}})
    {
        // Emptied for each case, otherwise the message of the first would satisfy the checks of
        // the later ones.
        log.lines.clear();
        EXPECT_EQ(keMakeImage(width, height, 5), -1) << width << " x " << height;
        EXPECT_TRUE(log.contains("Failed to make image"));
        EXPECT_EQ(keImageExist(5), 0);
    }
}

TEST_F(OverlayTest, PastingQueuesTheImageColourAndHoldsTheTexture)
{
    const std::string path = scratch.file("small.png");
    ASSERT_TRUE(keWriteTestImage(engine.device(), path, 8, 4,
                                 [](u32, u32) { return video::SColor(255, 255, 255, 255); }));
    ASSERT_EQ(keLoadImage(path.c_str(), 9), 0);
    // The alpha byte set here and the 128 set next are both 0x80, so the expected colour is
    // 0x80FF8000 for both draws.
    keSetImageColor(0x80FF8000);
    keSetImageAlpha(128);
    kePasteImage(9, 5, 6, 1);
    kePasteImageStretch(9, 1, 2, 30, 40, 0);
    // A missing image is logged and queues nothing, which is why the list has two entries and not
    // three.
    kePasteImage(10, 0, 0, 0);
    EXPECT_TRUE(log.contains("Image ID 10 does not exist. "));
    ASSERT_EQ(list().size(), 2u);
    EXPECT_EQ(list()[0].colour.color, 0x80FF8000u);
    // A negative x2 in the entry marks a paste without a given size; the stretched paste stores
    // its 30 x 40 instead.
    EXPECT_LT(list()[0].x2, 0) << "own size";
    EXPECT_TRUE(list()[0].useAlpha);
    EXPECT_EQ(list()[1].x2, 30);
    EXPECT_EQ(list()[1].y2, 40);
    EXPECT_FALSE(list()[1].useAlpha);

    // Deleted before the frame plays: the queued draws still hold it.
    video::ITexture* texture = list()[0].texture.get();
    keDeleteImage(9);
    // The raw pointer owns nothing. Reading the texture's name after the delete works only because
    // the queued entries keep their own reference until the flush.
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(core::stringc(texture->getName().getPath()), core::stringc(path.c_str()));
    keFlushOverlay();
}

TEST_F(OverlayTest, RenderingIntoALoadedImageIsRefused)
{
    const std::string path = scratch.file("plain.png");
    ASSERT_TRUE(keWriteTestImage(engine.device(), path, 4, 4,
                                 [](u32, u32) { return video::SColor(255, 0, 0, 0); }));
    ASSERT_EQ(keLoadImage(path.c_str(), 2), 0);
    // An image loaded from a file is no render target, so the command has to refuse it with a
    // message instead of switching the driver's target.
    keRenderToImage(2, 1);
    EXPECT_TRUE(log.contains("Image ID 2 is not renderable"));
}

TEST_F(OverlayTest, AFadeIsOneElementOfTheGuiUntilStopped)
{
    gui::IGUIElement* root = engine.device()->getGUIEnvironment()->getRootGUIElement();
    // Counted first because the root may already have children; the checks compare against this
    // number, not against zero.
    const size_t before = root->getChildren().size();
    keFadeIn(500, 0x102030);
    keFadeOut(500, 0x405060);
    ASSERT_EQ(root->getChildren().size(), before + 1) << "the next fade replaces the first";
    EXPECT_EQ((*root->getChildren().getLast())->getType(), gui::EGUIET_IN_OUT_FADER);
    keStopFade();
    EXPECT_EQ(root->getChildren().size(), before);
    // Stopping with no fade running must do nothing, since the element is already gone.
    keStopFade();
}

TEST(OverlayText, UTF8IsWidenedAndStrayBytesStandForThemselves)
{
    core::stringw out;
    // C3 A9 decodes as (0x03 << 6) | 0x29 = 0xE9.
    keWidenText("a\xC3\xA9z", out);
    EXPECT_EQ(out, core::stringw(L"a\u00E9z"));
    keWidenText("\xE2\x82\xAC", out);
    EXPECT_EQ(out, core::stringw(L"\u20AC"));
    // FF can never begin a UTF-8 sequence, and C3 needs a following byte that is not there. Each
    // becomes one character of its own value, giving three in all.
    keWidenText("x\xFF\xC3", out);
    ASSERT_EQ(out.size(), 3u) << "a cut sequence at the end reads no further";
    EXPECT_EQ(out[1], wchar_t(0xFF));
    EXPECT_EQ(out[2], wchar_t(0xC3));
    // Decoded blindly these bytes would give 0xD800, a surrogate. They are kept as three separate
    // characters instead.
    keWidenText("\xED\xA0\x80", out);
    EXPECT_EQ(out.size(), 3u) << "an encoded surrogate is no character";
    // Null input empties the output, so text from the previous call cannot remain in the reused
    // string.
    keWidenText(nullptr, out);
    EXPECT_EQ(out.size(), 0u);
}

// The bar's geometry for a 640 x 480 screen, without and with an image 100
// pixels high: frame W / 2 by H / 10 below the centre and half the image,
// the black box H / 40 inside it, the bar a further H / 80 inside.
TEST(LoadingBar, LayoutFollowsTheScreenAndTheImage)
{
    struct Case
    {
        s32 imageHeight;
        float percent;
        core::rect<s32> frame, box, bar;
    };
    // The bar's full width in x is 178 to 462, or 284 pixels. 50 percent fills 142 of them and
    // ends at 320, 0 percent leaves an empty rectangle at 178, and 250 percent is held to 100 and
    // ends at 462. An image of 100 pixels moves everything down by 50.
    const Case cases[] = {
        {0, 50, {160, 240, 480, 288}, {172, 252, 468, 276}, {178, 258, 320, 270}},
        {100, 100, {160, 290, 480, 338}, {172, 302, 468, 326}, {178, 308, 462, 320}},
        {0, 0, {160, 240, 480, 288}, {172, 252, 468, 276}, {178, 258, 178, 270}},
        {0, 250, {160, 240, 480, 288}, {172, 252, 468, 276}, {178, 258, 462, 270}},
    };
    for (const Case& c : cases)
    {
        const SKeLoadingBar layout = keLoadingBarLayout({640, 480}, c.imageHeight, c.percent);
        EXPECT_EQ(layout.frame, c.frame) << c.imageHeight << " " << c.percent;
        EXPECT_EQ(layout.box, c.box) << c.imageHeight << " " << c.percent;
        EXPECT_EQ(layout.bar, c.bar) << c.imageHeight << " " << c.percent;
    }
}

TEST_F(OverlayTest, TheLoadingScreenRunsWithoutItsFiles)
{
    // The scratch folder is empty, so neither picture nor shader is found there. Start, progress
    // and end must still work with both missing.
    keSetDir(scratch.folder().c_str());
    keLoadingScreenStart();
    EXPECT_TRUE(keLoadingScreenShown());
    ASSERT_NE(overlay->loading, nullptr);
    EXPECT_FALSE(overlay->loading->hasImage());
    EXPECT_FALSE(overlay->loading->hasShader());
    keLoadingScreenProgress(40);
    keLoadingScreenEnd();
    EXPECT_FALSE(keLoadingScreenShown());
}

} // namespace
