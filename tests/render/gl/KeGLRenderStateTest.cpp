/*
 * Checks render states by drawing flat quads and reading pixels back, with expected colours worked
 * out by hand. The fixture builds two shader materials that share one constants object: a test
 * sets a colour there, draws, and the values are picked up at that draw. Frames come either from
 * the window or from a small 8-bit render target, the latter where destination alpha or exact
 * texel positions matter. States set through the extension outlast a draw, so the tests put them
 * back before their drawing code ends. Later tests cover texture borders, pixel positions,
 * constant arrays and row order.
 */
#include "tests/render/gl/KeGLTestSupport.h"

namespace
{

using irr::video::SColor;

class RenderStates : public KeGLTest
{
protected:
    void SetUp() override
    {
        KeGLTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so without this
        // check the lines below would run on a fixture that is not ready.
        if (HasFatalFailure())
            return;
        flat = material("States.hlsl", "vs_main", "ps_flat", constants.get());
        textured = material("States.hlsl", "vs_main", "ps_textured", constants.get());
        ASSERT_GE(flat, 0);
        ASSERT_GE(textured, 0);
        // The quads are given in clip space already, so no matrix is uploaded. The offset is zero
        // unless a test overrides it, as the half-pixel test does.
        constants->setWorldViewProj = false;
        constants->vertexFloats["PixelOffset"] = {0, 0};
    }

    static irr::video::SMaterial shaded(int type)
    {
        irr::video::SMaterial m;
        m.MaterialType = static_cast<irr::video::E_MATERIAL_TYPE>(type);
        return m;
    }

    // Stores the value for draws that follow; it does not touch quads already drawn. Call it
    // before drawQuad, and again between draws in one frame to change colour.
    void color(float r, float g, float b, float a)
    {
        constants->pixelFloats["Color"] = {r, g, b, a};
    }

    // Blending with Irrlicht's (source alpha, 1 - source alpha) on all four
    // channels, as its one-texture-blend material sets it.
    irr::video::SMaterial alphaBlended(int type)
    {
        // The blend factors travel packed in MaterialTypeParam, so they take effect only with a
        // type built on the one-texture-blend base, as blendedType makes.
        irr::video::SMaterial m = shaded(type);
        m.MaterialTypeParam = irr::video::pack_textureBlendFunc(
            irr::video::EBF_SRC_ALPHA, irr::video::EBF_ONE_MINUS_SRC_ALPHA,
            irr::video::EMFN_MODULATE_1X, irr::video::EAS_VERTEX_COLOR);
        return m;
    }

    int blendedType(const char* pixelEntry)
    {
        // The result may be negative on failure, so callers check it before they draw.
        return material("States.hlsl", "vs_main", pixelEntry, constants.get(),
                        irr::video::EMT_ONETEXTURE_BLEND);
    }

    // Draws into an 8-bit render target, which keeps destination alpha.
    KeFrame intoTarget(SColor clear, const std::function<void()>& draw)
    {
        // Created and removed within the call, so the fixed name can serve again when a test draws
        // several frames.
        irr::video::ITexture* target = driver->addRenderTargetTexture(
            irr::core::dimension2du(16, 16), "states-target", irr::video::ECF_A8R8G8B8);
        KeFrame out;
        driver->beginScene(true, true, SColor(255, 0, 0, 0));
        driver->setRenderTarget(target, true, true, clear);
        draw();
        // The pixels must be read while the target is still bound; after the switch back below,
        // the read would no longer see it. The target is unbound before it is removed.
        EXPECT_TRUE(ext->readPixels(out.pixels, out.size));
        driver->setRenderTarget(nullptr, false, false);
        driver->endScene();
        driver->removeTexture(target);
        return out;
    }

    KeIrrPtr<KeTestConstants> constants = KeIrrPtr<KeTestConstants>::adopt(new KeTestConstants);
    // Negative means no material; SetUp asserts that both numbers are valid before a test body
    // runs.
    int flat = -1;
    int textured = -1;
};

TEST_F(RenderStates, SeparateAlphaBlendKeepsColourBlendAndReplacesAlpha)
{
    const int type = blendedType("ps_flat");
    ASSERT_GE(type, 0);
    color(1, 0, 0, 0.5f);
    // SColor takes alpha first, so 64 is the alpha, 64 / 255 or about 0.25.
    const SColor clear(64, 0, 0, 255); // alpha 0.25, blue

    const KeFrame plain = intoTarget(clear, [&] { drawQuad(alphaBlended(type), -1, -1, 1, 1); });
    EXPECT_NEAR(plain.at(8, 8).getAlpha(), 96, 2); // 0.5 * 0.5 + 0.25 * 0.5
    // Red is 1 * 0.5 + 0 * 0.5 and blue 0 * 0.5 + 1 * 0.5, so both come to about 128. The margin
    // of 2 absorbs rounding to 8 bits.
    EXPECT_NEAR(plain.at(8, 8).getRed(), 128, 2);
    EXPECT_NEAR(plain.at(8, 8).getBlue(), 128, 2);

    const KeFrame separate = intoTarget(
        clear,
        [&]
        {
            ext->enableSeparateAlphaBlend(true);
            ext->setAlphaBlend(irr::video::EBO_ADD, EKeBlendFactor::One, EKeBlendFactor::One);
            drawQuad(alphaBlended(type), -1, -1, 1, 1);
            // Switched off again inside the frame, so that the state does not carry over into
            // later draws.
            ext->enableSeparateAlphaBlend(false);
        });
    EXPECT_NEAR(separate.at(8, 8).getAlpha(), 191, 2); // 0.5 + 0.25
    // The same colours as in the plain draw: the separate factors act on alpha alone.
    EXPECT_NEAR(separate.at(8, 8).getRed(), 128, 2);
    EXPECT_NEAR(separate.at(8, 8).getBlue(), 128, 2);
}

TEST_F(RenderStates, ConstantBlendFactorScalesAlpha)
{
    const int type = blendedType("ps_flat");
    ASSERT_GE(type, 0);
    color(0, 1, 0, 0.5f);
    const KeFrame frame = intoTarget(
        SColor(0, 0, 0, 0),
        [&]
        {
            // The alpha of 64 is the constant factor for the alpha channel, about 0.25. The other
            // channels are at full value, so a factor taken from one of them would give about 128
            // and not 32.
            ext->setBlendFactorColor(SColor(64, 255, 255, 255));
            ext->enableSeparateAlphaBlend(true);
            ext->setAlphaBlend(irr::video::EBO_ADD, EKeBlendFactor::Constant, EKeBlendFactor::Zero);
            drawQuad(alphaBlended(type), -1, -1, 1, 1);
            ext->enableSeparateAlphaBlend(false);
        });
    EXPECT_NEAR(frame.at(8, 8).getAlpha(), 32, 2); // 0.5 * 0.25
    // Green still follows the material's blend, 1 * 0.5 + 0 * 0.5.
    EXPECT_NEAR(frame.at(8, 8).getGreen(), 128, 2);
}

// Separate alpha operations over a destination alpha of 0.75, with a source
// alpha of 0.5. GL's minimum and maximum ignore the factors, and so do the
// "factor" and "alpha" variants, which GL does not have. The colour keeps
// Irrlicht's (source alpha, 1 - source alpha) blend in every case.
TEST_F(RenderStates, SeparateAlphaOperationsFollowTheirEquations)
{
    struct Case
    {
        irr::video::E_BLEND_OPERATION operation;
        EKeBlendFactor source;
        EKeBlendFactor destination;
        // Expected alpha from 0 to 255: 64 stands for 0.25, 128 for 0.5 and 191 for 0.75.
        int alpha;
        const char* equation;
    };
    using F = EKeBlendFactor;
    // The factors in the minimum and maximum rows are chosen to expose a wrong use of them. With
    // SrcAlpha and Zero applied, the minimum would be min(0.25, 0) = 0 and not 0.5; with Zero and
    // Zero, the maximum would be 0 and not 0.75. In the first row 0.5 + 0.75 = 1.25 is cut to 1,
    // hence 255.
    const Case cases[] = {
        {irr::video::EBO_ADD, F::One, F::One, 255, "0.5 + 0.75, clamped"},
        {irr::video::EBO_SUBTRACT, F::SrcAlpha, F::Zero, 64, "0.5 * 0.5 - 0"},
        {irr::video::EBO_REVSUBTRACT, F::One, F::One, 64, "0.75 - 0.5"},
        {irr::video::EBO_MIN, F::One, F::One, 128, "min(0.5, 0.75)"},
        {irr::video::EBO_MIN_FACTOR, F::SrcAlpha, F::Zero, 128, "min(0.5, 0.75)"},
        {irr::video::EBO_MIN_ALPHA, F::Zero, F::Zero, 128, "min(0.5, 0.75)"},
        {irr::video::EBO_MAX, F::One, F::One, 191, "max(0.5, 0.75)"},
        {irr::video::EBO_MAX_FACTOR, F::Zero, F::Zero, 191, "max(0.5, 0.75)"},
        {irr::video::EBO_MAX_ALPHA, F::SrcAlpha, F::Zero, 191, "max(0.5, 0.75)"},
    };
    const int type = blendedType("ps_flat");
    ASSERT_GE(type, 0);
    color(1, 0, 0, 0.5f);
    const SColor clear(191, 0, 0, 255); // alpha 0.75, blue
    for (const Case& c : cases)
    {
        const KeFrame frame = intoTarget(
            clear,
            [&]
            {
                ext->enableSeparateAlphaBlend(true);
                ext->setAlphaBlend(c.operation, c.source, c.destination);
                drawQuad(alphaBlended(type), -1, -1, 1, 1);
                // Back to adding with One and Zero, so that an operation such as a maximum does
                // not stay set behind the disabled switch.
                ext->setAlphaBlend(irr::video::EBO_ADD, EKeBlendFactor::One, EKeBlendFactor::Zero);
                ext->enableSeparateAlphaBlend(false);
            });
        const SColor centre = frame.at(8, 8);
        EXPECT_NEAR(centre.getAlpha(), c.alpha, 2) << c.operation << ": " << c.equation;
        EXPECT_NEAR(centre.getRed(), 128, 2) << c.operation << ": " << c.equation;
        EXPECT_NEAR(centre.getBlue(), 128, 2) << c.operation << ": " << c.equation;
    }
}

// Setting only the source factor keeps the destination factor set before.
TEST_F(RenderStates, AlphaSourceFactorAloneKeepsTheDestinationFactor)
{
    const int type = blendedType("ps_flat");
    ASSERT_GE(type, 0);
    color(1, 0, 0, 0.5f);
    const KeFrame frame = intoTarget(
        SColor(191, 0, 0, 255),
        [&]
        {
            ext->enableSeparateAlphaBlend(true);
            ext->setAlphaBlend(irr::video::EBO_ADD, EKeBlendFactor::One, EKeBlendFactor::Zero);
            // The numbers tell the outcomes apart: a source factor still at One would give 128,
            // and a destination factor changed to One would give 0.25 + 0.75, or 255.
            ext->setAlphaSourceBlend(EKeBlendFactor::SrcAlpha);
            drawQuad(alphaBlended(type), -1, -1, 1, 1);
            ext->setAlphaSourceBlend(EKeBlendFactor::One);
            ext->enableSeparateAlphaBlend(false);
        });
    EXPECT_NEAR(frame.at(8, 8).getAlpha(), 64, 2); // 0.5 * 0.5 + 0.75 * 0
}

TEST_F(RenderStates, DepthBiasMovesADrawBehindOrInFront)
{
    // The local variable hides the fixture's method of the same name within its own initialiser,
    // so the call needs "this->".
    const KeFrame frame = this->frame(SColor(255, 0, 0, 0),
                                      [&]
                                      {
                                          color(1, 0, 0, 1);
                                          // Lays red at depth 0.5 over the whole frame; both later
                                          // quads are tested against it.
                                          drawQuad(shaded(flat), -1, -1, 1, 1, 0.5f);
                                          color(0, 1, 0, 1);
                                          // Left half: equal depth pushed back by the bias fails
                                          // LESSEQUAL.
                                          ext->setDepthBias(0.1f, 0.f);
                                          // Taken as a shift in depth, the bias gives 0.5 + 0.1 =
                                          // 0.6, behind the stored 0.5, so red stays.
                                          drawQuad(shaded(flat), -1, -1, 0, 1, 0.5f);
                                          // Right half: further away, pulled forward by the bias,
                                          // passes.
                                          ext->setDepthBias(-0.1f, 0.f);
                                          // Here 0.55 - 0.1 = 0.45 lies in front of 0.5, so green
                                          // replaces red. Without the bias 0.55 would fail.
                                          drawQuad(shaded(flat), 0, -1, 1, 1, 0.55f);
                                          ext->setDepthBias(0.f, 0.f);
                                      });
    // Sampled at one and three quarters of the width, well away from the seam between the halves.
    EXPECT_EQ(frame.at(kSize / 4, kSize / 2), SColor(255, 255, 0, 0));
    EXPECT_EQ(frame.at(3 * kSize / 4, kSize / 2), SColor(255, 0, 255, 0));
}

TEST_F(RenderStates, DepthRangeIsZeroToOneAsInDirect3D)
{
    const KeFrame frame =
        this->frame(SColor(255, 0, 0, 0),
                    [&]
                    {
                        color(1, 1, 1, 1);
                        // OpenGL's own depth range in clip space runs from -1 to 1, where -0.05
                        // would still be visible. The right half staying black shows that the near
                        // plane sits at 0.
                        drawQuad(shaded(flat), -1, -1, 0, 1, 0.0f);  // on the near plane: drawn
                        drawQuad(shaded(flat), 0, -1, 1, 1, -0.05f); // in front of it: clipped
                    });
    EXPECT_EQ(frame.at(kSize / 4, kSize / 2), SColor(255, 255, 255, 255));
    EXPECT_EQ(frame.at(3 * kSize / 4, kSize / 2), SColor(255, 0, 0, 0));
}

TEST_F(RenderStates, StencilMasksLaterDraws)
{
    const KeFrame frame = this->frame(SColor(255, 0, 0, 0),
                                      [&]
                                      {
                                          irr::video::SMaterial noDepth = shaded(flat);
                                          // The depth test passes for every pixel, so only the
                                          // stencil decides what the overlapping quads at one
                                          // depth show.
                                          noDepth.ZBuffer = irr::video::ECFN_ALWAYS;
                                          ext->enableStencil(true);
                                          ext->setStencilFunc(EKeComparison::Always);
                                          // Three steps follow: a full quad writes 0 everywhere, a
                                          // left quad writes the reference 1, and a blue full quad
                                          // is let through where the stored value equals 1. The
                                          // marking quads are black, so the right half stays
                                          // black.
                                          ext->setStencilPassOp(EKeStencilOp::Zero);
                                          color(0, 0, 0, 1);
                                          drawQuad(noDepth, -1, -1, 1, 1);
                                          // The reference, 1.
                                          ext->setStencilPassOp(EKeStencilOp::Replace);
                                          drawQuad(noDepth, -1, -1, 0, 1);
                                          // The test draw must leave the stored values alone while
                                          // it compares against them.
                                          ext->setStencilPassOp(EKeStencilOp::Keep);
                                          ext->setStencilFunc(EKeComparison::Equal);
                                          color(0, 0, 1, 1);
                                          drawQuad(noDepth, -1, -1, 1, 1);
                                          ext->enableStencil(false);
                                      });
    EXPECT_EQ(frame.at(kSize / 4, kSize / 2), SColor(255, 0, 0, 255));
    EXPECT_EQ(frame.at(3 * kSize / 4, kSize / 2), SColor(255, 0, 0, 0));
}

// Stencil operations, each case a few marking draws over a stencil of zeros
// (the reference is 1). The stored values are then shown in colour: 0 red,
// 1 blue, 2 and more green.
TEST_F(RenderStates, StencilOperationsCountDrawsAndStopOrWrapAtTheEnds)
{
    enum class Half
    {
        Left,
        Right,
        Both,
    };
    struct Mark
    {
        EKeStencilOp op;
        Half half;
    };
    // The marks run in order over a stencil of zeros; the two colours are what each half must show
    // afterwards.
    struct Case
    {
        const char* name;
        std::vector<Mark> marks;
        SColor left;
        SColor right;
    };
    const SColor red(255, 255, 0, 0);
    const SColor blue(255, 0, 0, 255);
    const SColor green(255, 0, 255, 0);
    using Op = EKeStencilOp;
    // Stored values traced, left and right. First case: 0, 1, 2 against 0, 1. Second: both go 1,
    // 2, then the left drops to 1. Third: the left stays at 0 while the right wraps to the highest
    // value, shown green. Fourth: inverting 0 sets all bits, so both are at the top; the left
    // stays there and the right wraps to 0. Fifth: both go to 1, then the left to 2 and the right
    // to 0.
    const Case cases[] = {
        {"increment saturate counts draws",
         {{Op::IncrementSaturate, Half::Left},
          {Op::IncrementSaturate, Half::Left},
          {Op::IncrementSaturate, Half::Right}},
         green,
         blue},
        {"decrement saturate counts down",
         {{Op::Replace, Half::Both},
          {Op::IncrementSaturate, Half::Both},
          {Op::DecrementSaturate, Half::Left}},
         blue,
         green},
        {"at zero decrement saturate stays, decrement wraps to the top",
         {{Op::DecrementSaturate, Half::Left}, {Op::Decrement, Half::Right}},
         red,
         green},
        {"at the top increment saturate stays, increment wraps to zero",
         {{Op::Invert, Half::Both},
          {Op::IncrementSaturate, Half::Left},
          {Op::Increment, Half::Right}},
         green,
         red},
        {"increment and decrement count away from the ends",
         {{Op::Increment, Half::Both}, {Op::Increment, Half::Left}, {Op::Decrement, Half::Right}},
         green,
         red},
    };
    irr::video::SMaterial noDepth = shaded(flat);
    noDepth.ZBuffer = irr::video::ECFN_ALWAYS;
    const auto drawHalf = [&](Half half)
    {
        // Clip space x runs from -1 to 1 with the seam at 0: Left spans -1 to 0, Right 0 to 1, and
        // Both the full width.
        const float x0 = half == Half::Right ? 0.f : -1.f;
        const float x1 = half == Half::Left ? 0.f : 1.f;
        drawQuad(noDepth, x0, -1, x1, 1);
    };
    // With the reference 1 on the left of each comparison: 0 passes
    // "greater", 1 "equal", 2 and more "less".
    const auto showStored = [&]
    {
        // Keep matters here, since each of the three full quads reads the values left by the
        // marks. A stored value passes exactly one comparison, so the order of the colours does
        // not affect the result.
        ext->setStencilPassOp(EKeStencilOp::Keep);
        const std::pair<EKeComparison, SColor> shows[] = {{EKeComparison::Greater, red},
                                                          {EKeComparison::Equal, blue},
                                                          {EKeComparison::Less, green}};
        for (const auto& [comparison, shown] : shows)
        {
            ext->setStencilFunc(comparison);
            // Turns the 0 to 255 channels of the expected colour into the 0 to 1 floats the shader
            // constant takes.
            color(shown.getRed() / 255.f, shown.getGreen() / 255.f, shown.getBlue() / 255.f, 1);
            drawHalf(Half::Both);
        }
    };
    // Runs one case within one frame. The zeroing pass comes first, so a case does not depend on
    // what the case before it stored.
    const auto markAndShow = [&](const Case& c)
    {
        ext->enableStencil(true);
        // Set anew for each case, because showStored leaves the comparison at Less, which would
        // hold back marks on some values.
        ext->setStencilFunc(EKeComparison::Always);
        ext->setStencilPassOp(EKeStencilOp::Zero);
        color(0, 0, 0, 1);
        drawHalf(Half::Both);
        for (const Mark& mark : c.marks)
        {
            ext->setStencilPassOp(mark.op);
            drawHalf(mark.half);
        }
        showStored();
        ext->enableStencil(false);
    };
    for (const Case& c : cases)
    {
        const KeFrame frame = this->frame(SColor(255, 0, 0, 0), [&] { markAndShow(c); });
        EXPECT_EQ(frame.at(kSize / 4, kSize / 2), c.left) << c.name;
        EXPECT_EQ(frame.at(3 * kSize / 4, kSize / 2), c.right) << c.name;
    }
}

TEST_F(RenderStates, BorderColourShowsOutsideTheTexture)
{
    irr::video::IImage* image =
        driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(4, 4));
    image->fill(SColor(255, 255, 255, 255));
    irr::video::ITexture* white = driver->addTexture("border-white", image);
    // createImage hands over a reference that the caller must drop; the texture made from the
    // image belongs to the driver.
    image->drop();
    irr::video::SMaterial m = shaded(textured);
    m.setTexture(0, white);
    m.TextureLayer[0].TextureWrapU = irr::video::ETC_CLAMP_TO_BORDER;
    m.TextureLayer[0].TextureWrapV = irr::video::ETC_CLAMP_TO_BORDER;
    // With filtering on, texels next to the edge would mix with the border colour; nearest
    // sampling keeps the two apart.
    m.TextureLayer[0].BilinearFilter = false;
    const KeFrame frame = this->frame(SColor(255, 0, 0, 0),
                                      [&]
                                      {
                                          ext->setBorderColor(0, SColor(255, 255, 0, 255));
                                          // Texture coordinates run from -1 to 2 across the quad,
                                          // so the texture covers the middle third and the rest
                                          // lies outside it. The frame's centre falls at 0.5,
                                          // inside; the two pixels near the corners fall close to
                                          // -1 and 2, in the border.
                                          drawQuad(m, -1, -1, 1, 1, 0.5f, -1.f, -1.f, 2.f, 2.f);
                                      });
    EXPECT_EQ(frame.at(kSize / 2, kSize / 2), SColor(255, 255, 255, 255));
    EXPECT_EQ(frame.at(4, 4), SColor(255, 255, 0, 255));
    EXPECT_EQ(frame.at(kSize - 4, kSize - 4), SColor(255, 255, 0, 255));
}

// An effect written for Direct3D 9 moves its full-target quad half a pixel up
// and left so that texels land on pixels; on GL the same effect must sample
// each texel exactly, with the texture's top row at the target's top row.
TEST_F(RenderStates, HalfPixelCorrectedQuadSamplesTexelCentresTopRowFirst)
{
    constexpr irr::u32 kSide = 16;
    irr::video::IImage* image =
        driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(kSide, kSide));
    // Red holds the column and green the row, in steps of 16 up to 240, so each texel has its own
    // colour and a shift or a flip shows. Blue forms a checkerboard.
    for (irr::u32 y = 0; y < kSide; ++y)
        for (irr::u32 x = 0; x < kSide; ++x)
            image->setPixel(x, y, SColor(255, x * 16, y * 16, (x + y) % 2 ? 255 : 0));
    irr::video::ITexture* texels = driver->addTexture("texels", image);
    image->drop();
    irr::video::SMaterial m = shaded(textured);
    m.setTexture(0, texels);
    // Filtering is on for a purpose: a sample off the texel centre would blend neighbours, and the
    // blue checkerboard would turn from 0 or 255 into something between.
    m.TextureLayer[0].BilinearFilter = true;
    m.TextureLayer[0].TextureWrapU = irr::video::ETC_CLAMP_TO_EDGE;
    m.TextureLayer[0].TextureWrapV = irr::video::ETC_CLAMP_TO_EDGE;
    // Clip space is 2 units wide, so one of 16 pixels takes 2 / 16 and half a pixel 1 / 16.
    // Negative x moves left and positive y moves up.
    constants->vertexFloats["PixelOffset"] = {-1.f / kSide, 1.f / kSide};
    const KeFrame frame = intoTarget(SColor(255, 0, 0, 0), [&] { drawQuad(m, -1, -1, 1, 1); });
    // Must hold before the loops below read pixels by position.
    ASSERT_EQ(frame.size.Width, kSide);
    // Counts mismatches so that a wrong image gives one failure and not up to 256.
    int wrong = 0;
    for (irr::u32 y = 0; y < kSide; ++y)
        for (irr::u32 x = 0; x < kSide; ++x)
            wrong += frame.at(x, y) != SColor(255, x * 16, y * 16, (x + y) % 2 ? 255 : 0);
    EXPECT_EQ(wrong, 0);
}

// Constant arrays are set whole by name, by "Name[0]", or by registers.
TEST_F(RenderStates, ConstantArraysUploadByNameAndByRegister)
{
    const int type = material("States.hlsl", "vs_main", "ps_palette", constants.get());
    ASSERT_GE(type, 0);
    int reg = -1, count = -1;
    ASSERT_TRUE(ext->getPixelShaderConstantDesc(type, "Palette", reg, count));
    // Three registers of four floats each, which is why the arrays below hold twelve values.
    EXPECT_EQ(count, 3);
    const auto centre = [&]
    {
        return frame(SColor(255, 0, 0, 0), [&] { drawQuad(shaded(type), -1, -1, 1, 1); })
            .at(kSize / 2, kSize / 2);
    };
    // Only the third colour is not black, and it is the one expected at the centre, so an upload
    // that stopped after the first register would not pass.
    constants->pixelFloats["Palette"] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 1};
    EXPECT_EQ(centre(), SColor(255, 0, 255, 0));
    // Without clearing, the old entry would be uploaded along with the new one and could hide a
    // failure of the "Palette[0]" spelling.
    constants->pixelFloats.clear();
    constants->pixelFloats["Palette[0]"] = {0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1};
    EXPECT_EQ(centre(), SColor(255, 255, 0, 0));

    CKeGLMaterialRenderer* renderer = ext->getShaderMaterialRenderer(type);
    ASSERT_NE(renderer, nullptr);
    // Left empty for the rest of the test, so the draw in centre() does not overwrite the
    // registers set by hand.
    constants->pixelFloats.clear();
    const float registers[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 1};
    // The renderer is driven directly here: the constant is set between OnSetMaterial and
    // OnUnsetMaterial, at the register reported by the lookup above, and must survive until the
    // later draw.
    renderer->OnSetMaterial(shaded(type), irr::video::SMaterial(), true,
                            dynamic_cast<irr::video::IMaterialRendererServices*>(driver));
    renderer->setPixelShaderConstant(registers, reg, 3);
    renderer->OnUnsetMaterial();
    EXPECT_EQ(centre(), SColor(255, 0, 0, 255));
}

// VPOS counts pixels from the top-left corner, as in Direct3D 9.
TEST_F(RenderStates, VposIsTopLeftInteger)
{
    const int type = material("States.hlsl", "vs_main", "ps_vpos", constants.get());
    ASSERT_GE(type, 0);
    const KeFrame frame =
        this->frame(SColor(255, 0, 0, 0), [&] { drawQuad(shaded(type), -1, -1, 1, 1); });
    EXPECT_EQ(frame.at(0, 0), SColor(255, 0, 0, 0));
    // The shader shows the pixel position as red and green. Column and row differ, so swapped axes
    // or a count from the bottom would show.
    EXPECT_EQ(frame.at(10, 3), SColor(255, 10, 3, 0));
    EXPECT_EQ(frame.at(100, 120), SColor(255, 100, 120, 0));
    // Repeated in a render target, since its row order could differ from the window's.
    const KeFrame target =
        intoTarget(SColor(255, 0, 0, 0), [&] { drawQuad(shaded(type), -1, -1, 1, 1); });
    EXPECT_EQ(target.at(5, 2), SColor(255, 5, 2, 0));
}

// Irrlicht's own fixed-function draws into a target set through the
// extension keep the target's top row first too.
TEST_F(RenderStates, FixedFunctionTargetsHoldTheirTopRowFirst)
{
    irr::video::ITexture* target = driver->addRenderTargetTexture(
        irr::core::dimension2du(16, 16), "fixed-target", irr::video::ECF_A8R8G8B8);
    irr::video::SMaterial solid;
    solid.MaterialType = irr::video::EMT_SOLID;
    KeFrame out;
    driver->beginScene(true, true, SColor(255, 0, 0, 0));
    ASSERT_TRUE(ext->setRenderTarget(target, true, true, SColor(255, 0, 0, 0)));
    // Clip space y from 0 to 1 covers rows 0 to 7 of 16 when the top row comes first. So row 2
    // must be white and row 13 must keep the clear colour.
    drawQuad(solid, -1, 0, 1, 1); // the upper half in clip space
    EXPECT_TRUE(ext->readPixels(out.pixels, out.size));
    ext->setRenderTarget(nullptr, false, false, SColor(0, 0, 0, 0));
    driver->endScene();
    driver->removeTexture(target);
    EXPECT_EQ(out.at(8, 2), SColor(255, 255, 255, 255));
    EXPECT_EQ(out.at(8, 13), SColor(255, 0, 0, 0));
}

} // namespace
