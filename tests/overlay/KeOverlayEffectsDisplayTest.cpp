// Boxes and images drawn through an effect over the frame, and an image
// bound to an effect's texture: each lands on the pixels it names, coloured
// as the effect computes it.
#include "overlay/KeOverlayEffects.h"
#include "render/CKeManager.h"
#include "render/KeRendering.h"
#include "render/SKeRenderSettings.h"
#include "scene/KeEffects.h"
#include "tests/overlay/KeOverlayTestSupport.h"
#include "tests/support/KeCameraEffectFiles.h"

using namespace irr;

namespace
{
constexpr u32 kWidth = 128;
constexpr u32 kHeight = 96;

class OverlayEffectsDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.start(video::EDT_OPENGL, kWidth, kHeight));
        ext = engine.running()->manager->getVideoDriverExt();
        keAppRenderSettings()->background = video::SColor(255, 0, 0, 0);
        // Writes the effect files that the tests load by name, so it has to come before any
        // keLoadEffect.
        keWriteTestCameraEffects(scratch.folder());
        // Top half red, bottom half green, so a flip shows.
        ASSERT_TRUE(keWriteTestImage(engine.device(), scratch.file("halves.png"), 8, 8,
                                     [](u32, u32 y) {
                                         return y < 4 ? video::SColor(255, 255, 0, 0)
                                                      : video::SColor(255, 0, 255, 0);
                                     }));
        ASSERT_EQ(keLoadImage(scratch.file("halves.png").c_str(), 1), 0);
    }

    // Reads the pixels stored by the last frame() call, so a test must call that first. Indexing
    // by kWidth relies on the size check made there.
    u32 at(u32 x, u32 y) const { return pixels[size_t(y) * kWidth + x].color & 0xFFFFFFu; }

    void frame()
    {
        core::dimension2du size;
        keRenderFrame([&] { ext->readPixels(pixels, size); });
        // In a helper, ASSERT leaves only the helper, so the calling test still goes on after a
        // failure.
        ASSERT_EQ(size, core::dimension2du(kWidth, kHeight));
    }

    // The engine is declared after the log and the folder, so it is destroyed before them and can
    // still log and reach its files while shutting down.
    KeLogCapture log;
    KeScratchFolder scratch;
    KeTestEngine engine;
    IKeVideoDriverExt* ext = nullptr;
    std::vector<video::SColor> pixels;
};

TEST_F(OverlayEffectsDisplayTest, ABoxTakesItsColourFromTheEffect)
{
    ASSERT_EQ(keLoadEffect(scratch.file("Complement.fx").c_str(), 2), 0) << log.text();
    keInk(0xFF0000);
    // The box is given by its corners, (10, 20) to (40, 50), and the last number is the slot the
    // effect was loaded into. The probes sit two pixels inside and outside the edges, clear of any
    // rounding there.
    keBoxWithEffect(10, 20, 40, 50, 2);
    frame();
    EXPECT_EQ(at(12, 22), 0x00FFFFu) << "the ink's complement";
    EXPECT_EQ(at(38, 48), 0x00FFFFu);
    EXPECT_EQ(at(8, 22), 0u) << "left of the box";
    EXPECT_EQ(at(42, 48), 0u) << "right of the box";
    EXPECT_EQ(at(12, 52), 0u) << "below the box";
}

TEST_F(OverlayEffectsDisplayTest, AnImageIsDrawnThroughTheEffectTheRightWayUp)
{
    ASSERT_EQ(keLoadEffect(scratch.file("Invert.fx").c_str(), 2), 0) << log.text();
    // Position and size put the image at x 60 to 100 and y 10 to 50, so red meets green at y 30.
    // The probes at y 15 and 45 stay well away from that seam, where filtering could mix the two.
    kePasteImageWithEffect(1, 60, 10, 40, 40, 2);
    frame();
    EXPECT_EQ(at(80, 15), 0x00FFFFu) << "top: red inverted";
    EXPECT_EQ(at(80, 45), 0xFF00FFu) << "bottom: green inverted";
    EXPECT_EQ(at(55, 30), 0u);
    EXPECT_EQ(at(80, 55), 0u);
}

TEST_F(OverlayEffectsDisplayTest, AnImageBoundToAnEffectTextureFeedsItsDraws)
{
    ASSERT_EQ(keLoadEffect(scratch.file("Tint.fx").c_str(), 3), 0) << log.text();
    // The effect must be loaded first, as the binding names its slot, 3, and then the image, 1.
    ASSERT_EQ(keSetEffectTextureImage(3, "source", 1), 0) << log.text();
    const float blueless[4] = {1, 1, 0, 1};
    ASSERT_EQ(keSetEffectConstantFloatN(3, "tint", blueless, 4), 0);
    // The texture is spread over the whole box, so its halves meet at y 32 and the probes at y 8
    // and 56 fall one in each.
    keBoxWithEffect(0, 0, 64, 64, 3);
    frame();
    EXPECT_EQ(at(32, 8), 0xFF0000u);
    EXPECT_EQ(at(32, 56), 0x00FF00u);
    // The effect and texture name are the ones that worked above, so only the unloaded image 9 can
    // cause the refusal.
    EXPECT_EQ(keSetEffectTextureImage(3, "source", 9), -1);
    EXPECT_TRUE(log.contains("Image 9 does not exist"));
}
} // namespace
