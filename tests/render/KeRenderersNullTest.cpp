/*
 * Checks the render target table, the format mapping, the record of the previous frame and the
 * renderer's begin and end protocol, using the null video driver wherever a device is needed. The
 * table and format tests call plain functions. LastFrameInfoTest sets a view matrix on the driver
 * and then calls frameUpdate, so later views are judged against the one the driver held at that
 * moment. RenderingNullTest starts a test engine, then the renderers, and only then empties the
 * captured log, so its tests count just their own messages.
 */
#include "render/CKeLastFrameInfo.h"
#include "render/CKeManager.h"
#include "render/CKeRendererManager.h"
#include "render/KeRenderTargets.h"
#include "render/KeRendering.h"
#include "tests/render/KeTestDevice.h"
#include "tests/scene/KeSceneTestContext.h"
#include "tests/support/KeTestEngine.h"

#include <gtest/gtest.h>

using namespace irr;

namespace
{
// Searches for an exact name. The result points into the caller's vector, so it is valid only as
// long as that vector is; null means the name is absent.
const SKeRenderTargetSpec* find(const std::vector<SKeRenderTargetSpec>& specs,
                                const std::string& name)
{
    for (const SKeRenderTargetSpec& spec : specs)
        if (spec.name == name)
            return &spec;
    return nullptr;
}

struct STargetCase
{
    const char* name;
    u32 width, height;
    int format;
};

TEST(RenderTargets, SizesAreIntegerShiftsOfTheScreenAndShadowMapsComeLast)
{
    const std::vector<SKeRenderTargetSpec> specs =
        keRenderTargetSpecs(KE_FMT_DEFAULT, {1920, 1080});
    // A shift drops the remainder: 1080 >> 4 is 67 (from 67.5) and 1080 >> 6 is 16 (from 16.875),
    // while 1920 >> 6 is exactly 30. The shadow map rows are square and do not follow the shape of
    // the screen.
    const STargetCase cases[] = {
        {"BackRTT[3]", 1920, 1080, KE_FMT_A8R8G8B8},
        {"DepthRTT", 1920, 1080, KE_FMT_R32F},
        {"Velocity", 1920, 1080, KE_FMT_G16R16F},
        {"HalfScreen[2]", 960, 540, KE_FMT_A8R8G8B8},
        {"QuarterScreen[1]", 480, 270, KE_FMT_A8R8G8B8},
        {"EighthScreenR32F", 240, 135, KE_FMT_R32F},
        {"SixTeenthScreen[0]", 120, 67, KE_FMT_A8R8G8B8},
        {"SixtyFourthScreen[1]", 30, 16, KE_FMT_A8R8G8B8},
        {"ShadowMap.512.1", 512, 512, KE_FMT_R32F},
        {"ShadowMap.1024", 1024, 1024, KE_FMT_R32F},
    };
    for (const STargetCase& c : cases)
    {
        const SKeRenderTargetSpec* spec = find(specs, c.name);
        // Fatal, because the checks after it dereference the pointer.
        ASSERT_NE(spec, nullptr) << c.name;
        EXPECT_EQ(spec->size, core::dimension2du(c.width, c.height)) << c.name;
        EXPECT_EQ(spec->format, c.format) << c.name;
    }
    EXPECT_EQ(specs.size(), 27u);
    // With 27 entries the flag must be false for 0 to 22 and true for 23 to 26.
    for (size_t i = 0; i < specs.size(); ++i)
        EXPECT_EQ(specs[i].shadowMap, i >= specs.size() - 4) << specs[i].name;
    // The temporary vector lives until the end of the full expression, so the pointer into it is
    // still valid when format is read.
    EXPECT_EQ(find(keRenderTargetSpecs(KE_FMT_A16B16G16R16F, {64, 64}), "LightRTT")->format,
              KE_FMT_A16B16G16R16F);
}

TEST(RenderTargets, EngineFormatCodesMapToIrrlichtFormats)
{
    // Codes 3 and 17 give the same Irrlicht format, so the mapping cannot be inverted.
    const std::pair<int, video::ECOLOR_FORMAT> cases[] = {
        {0, video::ECF_A1R5G5B5},       {1, video::ECF_R5G6B5},    {2, video::ECF_R8G8B8},
        {3, video::ECF_A8R8G8B8},       {11, video::ECF_R16F},     {12, video::ECF_G16R16F},
        {13, video::ECF_A16B16G16R16F}, {14, video::ECF_R32F},     {15, video::ECF_G32R32F},
        {16, video::ECF_A32B32G32R32F}, {17, video::ECF_A8R8G8B8},
    };
    for (const auto& [code, expected] : cases)
    {
        // Reset for each case, so a call that returned true without writing a format would show up
        // as ECF_UNKNOWN.
        video::ECOLOR_FORMAT format = video::ECF_UNKNOWN;
        EXPECT_TRUE(keIrrColorFormat(code, format)) << code;
        EXPECT_EQ(format, expected) << code;
    }
    video::ECOLOR_FORMAT format = video::ECF_UNKNOWN;
    // 4, 5, 6 and 10 lie in the gap between 3 and 11, and 18 is one past the highest code accepted
    // above.
    for (const int code : {4, 5, 6, 10, 18, -1})
        EXPECT_FALSE(keIrrColorFormat(code, format)) << code;
}

class LastFrameInfoTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(device); }
    core::matrix4 view(core::vector3df eye, core::vector3df target)
    {
        core::matrix4 m;
        m.buildCameraLookAtMatrixLH(eye, target, {0, 1, 0});
        return m;
    }
    // The view has to be on the driver before frameUpdate runs, because that call is not given the
    // matrix.
    void update(const core::matrix4& v)
    {
        device->getVideoDriver()->setTransform(video::ETS_VIEW, v);
        info->frameUpdate(true);
    }

    // Members are initialised in declaration order, so the device exists when info is built from
    // it, and it is released after info.
    KeIrrPtr<IrrlichtDevice> device = keTestDevice(video::EDT_NULL);
    KeIrrPtr<CKeLastFrameInfo> info =
        KeIrrPtr<CKeLastFrameInfo>::adopt(new CKeLastFrameInfo(device.get(), nullptr));
};

TEST_F(LastFrameInfoTest, TheFirstFrameIsACutAndTheCameraDecidesAfterwards)
{
    const core::matrix4 start = view({0, 0, 0}, {0, 0, 1});
    // Nothing is recorded before the first update, so any view counts as a cut.
    EXPECT_TRUE(info->isCameraCut(start, 1, 20));
    update(start);
    EXPECT_FALSE(info->isCameraCut(start, 1, 20));
    // The limits are 1 unit of movement and 20 degrees of turn. Here the eye moves 1.5 units while
    // the direction stays the same, so the distance alone makes the cut.
    EXPECT_TRUE(info->isCameraCut(view({1.5f, 0, 0}, {1.5f, 0, 1}), 1, 20));
    const auto turned = [&](float degrees)
    {
        const float r = degrees / 57.295776f;
        return view({0, 0, 0}, {std::sin(r), 0, std::cos(r)});
    };
    EXPECT_FALSE(info->isCameraCut(turned(15), 1, 20));
    EXPECT_TRUE(info->isCameraCut(turned(25), 1, 20));
    // start equals the recorded view, so only the forced flag can make the next answer true.
    info->forceCut();
    EXPECT_TRUE(info->isCameraCut(start, 1, 20));
    EXPECT_EQ(info->getFrameCount(), 1u);
}

TEST_F(LastFrameInfoTest, FrameRateIsTheAverageOfTheLastThirtyFrames)
{
    ITimer* timer = device->getTimer();
    timer->setTime(1000);
    update({});
    EXPECT_EQ(info->getFps(), 0.0f); // one frame has no duration yet
    for (int i = 1; i < 10; ++i)
    {
        timer->setTime(1000 + 20 * u32(i));
        update({});
    }
    // Ten frames are recorded and the first counts as 0 ms, so the average is 9 * 20 / 10 = 18 ms,
    // or about 55.6 frames a second.
    EXPECT_NEAR(info->getFps(), 1.0f / 0.018f, 0.01f);
    // These bring the total to 31 frames. The zero-length first one falls out of the window of
    // thirty, leaving an average of 20 ms.
    for (int i = 10; i < 31; ++i)
    {
        timer->setTime(1000 + 20 * u32(i));
        update({});
    }
    EXPECT_NEAR(info->getFps(), 50.0f, 0.01f);
}

class RenderingNullTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.start(video::EDT_NULL));
        device = KeIrrPtr<IrrlichtDevice>::share(engine.device());
        ASSERT_TRUE(keInitRenderers(device.get(), nullptr, nullptr, {true, true}));
        log.lines.clear(); // what the engine said while starting
    }

    // The rendering record is the engine's; the renderers go with it.
    KeTestEngine engine;
    KeIrrPtr<IrrlichtDevice> device;
    KeLogCapture log;
};

TEST_F(RenderingNullTest, WithoutOpenGlTheSimpleRendererDrawsAndAsksForNoEffect)
{
    EXPECT_FALSE(keAdvancedRendering());
    IKeRenderer* renderer = keCurrentRenderer();
    ASSERT_NE(renderer, nullptr);
    // Both outputs start with content, so clearing them can be told from leaving them alone.
    core::stringc file = "previous";
    SShaderMacroList macros = {{"A", "1"}};
    EXPECT_TRUE(renderer->getMaterialEffect(file, macros, 0));
    EXPECT_EQ(file, "");
    EXPECT_TRUE(macros.empty());
    EXPECT_TRUE(renderer->init());
}

TEST_F(RenderingNullTest, EndingTwiceWarnsOnTheSecondCallOnly)
{
    ASSERT_TRUE(keBeginRendering());
    EXPECT_TRUE(keIsRendering());
    EXPECT_TRUE(keBeginRendering()); // already open: no second scene
    // One end closes the frame although begin was called twice: the calls do not nest.
    EXPECT_TRUE(keEndRendering());
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(keEndRendering());
    EXPECT_TRUE(log.contains("endRendering called while not in Rendering"));
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(RenderingNullTest, AVisibleFrameIsRecordedInTheLastFrameInformation)
{
    IKeLastFrameInfo* info = keRendererManager()->getLastFrameInfo();
    bool sawOpenFrame = false;
    keRenderFrame([&] { sawOpenFrame = keIsRendering(); });
    EXPECT_TRUE(sawOpenFrame);
    EXPECT_FALSE(keIsRendering());
    EXPECT_EQ(info->getFrameCount(), 1u);
    // A dummy frame leaves the count at 1, since it is not a visible frame.
    keRenderDummy();
    EXPECT_EQ(info->getFrameCount(), 1u);
}

TEST(RendererManagerNull, WithoutTargetsTheAdvancedContextFailsAndSaysSo)
{
    KeLogCapture log;
    KeIrrPtr<IrrlichtDevice> device = keTestDevice(video::EDT_NULL);
    auto engine = KeIrrPtr<CKeManager>::adopt(new CKeManager(device.get()));
    auto manager = KeIrrPtr<CKeRendererManager>::adopt(
        new CKeRendererManager(device.get(), engine.get(), nullptr));
    // No render targets have been created for this manager, so the lookup of their textures has
    // nothing to find.
    EXPECT_FALSE(manager->createContextAdv({}));
    EXPECT_TRUE(log.contains("CKeRendererCtxAdv failed to find textures"));
    EXPECT_FALSE(manager->createRendererLpp(nullptr, {}));
    EXPECT_TRUE(log.contains("CKeRendererLpp failed to find render targets"));
    // The null driver makes no render targets: the failure is reported, not hidden.
    EXPECT_FALSE(manager->createRenderTargets(KE_FMT_DEFAULT, core::dimension2du(64, 64)));
    EXPECT_TRUE(log.contains("CKeRenderTargets failed to create render targets"));
}
} // namespace
