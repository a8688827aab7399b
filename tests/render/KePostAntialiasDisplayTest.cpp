// The temporal history blend on GL (Xvfb + Mesa), on half-float targets as
// the light pre-pass renderer uses them: jittered frames of an edge
// converge to their average, a camera cut starts the history afresh, blend
// level 1 shows each frame as it is while refreshing the history, and the
// pass says so when it has nothing to do.
#include "core/KeTextureFlagGuard.h"
#include "effects/CKeEffectManager.h"
#include "render/CKePostAntialias.h"
#include "tests/render/gl/KeGLTestSupport.h"

#include <cmath>

namespace
{

using irr::video::ITexture;
using irr::video::SColor;

constexpr irr::u32 kSide = 32;

class PostAntialias : public KeGLTest
{
protected:
    void SetUp() override
    {
        KeGLTest::SetUp();
        if (HasFatalFailure())
            return;
        services = manager->getRenderServices();
        antialiasPass = KeIrrPtr<CKePostAntialias>::adopt(new CKePostAntialias());
        const std::string file = std::string(KEST_SOURCE_DIR) + "/data/shaders/BlendAntialias.hlsl";
        ASSERT_TRUE(antialiasPass->init(manager->getEffectManager(), file.c_str()));
        SKeAntialiasSettings& settings = antialiasPass->settings();
        settings.smaaMode = 0;
        settings.temporalMode = 1;
        const KeTextureFlagGuard noMipMaps(driver, irr::video::ETCF_CREATE_MIP_MAPS, false);
        for (ITexture** target : {&destination, &work, &history})
        {
            const std::string name = "Antialias" + std::to_string(target - &destination);
            *target = driver->addRenderTargetTexture({kSide, kSide}, name.c_str(),
                                                     irr::video::ECF_A16B16G16R16F);
            ASSERT_NE(*target, nullptr);
        }
    }

    void TearDown() override
    {
        antialiasPass = KeIrrPtr<CKePostAntialias>();
        KeGLTest::TearDown();
    }

    // A frame whose pixel column `edge` and everything right of it are grey
    // level `value`, the rest black: a jittered edge covers the column
    // partly, so its value changes from frame to frame.
    ITexture* frameImage(int edge, int value)
    {
        const std::string name = "frame" + std::to_string(edge) + "_" + std::to_string(value);
        if (ITexture* known = driver->findTexture(name.c_str()))
            return known;
        auto picture = KeIrrPtr<irr::video::IImage>::adopt(
            driver->createImage(irr::video::ECF_A8R8G8B8, {kSide, kSide}));
        for (irr::u32 y = 0; y < kSide; ++y)
            for (irr::u32 x = 0; x < kSide; ++x)
                picture->setPixel(x, y, int(x) >= edge ? SColor(255, value, value, value)
                                                       : SColor(255, 0, 0, 0));
        const KeTextureFlagGuard noMipMaps(driver, irr::video::ETCF_CREATE_MIP_MAPS, false);
        return driver->addTexture(name.c_str(), picture.get());
    }

    // One frame through the pass; the red channel of row 0 of the result.
    std::vector<float> run(ITexture* source, bool cut, ITexture* velocity = nullptr)
    {
        driver->beginScene(false, false);
        ITexture* result = antialiasPass->antialias(driver, ext, services, destination, source,
                                                    work, history, velocity, false, false, cut);
        // A frame taken whole is the source itself, which is no target to
        // read; the history holds its copy.
        EXPECT_TRUE(result == source || result == destination || result == work);
        std::vector<float> row = readRow(result == source ? history : result);
        driver->endScene();
        return row;
    }

    std::vector<float> readRow(ITexture* target)
    {
        std::vector<float> rgba;
        irr::core::dimension2du size;
        ext->setRenderTarget(target, false, false, SColor(0));
        EXPECT_TRUE(ext->readTargetFloats(0, rgba, size));
        ext->setRenderTarget(nullptr, false, false, SColor(0));
        std::vector<float> row(kSide);
        for (irr::u32 x = 0; x < kSide && rgba.size() >= 4 * kSide; ++x)
            row[x] = rgba[4 * x];
        return row;
    }

    std::vector<float> historyRow()
    {
        driver->beginScene(false, false);
        std::vector<float> row = readRow(history);
        driver->endScene();
        return row;
    }

    CKeRenderServices* services = nullptr;
    KeIrrPtr<CKePostAntialias> antialiasPass;
    ITexture* destination = nullptr;
    ITexture* work = nullptr;
    ITexture* history = nullptr;
};

TEST_F(PostAntialias, BlendLevelsGiveTheShareOfTheNewFrame)
{
    SKeAntialiasSettings& settings = antialiasPass->settings();
    const std::pair<int, float> levels[] = {{1, 1.f},          {2, 0.5f},        {3, 0.25f},
                                            {4, 0.125f},       {5, 0.0625f},     {6, 0.03125f},
                                            {7, 1.f / 64},     {8, 1.f / 128},   {9, 1.f / 256},
                                            {10, 0.5f},        {-1, 0.5f}};
    for (const auto& [level, factor] : levels)
    {
        settings.historyBlend = level;
        EXPECT_FLOAT_EQ(antialiasPass->blendFactor(false), factor) << "level " << level;
        EXPECT_FLOAT_EQ(antialiasPass->blendFactor(true), 1.f) << "level " << level;
    }
    settings.historyBlend = 0;
    settings.jitterPattern = 2;
    EXPECT_FLOAT_EQ(antialiasPass->blendFactor(false), 0.25f);
    settings.jitterPattern = 7;
    EXPECT_FLOAT_EQ(antialiasPass->blendFactor(false), 1.f / 128);
}

// Four jitter positions move the edge across column 16 so that it is
// covered in three frames out of four; blend level 0 with the four-sample
// pattern keeps a quarter of each new frame. Once the history has settled,
// one cycle of results averages to the coverage, 0.75 (a running blend
// keeps the input's mean), and no result strays far from it. Then a camera
// cut shows the new view as it is, with nothing of the old one.
TEST_F(PostAntialias, JitteredFramesConvergeToTheirAverageAndACutResets)
{
    SKeAntialiasSettings& settings = antialiasPass->settings();
    settings.historyBlend = 0;
    settings.jitterPattern = 2;
    const int edges[4] = {16, 17, 16, 16};
    std::vector<float> column;
    for (int frame = 0; frame < 48; ++frame)
        column.push_back(run(frameImage(edges[frame % 4], 255), frame == 0)[16]);
    EXPECT_FLOAT_EQ(column[0], 1.f) << "the first frame after a cut is the frame itself";
    float mean = 0;
    for (size_t i = column.size() - 4; i < column.size(); ++i)
    {
        mean += column[i] / 4;
        EXPECT_NEAR(column[i], 0.75f, 0.15f) << "frame " << i;
    }
    EXPECT_NEAR(mean, 0.75f, 0.01f);
    // Columns the edge never reaches stay black, those it always covers white.
    const std::vector<float> last = run(frameImage(16, 255), false);
    EXPECT_FLOAT_EQ(last[3], 0.f);
    EXPECT_NEAR(last[20], 1.f, 0.002f);

    const std::vector<float> afterCut = run(frameImage(8, 128), true);
    for (irr::u32 x = 0; x < kSide; ++x)
        ASSERT_NEAR(afterCut[x], x >= 8 ? 128.f / 255 : 0.f, 0.002f) << "column " << x;
    const std::vector<float> remembered = historyRow();
    EXPECT_NEAR(remembered[16], 128.f / 255, 0.002f);
    // The frame after the cut blends with the new view only.
    const std::vector<float> next = run(frameImage(8, 128), false);
    EXPECT_NEAR(next[16], 128.f / 255, 0.002f);
    EXPECT_NEAR(next[4], 0.f, 0.002f);
}

// Level 1 takes all of the new frame: nothing of the previous one shows,
// yet the history follows every frame for when blending starts.
TEST_F(PostAntialias, LevelOneNeverBlendsButRefreshesTheHistory)
{
    antialiasPass->settings().historyBlend = 1;
    run(frameImage(4, 255), true);
    const std::vector<float> shown = run(frameImage(20, 64), false);
    for (irr::u32 x = 0; x < kSide; ++x)
        ASSERT_NEAR(shown[x], x >= 20 ? 64.f / 255 : 0.f, 0.002f) << "column " << x;
    const std::vector<float> remembered = historyRow();
    for (irr::u32 x = 0; x < kSide; ++x)
        ASSERT_NEAR(remembered[x], x >= 20 ? 64.f / 255 : 0.f, 0.002f) << "column " << x;
}

// A velocity target saying everything moved one pixel right since the last
// frame (8/255 of the width of 32 pixels: 1.004 pixels), or a camera whose
// previous view saw every point 1/16 further left in clip space (one
// pixel), makes the blend read the history one pixel to the left. With half
// of each frame taken, the column where the edge now starts shows half the
// history's black there; read in place (plain mode, or a motion over the
// limit) it shows the history's white.
TEST_F(PostAntialias, MotionMovesTheHistoryReadUnlessOverTheLimit)
{
    const KeTextureFlagGuard noMipMaps(driver, irr::video::ETCF_CREATE_MIP_MAPS, false);
    ITexture* velocity =
        driver->addRenderTargetTexture({kSide, kSide}, "Velocity", irr::video::ECF_G16R16F);
    ASSERT_NE(velocity, nullptr);
    // View depth 1 everywhere, under an identity view and projection.
    ITexture* depth = driver->addRenderTargetTexture({kSide, kSide}, "Depth", irr::video::ECF_R32F);
    ASSERT_NE(depth, nullptr);
    driver->beginScene(false, false);
    ext->setRenderTarget(velocity, true, false, SColor(255, 8, 0, 0));
    ext->setRenderTarget(depth, true, false, SColor(255, 255, 255, 255));
    ext->setRenderTarget(nullptr, false, false, SColor(0));
    driver->endScene();
    irr::core::matrix4 previous;
    previous.setTranslation({-1.f / 16.f, 0.f, 0.f});
    antialiasPass->setCamera(irr::core::matrix4(), irr::core::matrix4(), previous, depth);

    struct SCase
    {
        int mode;
        bool limited;
        float limit;
        float want;
    };
    const SCase cases[] = {
        {1, false, 0.f, 1.f},  // in place
        {3, false, 0.f, 0.5f}, // one pixel to the left
        {3, true, 2.f, 0.5f},  // under the limit
        {3, true, 0.5f, 1.f},  // over it: the current frame alone
        {2, false, 0.f, 0.5f}, // the camera's motion
        {2, true, 0.5f, 1.f},
    };
    SKeAntialiasSettings& settings = antialiasPass->settings();
    settings.historyBlend = 2;
    for (const SCase& c : cases)
    {
        settings.temporalMode = c.mode;
        settings.velocityLimitEnabled = c.limited;
        settings.velocityLimit = c.limit;
        run(frameImage(16, 255), true, velocity);
        const std::vector<float> row = run(frameImage(16, 255), false, velocity);
        EXPECT_NEAR(row[16], c.want, 0.01f) << "mode " << c.mode << " limit " << c.limit;
        EXPECT_NEAR(row[20], 1.f, 0.01f) << "mode " << c.mode << " limit " << c.limit;
        EXPECT_NEAR(row[8], 0.f, 0.01f) << "mode " << c.mode << " limit " << c.limit;
    }
}

// The final pass also goes to the back buffer (the window, 128 pixels
// wide, so each of the 32 columns covers four).
TEST_F(PostAntialias, FinalPassReachesTheBackBuffer)
{
    antialiasPass->settings().historyBlend = 2;
    KeFrame shown;
    driver->beginScene(true, false, SColor(255, 255, 0, 0));
    ITexture* result = antialiasPass->antialias(driver, ext, services, destination,
                                                frameImage(16, 255), work, history, nullptr,
                                                true, false, true);
    EXPECT_TRUE(ext->readPixels(shown.pixels, shown.size));
    driver->endScene();
    EXPECT_NE(result, nullptr);
    ASSERT_EQ(shown.size, irr::core::dimension2du(kSize, kSize));
    for (irr::u32 y : {0u, kSize / 2, kSize - 1})
    {
        EXPECT_EQ(shown.at(8, y).color, SColor(255, 0, 0, 0).color) << "row " << y;
        EXPECT_EQ(shown.at(100, y).color, SColor(255, 255, 255, 255).color) << "row " << y;
    }
}

TEST_F(PostAntialias, NothingToDoIsReportedAndTheSourceStays)
{
    SKeAntialiasSettings& settings = antialiasPass->settings();
    settings.temporalMode = 0;
    settings.smaaMode = 1; // but no SMAA to run
    KeLogCapture log;
    ITexture* source = frameImage(3, 255);
    driver->beginScene(false, false);
    ITexture* result = antialiasPass->antialias(driver, ext, services, destination, source, work,
                                                history, nullptr, false, false, false);
    driver->endScene();
    EXPECT_EQ(result, source);
    EXPECT_TRUE(log.contains("CKePostAntialias: nothing rendered"));
}

TEST_F(PostAntialias, ModesChooseTheirVariant)
{
    SKeAntialiasSettings& settings = antialiasPass->settings();
    struct SCase
    {
        int mode;
        bool limit, velocity;
        EKeBlendVariant want;
    };
    const SCase cases[] = {
        {1, true, true, EKeBlendVariant::Plain},
        {2, false, false, EKeBlendVariant::ReprojectCamera},
        {2, true, false, EKeBlendVariant::ReprojectCameraLimited},
        {3, false, true, EKeBlendVariant::Velocity},
        {3, true, true, EKeBlendVariant::VelocityLimited},
        {3, true, false, EKeBlendVariant::Plain},
    };
    for (const SCase& c : cases)
    {
        settings.velocityLimitEnabled = c.limit;
        EXPECT_EQ(antialiasPass->variantFor(c.mode, c.velocity), c.want) << "mode " << c.mode;
    }
}

} // namespace
