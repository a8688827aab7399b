// The post effects of the advanced context on GL (Xvfb + Mesa), on render
// targets the tests fill themselves: the aligned quad's exact copies, glow,
// light streaks, depth of field, gamma and the scene's camera shaders at
// their stages.
#include "effects/CKeEffectManager.h"
#include "render/CKeRenderServices.h"
#include "render/CKeRendererCtxAdv.h"
#include "render/CKeRendererManager.h"
#include "tests/render/gl/KeGLTestSupport.h"

#include <cmath>
#include <functional>
#include <random>
#include <string>

namespace
{

using irr::video::ITexture;
using irr::video::SColor;
using irr::video::SColorf;

// Resolver handed to shaderFiles(). It sends whatever name it gets to the shader folder, so it
// suits contexts without SMAA; the SMAA test brings its own resolver that also places images.
std::string engineShader(const char* name)
{
    return std::string(KEST_SOURCE_DIR) + "/data/shaders/" + name;
}

// RGBA floats of a target, rows top first.
struct KeFloatImage
{
    // Four floats per texel with no padding between rows, so the length is 4 * size.Width *
    // size.Height.
    std::vector<float> rgba;
    irr::core::dimension2du size;

    // The pointer leads into rgba and is not bounds checked. In an image 128 wide, texel (1, 2)
    // starts at float (2 * 128 + 1) * 4 = 1028.
    const float* at(irr::u32 x, irr::u32 y) const { return &rgba[(y * size.Width + x) * 4]; }
    float red(irr::u32 x, irr::u32 y) const { return at(x, y)[0]; }
};

// Gives a test an initialised advanced context without SMAA, inside an open scene. Tests write
// exact values with fill(), run one effect and look at the outcome with read().
class PostEffects : public KeGLTest
{
protected:
    void SetUp() override
    {
        KeGLTest::SetUp();
        // A fatal failure in the base SetUp() only leaves that function, so without this check the
        // lines below would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        services = manager->getRenderServices();
        ASSERT_NE(services, nullptr);
        renderers = KeIrrPtr<CKeRendererManager>::adopt(
            new CKeRendererManager(device.get(), manager.get(), nullptr));
        ASSERT_TRUE(renderers->createRenderTargets(13, irr::core::dimension2du(kSize, kSize)));
        context = renderers->createContextAdv(CKeRendererCtxAdv::shaderFiles(false, engineShader));
        // A borrowed pointer to the object that context owns, needed for the getters of the
        // concrete class. It must not be used once context is reset.
        adv = dynamic_cast<CKeRendererCtxAdv*>(context.get());
        ASSERT_NE(adv, nullptr);
        // The scene stays open for the whole test body, so tests draw and read back without their
        // own beginScene(); TearDown() closes it.
        driver->beginScene(true, true, SColor(0));
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown() even when SetUp() failed, so the driver may not exist here.
        if (driver)
            driver->endScene();
        // Released in the reverse order of creation: the context, then the manager that made it,
        // then the device side in the base class.
        context.reset();
        renderers.reset();
        KeGLTest::TearDown();
    }

    ITexture* target(const char* name) { return ext->findTexture(name); }

    // Fills a target with exact float values through an engine texture.
    void fill(ITexture* into, const std::function<SColorf(irr::u32, irr::u32)>& texel)
    {
        // An ASSERT in this helper returns from the helper only. The failure is recorded, but the
        // calling test carries on.
        ASSERT_NE(into, nullptr);
        const irr::core::dimension2du size = into->getSize();
        // The counter keeps the name unique, so a fill cannot pick up the texture of an earlier
        // one.
        const std::string name = "fill" + std::to_string(fills++);
        // A 32-bit float format carries values outside 0 to 1 unchanged, which the tests need for
        // markers of -1 and a dot of brightness 8.
        ITexture* source = ext->addTexture(name.c_str(), EKeTextureKind::Texture2D, size, 1,
                                           irr::video::ECF_A32B32G32R32F, 1);
        ASSERT_NE(source, nullptr);
        SKeLockedRect rect;
        SKeTextureLock* lock = ext->lockTexture2D(source, EKeLockMode::ReadWrite, 0, rect);
        ASSERT_NE(lock, nullptr);
        for (irr::u32 y = 0; y < rect.height; ++y)
            for (irr::u32 x = 0; x < rect.width; ++x)
            {
                const SColorf c = texel(x, y);
                // The pitch counts bytes and may exceed the width of a row, so the row is stepped
                // on a byte pointer and only then is x * 4 added in floats.
                float* out =
                    reinterpret_cast<float*>(static_cast<uint8_t*>(rect.bits) + y * rect.pitch) +
                    x * 4;
                out[0] = c.r;
                out[1] = c.g;
                out[2] = c.b;
                out[3] = c.a;
            }
        // The lock has to end before copyTexture() draws from the texture.
        ext->unlockTexture(lock);
        // The source was made in the size of the target, so the copy maps one texel to one texel.
        // Values are still rounded to the format of the target, and the target stays bound
        // afterwards.
        ASSERT_TRUE(ext->setRenderTarget(into, true, false, SColor(0)));
        ASSERT_TRUE(services->copyTexture(source));
        ext->removeTexture(source);
    }

    void fillConstant(ITexture* into, SColorf colour)
    {
        fill(into, [&](irr::u32, irr::u32) { return colour; });
    }

    // Binds the target without clearing it, as a clear would wipe what is to be read. The checks
    // are EXPECTs because an ASSERT cannot be used in a function that returns a value.
    KeFloatImage read(ITexture* from)
    {
        KeFloatImage out;
        EXPECT_TRUE(ext->setRenderTarget(from, false, false, SColor(0)));
        EXPECT_TRUE(ext->readTargetFloats(0, out.rgba, out.size));
        return out;
    }

    // Sets one float by its semantic name in the parameters of the context. The value stays for
    // later draws of the same test, but the next test gets a new context.
    void setGlobal(const char* name, float value)
    {
        ASSERT_TRUE(adv->getGlobalParameters()->setSemanticValue(name, &value, sizeof value));
    }

    CKeRenderServices* services = nullptr;
    KeIrrPtr<CKeRendererManager> renderers;
    KeIrrPtr<IKeRendererCtx> context;
    CKeRendererCtxAdv* adv = nullptr;
    // Number of fills so far, used only to name their textures.
    int fills = 0;
};

// Half-precision targets hold about three decimal digits.
constexpr float kHalfTolerance = 2e-3f;

TEST_F(PostEffects, TheContextInitialisesOnce)
{
    EXPECT_TRUE(adv->isInitialised());
    EXPECT_EQ(adv->getShadowPool().size(), 4u);
    EXPECT_NE(adv->getScreenLevel(EKeScreenLevel::SixtyFourth, 1), nullptr);
    KeLogCapture log;
    // SetUp() already received an initialised context, so a second init() must be refused, and the
    // refusal must leave the context initialised.
    EXPECT_FALSE(adv->init(CKeRendererCtxAdv::shaderFiles(false, engineShader)));
    EXPECT_TRUE(adv->isInitialised());
}

TEST_F(PostEffects, TheSmaaSwitchBringsSmaaAndTheTemporalPass)
{
    EXPECT_EQ(adv->getSMAA(), nullptr);
    EXPECT_EQ(adv->getAntialias(), nullptr);
    const auto resolve = [](const char* name)
    {
        const std::string file = name;
        // The length test comes first because size() - 4 would wrap round for a shorter name and
        // make substr() throw. "a.png" has five characters, so its last four are compared and it
        // goes to the textures folder.
        const bool image = file.size() > 4 && file.substr(file.size() - 4) == ".png";
        return std::string(KEST_SOURCE_DIR) + (image ? "/data/textures/" : "/data/shaders/") + file;
    };
    const auto smaaContext =
        renderers->createContextAdv(CKeRendererCtxAdv::shaderFiles(true, resolve));
    auto* withSmaa = dynamic_cast<CKeRendererCtxAdv*>(smaaContext.get());
    ASSERT_NE(withSmaa, nullptr);
    ASSERT_NE(withSmaa->getSMAA(), nullptr);
    ASSERT_NE(withSmaa->getAntialias(), nullptr);
    EXPECT_TRUE(withSmaa->getSMAA()->isReady());
    // The temporal pass follows the record the frame updates, and calls this SMAA.
    EXPECT_EQ(&withSmaa->getAntialias()->settings(), &withSmaa->getAntialiasSettings());
    EXPECT_EQ(withSmaa->getAntialias()->getSMAA(), withSmaa->getSMAA());
}

TEST_F(PostEffects, TheAlignedQuadCopiesTexelForTexelWithBilinearFiltering)
{
    // Random texels: any offset between texel and pixel centres would mix
    // neighbours under the compose effect's bilinear filter.
    ITexture* source = target("BackRTT[0]");
    ITexture* copy = target("BackRTT[1]");
    // The fixed seed gives the same picture in each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> level(0, 1000);
    std::vector<float> values(kSize * kSize);
    // Multiples of 1/1024 below 1 fit the 11 significant bits of a half float exactly. That is
    // what allows the comparison with != further down instead of a tolerance.
    for (float& v : values)
        v = static_cast<float>(level(random)) / 1024.f;
    fill(source, [&](irr::u32 x, irr::u32 y)
         { return SColorf(values[y * kSize + x], 1.f - values[y * kSize + x], 0.5f, 1.f); });
    ASSERT_TRUE(ext->setRenderTarget(copy, true, false, SColor(0)));
    ASSERT_TRUE(adv->getCompose()->compose(driver, copy, source, 1.f));

    const KeFloatImage got = read(copy);
    ASSERT_EQ(got.size, irr::core::dimension2du(kSize, kSize));
    // Mismatches are counted rather than checked one by one, so a shift of the whole image gives
    // one failure and not up to 128 * 128 messages.
    int wrong = 0;
    for (irr::u32 y = 0; y < kSize; ++y)
        for (irr::u32 x = 0; x < kSize; ++x)
            wrong += got.red(x, y) != values[y * kSize + x];
    EXPECT_EQ(wrong, 0);
}

// The furthest distance from (cx, cy) along the row where red exceeds
// `floor`.
int reachAlongRow(const KeFloatImage& image, int cx, int cy, float floor)
{
    // Stays 0 when no pixel exceeds the floor. With cx = 64 and columns 10 to 110 lit, the
    // distances 54 and 46 give 54.
    int reach = 0;
    for (int x = 0; x < static_cast<int>(image.size.Width); ++x)
        if (image.red(x, cy) > floor)
            reach = std::max(reach, std::abs(x - cx));
    return reach;
}

TEST_F(PostEffects, GlowSpreadsABrightSquareFurtherAsItsSizeGrows)
{
    // A bright square in the middle of the half-size source, on texel
    // boundaries of every pyramid level, so the glow is symmetric about the
    // middle of the image (between pixels 63 and 64).
    ITexture* half = target("HalfScreen[0]");
    ITexture* destination = target("BackRTT[0]");
    // Texels 24 to 39 of the half-size image cover pixels 48 to 79 of the full-size one, whose
    // middle lies between 63 and 64.
    const auto square = [](irr::u32 x, irr::u32 y)
    {
        const bool inside = x >= 24 && x < 40 && y >= 24 && y < 40;
        return inside ? SColorf(1, 1, 1, 1) : SColorf(0, 0, 0, 1);
    };
    // Entry 0 belongs to pyramid level 2, hence the index level - 2 below. The three names cover
    // levels 2 to 4, so a larger KE_GLOW_LEVELS needs more entries.
    const char* deeper[] = {"EighthScreen[1]", "SixTeenthScreen[1]", "ThirtyTwothScreen[1]"};
    // Carries the reach of the previous size over to the next round, so the sizes in the loop must
    // stay in ascending order.
    int lastReach = 0;
    for (float size : {4.f, 16.f, 40.f})
    {
        SCOPED_TRACE(size);
        fill(half, square);
        // Black again in each round, so that light left by the previous size cannot count towards
        // the reach.
        fillConstant(destination, SColorf(0, 0, 0, 1));
        // Levels the size does not need must stay as they were.
        for (const char* name : deeper)
            fillConstant(target(name), SColorf(-1, -1, -1, -1));
        ASSERT_TRUE(adv->getGlow()->renderGlow(driver, destination, half, size, 1.f, false));

        const KeFloatImage glow = read(destination);
        const int reach = reachAlongRow(glow, 64, 64, 1e-3f);
        EXPECT_GT(reach, lastReach);
        lastReach = reach;
        // Pixels 63 - k and 64 + k lie equally far from the middle. The tolerance is one per cent
        // of the value, plus a small constant for places where the glow is almost black.
        for (int k : {0, 10, 20, 30})
            EXPECT_NEAR(glow.red(63 - k, 64), glow.red(64 + k, 64),
                        0.01f * glow.red(64 + k, 64) + 1e-4f)
                << k;
        EXPECT_GT(glow.red(64, 64), glow.red(64 + 20, 64));

        // Both sides are truth values, so the check works both ways: with three levels used,
        // "EighthScreen[1]" must have lost its -1 while the other two still hold it.
        const int used = keGlowPlan(size).levelsUsed();
        for (int level = 2; level < KE_GLOW_LEVELS; ++level)
            EXPECT_EQ(read(target(deeper[level - 2])).red(0, 0) == -1.f, level >= used)
                << deeper[level - 2];
    }
    EXPECT_GT(lastReach, 56); // the widest glow reaches the image's edges
}

TEST_F(PostEffects, AGlowFromTheTargetItIsBuiltInGlowsFromACopy)
{
    // "HalfScreen[1]" is where the glow is built: as the source it is read
    // from a copy, so the glow matches the one from another target.
    ITexture* destination = target("BackRTT[0]");
    const auto dot = [](irr::u32 x, irr::u32 y)
    { return x == 20 && y == 40 ? SColorf(8, 8, 8, 1) : SColorf(0, 0, 0, 1); };
    fill(target("HalfScreen[0]"), dot);
    fillConstant(destination, SColorf(0, 0, 0, 1));
    ASSERT_TRUE(
        adv->getGlow()->renderGlow(driver, destination, target("HalfScreen[0]"), 16.f, 1.f, false));
    const KeFloatImage expected = read(destination);

    KeLogCapture log;
    // Filled only now, since the first glow was built in this target and would have overwritten
    // the dot.
    fill(target("HalfScreen[1]"), dot);
    fillConstant(destination, SColorf(0, 0, 0, 1));
    ASSERT_TRUE(
        adv->getGlow()->renderGlow(driver, destination, target("HalfScreen[1]"), 16.f, 1.f, false));
    EXPECT_TRUE(log.contains("CKePostGlow error: Half Source cannot be set to Texture Half [1]"));
    const KeFloatImage got = read(destination);
    // Without this check two black images would pass the comparison below.
    EXPECT_GT(expected.red(41, 81), 0.01f); // the glow reaches past the dot itself
    // Exact equality over all channels: the same passes over the same texels must give the same
    // floats.
    EXPECT_EQ(got.rgba, expected.rgba);
}

TEST_F(PostEffects, AStreakRunsAlongItsAngleInBothDirections)
{
    // A 2 x 2 block at (32..33, 32..33) of the half-size image: the quarter-
    // size streak work is centred on it, so pixel 33 + k mirrors 32 - k.
    struct SCase
    {
        float angle;
        int along[2][2];  // twelve pixels along the streak, either way
        int across[2][2]; // as far across it
    };
    // The points come from 33 + 12 = 45 and 32 - 12 = 20, which is six texels of the quarter-size
    // work. Rows count from the top, so 45 degrees runs from upper left to lower right. Turning
    // from 0 to 90 swaps the two pairs.
    const SCase cases[] = {
        {0, {{45, 32}, {20, 32}}, {{32, 45}, {32, 20}}},
        {90, {{32, 45}, {32, 20}}, {{45, 32}, {20, 32}}},
        {45, {{45, 45}, {20, 20}}, {{45, 20}, {20, 45}}},
    };
    ITexture* half = target("HalfScreen[0]");
    ITexture* destination = target("HalfScreen[1]");
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.angle);
        // A reference to the record in the context, not a copy: assigning a fresh record drops the
        // previous case, and the fields set after it are what renderStreak() works with.
        SKeStreakSettings& streak = adv->getStreakSettings();
        streak = SKeStreakSettings();
        streak.angle = test.angle;
        streak.colorize = {1, 1, 1};
        streak.intensity = 10; // composed at full strength
        // Falls to 0.7 per texel: the image's edges, 15 and 16 texels away
        // from the block, add nothing either side.
        streak.attenuation = 3;
        fill(half,
             [](irr::u32 x, irr::u32 y)
             {
                 const bool block = (x == 32 || x == 33) && (y == 32 || y == 33);
                 return block ? SColorf(1, 1, 1, 1) : SColorf(0, 0, 0, 1);
             });
        fillConstant(destination, SColorf(0, 0, 0, 1));
        ASSERT_TRUE(adv->getStreak()->renderStreak(
            driver, destination, half, target("QuarterScreen[0]"), target("QuarterScreen[1]")));
        const KeFloatImage image = read(destination);
        const auto at = [&](const int(&p)[2]) { return image.red(p[0], p[1]); };
        // Checked first, because the mirror test below allows two per cent of this value and would
        // mean little if it were near zero.
        EXPECT_GT(at(test.along[0]), 0.01f);
        EXPECT_NEAR(at(test.along[0]), at(test.along[1]), 0.02f * at(test.along[0]));
        EXPECT_LT(at(test.across[0]), 1e-3f);
        EXPECT_LT(at(test.across[1]), 1e-3f);
    }
}

// Contrast of one-texel vertical stripes over columns [x0, x1) of the middle rows.
float stripeContrast(const KeFloatImage& image, int x0, int x1)
{
    // The largest step between neighbours over rows 40, 48 and so on to 80: 1 for untouched
    // stripes, 0 for an even grey. As a maximum, a low result holds for all sampled pairs, a high
    // one for at least one pair.
    float most = 0;
    for (int y = 40; y < 88; y += 8)
        for (int x = x0; x + 1 < x1; ++x)
            most = std::max(most, std::abs(image.red(x, y) - image.red(x + 1, y)));
    return most;
}

TEST_F(PostEffects, DepthOfFieldBlursOnlyOutsideTheFocus)
{
    // Columns 0-41 at the focus, 42-83 far behind it, 84-127 near the camera;
    // one-texel stripes everywhere.
    struct SCase
    {
        const char* name;
        bool artist;
        bool inPlace;
    };
    ITexture* source = target("BackRTT[0]");
    ITexture* separate = target("BackRTT[1]");
    ITexture* work = target("BackRTT[2]");
    ITexture* depth = target("DepthRTT");
    const auto stripes = [](irr::u32 x, irr::u32)
    { return x % 2 ? SColorf(1, 1, 1, 1) : SColorf(0, 0, 0, 1); };
    const auto depthOf = [](irr::u32 x, irr::u32)
    {
        // Measured against the range set below, 0.5 is the focused value, 1 lies beyond the
        // maximum of 0.75 and 0.2 lies under the minimum of 0.25.
        const float z = x < 42 ? 0.5f : x < 84 ? 1.f : 0.2f;
        return SColorf(z, z, z, z);
    };
    setGlobal("DofFocalRangeMin", 0.25f);
    setGlobal("DofFocalRangeFocused", 0.5f);
    setGlobal("DofFocalRangeMax", 0.75f);
    setGlobal("FocalDistance", 0.5f);
    setGlobal("FStop", 2.f);
    for (const SCase& test : {SCase{"artist", true, false}, SCase{"lens", false, false},
                              SCase{"artist in place", true, true}})
    {
        SCOPED_TRACE(test.name);
        // Source and depth are filled afresh for each case, as the in-place case writes its result
        // over the source.
        fill(source, stripes);
        fill(depth, depthOf);
        ITexture* destination = test.inPlace ? source : separate;
        ASSERT_TRUE(test.artist
                        ? adv->getDof()->renderArtist(driver, destination, source, depth, work, 1.f)
                        : adv->getDof()->renderPhysical(driver, destination, source, depth, work));
        const KeFloatImage image = read(destination);
        // The sampled columns keep at least four pixels from the zone borders at 42 and 84, where
        // a blur may mix texels of both sides.
        EXPECT_NEAR(stripeContrast(image, 4, 38), 1.f, kHalfTolerance);
        EXPECT_LT(stripeContrast(image, 50, 78), 0.3f);
        if (test.artist)
        {
            EXPECT_LT(stripeContrast(image, 92, 124), 0.3f);
        }
        // In place the source is the result itself, so there is no untouched image to compare.
        if (!test.inPlace)
        {
            // The caller's source is untouched.
            const KeFloatImage kept = read(source);
            EXPECT_NEAR(stripeContrast(kept, 50, 78), 1.f, kHalfTolerance);
        }
    }
}

TEST_F(PostEffects, GammaMapsARampToItsPower)
{
    ITexture* source = target("BackRTT[0]");
    ITexture* destination = target("BackRTT[1]");
    fill(source,
         [](irr::u32 x, irr::u32)
         {
             // Runs from exactly 0 at column 0 to exactly 1 at column 127, so the colour channels
             // hold a ramp, its square and its reverse.
             const float v = static_cast<float>(x) / (kSize - 1);
             return SColorf(v, v * v, 1.f - v, 0.75f);
         });
    ASSERT_TRUE(adv->getGamma()->render(driver, destination, source));
    const KeFloatImage image = read(destination);
    for (irr::u32 x = 0; x < kSize; x += 9)
    {
        const float v = static_cast<float>(x) / (kSize - 1);
        const float* got = image.at(x, 64);
        // At column 63, v is 63 / 127 = 0.496 and red should come out near 0.727. Alpha must not
        // be raised to the power; 0.75 is exact in a half float, so it is compared without the
        // wider tolerance.
        EXPECT_NEAR(got[0], std::pow(v, 1 / 2.2f), kHalfTolerance) << x;
        EXPECT_NEAR(got[1], std::pow(v * v, 1 / 2.2f), kHalfTolerance) << x;
        EXPECT_NEAR(got[2], std::pow(1.f - v, 1 / 2.2f), kHalfTolerance) << x;
        EXPECT_FLOAT_EQ(got[3], 0.75f);
    }
}

// Adds a maker of small stage effects to the fixture. A test builds some, hands them to
// setPostEffects() in scene order and runs the chain with apply().
class PostChain : public PostEffects
{
protected:
    KeIrrPtr<CKeEffect> stageEffect(std::vector<std::string> macros)
    {
        std::vector<SKeShaderDefine> defines;
        // The entries are made from c_str() of the strings in macros. That parameter is a copy
        // owned by this call, so the pointers hold until createEffect() has returned; do not
        // change macros after this loop.
        for (const std::string& macro : macros)
            defines.push_back({macro.c_str(), "1"});
        // An empty entry ends the list, since createEffect() receives a bare pointer and no count.
        defines.push_back({});
        return manager->getEffectManager()->createEffect(keShaderPath("PostStage.hlsl"),
                                                         defines.data());
    }
};

TEST_F(PostChain, CameraShadersRunAtTheirStagesInSceneOrder)
{
    // Halving and adding a quarter do not commute: 0.4 becomes 0.325
    // halved first and 0.45 added first.
    const auto halfSolid = stageEffect({"USE_HALF", "TAG_SOLID"});
    const auto add = stageEffect({"USE_ADD"});
    const auto addTrans = stageEffect({"USE_ADD", "TAG_TRANS"});
    const auto half = stageEffect({"USE_HALF"});
    ASSERT_TRUE(halfSolid && add && addTrans && half);
    // The list takes raw pointers, while the smart pointers above keep the effects alive during
    // the test. The order matters: add stands before half.
    adv->setPostEffects({halfSolid.get(), add.get(), addTrans.get(), half.get()});
    EXPECT_EQ(adv->getPostChain()->getEffects().size(), 4u);

    // From 0.4, "solidpost" runs only the tagged halving (0.2) and "transpost" only the tagged
    // adding (0.65). Without a tag the two untagged ones run in list order: (0.4 + 0.25) / 2 =
    // 0.325, where the other order would give 0.45. The last two tags match no effect, so 0.4
    // stays.
    struct SCase
    {
        const char* tag;
        float expected;
    };
    ITexture* source = target("BackRTT[0]");
    ITexture* destination = target("BackRTT[1]");
    ITexture* alternate = target("BackRTT[2]");
    for (const SCase& test :
         {SCase{"solidpost", 0.2f}, SCase{"transpost", 0.65f}, SCase{nullptr, 0.325f},
          SCase{"prepost", 0.4f}, SCase{"lightpost", 0.4f}})
    {
        SCOPED_TRACE(test.tag ? test.tag : "untagged");
        fillConstant(source, SColorf(0.4f, 0.4f, 0.4f, 1));
        // The returned texture is read rather than a fixed one, because the place of the result
        // depends on how many shaders ran.
        ITexture* result = adv->getPostChain()->apply(driver, services, destination, source,
                                                      alternate, test.tag, false, false);
        ASSERT_NE(result, nullptr);
        EXPECT_NEAR(read(result).red(17, 33), test.expected, kHalfTolerance);
    }
}

TEST_F(PostChain, TheResultReachesTheDestinationWhenAsked)
{
    const auto add = stageEffect({"USE_ADD"});
    const auto half = stageEffect({"USE_HALF"});
    ASSERT_TRUE(add && half);
    adv->setPostEffects({add.get(), half.get()});
    ITexture* source = target("BackRTT[0]");
    ITexture* destination = target("BackRTT[1]");
    ITexture* alternate = target("BackRTT[2]");
    struct SCase
    {
        const char* name;
        // What apply() gets as its destination: the source itself in the first case, a separate
        // texture in the second.
        ITexture* destination;
        bool forceCopy;
    };
    // Two shaders end back in the first target of the flip-flop.
    for (const SCase& test :
         {SCase{"in place", source, false}, SCase{"forced copy", destination, true}})
    {
        SCOPED_TRACE(test.name);
        fillConstant(source, SColorf(0.4f, 0.4f, 0.4f, 1));
        // Both other targets start black, so the second case cannot pass on a value left there by
        // the first.
        fillConstant(alternate, SColorf(0, 0, 0, 1));
        fillConstant(destination, SColorf(0, 0, 0, 1));
        EXPECT_EQ(adv->getPostChain()->apply(driver, services, test.destination, source, alternate,
                                             nullptr, test.forceCopy, false),
                  test.destination);
        EXPECT_NEAR(read(test.destination).red(5, 5), 0.325f, kHalfTolerance);
    }
}

TEST_F(PostChain, ANamedRenderTargetKeepsTheFlipFlopAndAMissingOneFallsBack)
{
    ITexture* source = target("BackRTT[0]");
    ITexture* destination = target("BackRTT[1]");
    ITexture* alternate = target("BackRTT[2]");
    ITexture* named = target("BackRTT[3]");

    // Drawn into "BackRTT[3]": the input stays the source for the next one.
    const auto intoNamed = stageEffect({"USE_ADD", "USE_NAMED_TARGET"});
    const auto missing = stageEffect({"USE_HALF", "USE_MISSING_TARGET"});
    ASSERT_TRUE(intoNamed && missing);
    fillConstant(source, SColorf(0.4f, 0.4f, 0.4f, 1));
    fillConstant(named, SColorf(0, 0, 0, 1));
    adv->setPostEffects({intoNamed.get(), missing.get()});
    ITexture* result = adv->getPostChain()->apply(driver, services, destination, source, alternate,
                                                  nullptr, false, false);
    EXPECT_EQ(result, destination);
    // The first effect puts 0.4 + 0.25 = 0.65 into its named target and leaves the input of the
    // chain at 0.4. The second finds no target of its name and halves that input into the
    // destination, giving 0.2; had it read the first result, 0.325 would stand there.
    EXPECT_NEAR(read(named).red(9, 9), 0.65f, kHalfTolerance);
    EXPECT_NEAR(read(destination).red(9, 9), 0.2f, kHalfTolerance);
}

TEST_F(PostChain, AGlowShaderRunsOnlyWhenGlowIsAvailable)
{
    const auto glow = stageEffect({"USE_GLOW"});
    ASSERT_TRUE(glow);
    adv->setPostEffects({glow.get()});
    ITexture* source = target("BackRTT[0]");
    ITexture* destination = target("BackRTT[1]");
    // Stands in for a finished glow. With glow available the shader adds it, 0.4 + 0.1 = 0.5;
    // otherwise the shader is skipped and the source comes back with its 0.4.
    fillConstant(target("HalfScreen[1]"), SColorf(0.1f, 0.1f, 0.1f, 1));
    for (bool available : {false, true})
    {
        SCOPED_TRACE(available);
        fillConstant(source, SColorf(0.4f, 0.4f, 0.4f, 1));
        // No alternate is needed here, as a single shader can draw from the source straight into a
        // different destination.
        ITexture* result = adv->getPostChain()->apply(driver, services, destination, source,
                                                      nullptr, nullptr, false, available);
        EXPECT_EQ(result, available ? destination : source);
        EXPECT_NEAR(read(result).red(70, 3), available ? 0.5f : 0.4f, kHalfTolerance);
    }
}

TEST_F(PostChain, WithoutAFlipFlopPartnerTheSourceComesBack)
{
    KeLogCapture log;
    const auto half = stageEffect({"USE_HALF"});
    ASSERT_TRUE(half);
    adv->setPostEffects({half.get()});
    ITexture* source = target("BackRTT[0]");
    // Destination and source are the same texture and the alternate is null, so the shader has
    // nowhere to draw other than the texture it reads.
    EXPECT_EQ(adv->getPostChain()->apply(driver, services, source, source, nullptr, nullptr, false,
                                         false),
              source);
    EXPECT_TRUE(log.contains("CKePostChain: cannot set second flipflop texture"));
    // An empty list takes the effects out of the chain again.
    adv->setPostEffects({});
    EXPECT_TRUE(adv->getPostChain()->getEffects().empty());
}

} // namespace
