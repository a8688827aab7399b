// The render services on GL (Xvfb + Mesa): exact copies of float targets,
// cube maps rendered face by face and unrolled into lat-long maps, and
// pre-filtered reflection maps whose levels blur more and more.
#include "render/CKeRenderServices.h"
#include "render/CKeResourceManager.h"
#include "render/CKeTextureManager.h"
#include "tests/render/gl/KeGLTestSupport.h"

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace
{

using irr::video::ITexture;
using irr::video::SColor;

// Indexed by face number, in the order +X, -X, +Y, -Y, +Z, -Z. Each channel is either 0 or 255 and
// no two colours are equal, so a mix with a neighbouring face shows as a clear difference.
const SColor kFaceColors[6] = {SColor(255, 255, 0, 0),   SColor(255, 0, 255, 0),
                               SColor(255, 0, 0, 255),   SColor(255, 255, 255, 0),
                               SColor(255, 0, 255, 255), SColor(255, 255, 0, 255)};

// Points into the source tree, so the tests load the engine's own shader files.
std::string engineShader(const char* name)
{
    return std::string(KEST_SOURCE_DIR) + "/data/shaders/" + name;
}

// Half-precision bits to float, for every finite half.
float halfToFloat(uint16_t h)
{
    // Bits 10 to 14 hold the exponent with a bias of 15, bits 0 to 9 the mantissa. Exponent 0
    // means a subnormal, the mantissa times 2^-24. Otherwise 1024 adds the hidden bit, and 25 is
    // the bias plus the ten mantissa bits. For example, 0x3C00 has exponent 15 and mantissa 0,
    // which gives 1024 * 2^-10 = 1. Exponent 31, infinity or NaN, must not be passed in.
    const int exponent = (h >> 10) & 0x1f;
    const float mantissa = static_cast<float>(h & 0x3ff);
    const float magnitude =
        exponent == 0 ? std::ldexp(mantissa, -24) : std::ldexp(1024.f + mantissa, exponent - 25);
    return (h & 0x8000) ? -magnitude : magnitude;
}

class RenderServices : public KeGLTest
{
protected:
    void SetUp() override
    {
        KeGLTest::SetUp();
        // A fatal assertion only leaves the function it stands in, so a failed base setup has to
        // be noticed here before manager is used.
        if (HasFatalFailure())
            return;
        services = manager->getRenderServices();
        resources = manager->getResourceManager();
        // The cast gives null if the manager is of another class, which the assertion below turns
        // into a failed setup.
        textures = dynamic_cast<CKeTextureManager*>(manager->getTextureManager());
        ASSERT_TRUE(services && resources && textures);
        // The process id and the test name keep runs that happen at the same time out of each
        // other's files.
        dir = std::filesystem::temp_directory_path() /
              ("kest-services-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }

    // GoogleTest calls this even after a failed SetUp; removing a directory that was never created
    // is not an error.
    void TearDown() override
    {
        KeGLTest::TearDown();
        std::filesystem::remove_all(dir);
    }

    // A cube of one colour per face, from six face files.
    ITexture* colouredCube(irr::u32 side)
    {
        for (int face = 0; face < 6; ++face)
        {
            // The caller owns the image that createImage returns, so the pointer adopts that
            // reference instead of adding one.
            auto image = KeIrrPtr<irr::video::IImage>::adopt(
                driver->createImage(irr::video::ECF_A8R8G8B8, {side, side}));
            image->fill(kFaceColors[face]);
            // The last digit is the face number, giving room00.png to room05.png. The loader below
            // is handed only the first name and has to find the other five by that pattern.
            const std::string path = (dir / ("room0" + std::to_string(face) + ".png")).string();
            EXPECT_TRUE(driver->writeImageToFile(image.get(), path.c_str()));
        }
        return textures->loadTextureCube((dir / "room00.png").string().c_str(), false);
    }

    // Opens a scene of its own, so call it after endScene and not within another scene. Neither
    // the scene nor the target is cleared on the way, since that would wipe the pixels to be read.
    KeFrame readTarget(ITexture* target)
    {
        KeFrame out;
        driver->beginScene(false, false);
        services->setRenderTargets(&target, 1, false, false, SColor(0));
        EXPECT_TRUE(ext->readPixels(out.pixels, out.size));
        services->setRenderTargets(nullptr, 0, false, false, SColor(0));
        driver->endScene();
        return out;
    }

    // Returns four floats per texel, row after row. The 8-bit pixels of readTarget would hide the
    // small differences that an exact comparison has to find. Unlike readTarget, it opens no
    // scene.
    std::vector<float> readFloats(ITexture* target)
    {
        std::vector<float> out;
        irr::core::dimension2du size;
        services->setRenderTargets(&target, 1, false, false, SColor(0));
        EXPECT_TRUE(ext->readTargetFloats(0, out, size));
        services->setRenderTargets(nullptr, 0, false, false, SColor(0));
        return out;
    }

    // How far, on average, the texels of one cube face level are from that
    // face's own colour (0: untouched by its neighbours).
    double spreadOfFace(ITexture* cube, int level, int face)
    {
        SKeLockedRect rect;
        SKeTextureLock* lock = ext->lockTextureCube(cube, EKeLockMode::ReadOnly, level, face, rect);
        EXPECT_NE(lock, nullptr);
        // EXPECT_NE records the failure but does not return, so null must be caught before rect is
        // used. A real spread is never negative, so -1 cannot be mistaken for one.
        if (!lock)
            return -1;
        double sum = 0;
        const SColor want = kFaceColors[face];
        for (irr::u32 y = 0; y < rect.height; ++y)
            for (irr::u32 x = 0; x < rect.width; ++x)
            {
                SColor c;
                // Rows lie pitch bytes apart, which may be more than width * 4. Each texel is
                // copied as it is stored, so the level must hold 32-bit colours in the layout of
                // SColor.
                std::memcpy(&c.color,
                            static_cast<const uint8_t*>(rect.bits) + y * rect.pitch + x * 4, 4);
                // Adds up the differences of the three colour channels and ignores alpha. A texel
                // of (245, 10, 0) on the red face adds 10 + 10 + 0 = 20.
                sum += std::abs(int(c.getRed()) - int(want.getRed())) +
                       std::abs(int(c.getGreen()) - int(want.getGreen())) +
                       std::abs(int(c.getBlue()) - int(want.getBlue()));
            }
        ext->unlockTexture(lock);
        // The mean per texel, from 0 for the pure face colour to 765 for its complement.
        return sum / (rect.width * rect.height);
    }

    // Loads the effects behind the lat-long copy and the reflection map filters, so tests that use
    // either call this first. If the first fails, the second is not tried.
    bool initEffects()
    {
        return resources->initEffectCubeMapToLatLong(
                   engineShader("cubemaptolatlong.hlsl").c_str()) &&
               resources->initEffectReflectionMapFilter(
                   engineShader("ReflectionMapFilter.hlsl").c_str());
    }

    // Borrowed from the base fixture's manager; nothing here releases them.
    CKeRenderServices* services = nullptr;
    CKeResourceManager* resources = nullptr;
    CKeTextureManager* textures = nullptr;
    std::filesystem::path dir;
};

TEST_F(RenderServices, CopyTextureReproducesAFloatTargetBitForBit)
{
    const irr::core::dimension2du size(1280, 720);
    ITexture* source = ext->addTexture("random", EKeTextureKind::Texture2D, size, 1,
                                       irr::video::ECF_A16B16G16R16F, 1);
    ASSERT_NE(source, nullptr);
    // Four halves per texel, in the same order in which readFloats returns its values, so one
    // index serves both arrays.
    std::vector<uint16_t> halves(size_t{size.Width} * size.Height * 4);
    // A fixed seed gives the same texels on each run with the same standard library, so a reported
    // mismatch can be found again.
    std::mt19937 random(19);
    // Normal halves of both signs: every exponent and mantissa bit in use.
    std::uniform_int_distribution<int> exponent(1, 30);
    // Leaving out exponents 0 and 31 avoids subnormals, infinities and NaN. A NaN would count as
    // wrong even after a perfect copy, since it differs from itself.
    std::uniform_int_distribution<int> mantissa(0, 1023);
    for (uint16_t& h : halves)
        h = static_cast<uint16_t>((random() & 1) << 15 | exponent(random) << 10 | mantissa(random));
    SKeLockedRect rect;
    SKeTextureLock* lock = ext->lockTexture2D(source, EKeLockMode::ReadWrite, 0, rect);
    ASSERT_NE(lock, nullptr);
    // The single memcpy below is right only if rows have no padding, that is, if the pitch is 1280
    // * 8 = 10240 bytes.
    ASSERT_EQ(size_t{rect.pitch} * rect.height, halves.size() * 2);
    std::memcpy(rect.bits, halves.data(), halves.size() * 2);
    ext->unlockTexture(lock);

    // Drawn by the copy shader where the formats differ (half to float and
    // back, both exact for these values), copied as stored where they agree.
    using irr::video::ECF_A16B16G16R16F;
    using irr::video::ECF_A32B32G32R32F;
    ITexture* wide = driver->addRenderTargetTexture(size, "wide", ECF_A32B32G32R32F);
    ITexture* narrow = driver->addRenderTargetTexture(size, "narrow", ECF_A16B16G16R16F);
    ITexture* same = driver->addRenderTargetTexture(size, "same", ECF_A16B16G16R16F);
    ASSERT_TRUE(wide && narrow && same);
    driver->beginScene(true, true, SColor(0));
    // The order matters: narrow is drawn from wide, so wide must be filled first.
    const std::pair<ITexture*, ITexture*> copies[] = {
        {source, wide}, {wide, narrow}, {source, same}};
    for (const auto& [from, to] : copies)
    {
        // copyTexture takes only a source and writes to whatever target is bound, so each target
        // is bound just before its copy.
        ASSERT_TRUE(services->setRenderTargets(&to, 1, true, false, SColor(0)));
        ASSERT_TRUE(services->copyTexture(from));
    }
    services->setRenderTargets(nullptr, 0, false, false, SColor(0));
    driver->endScene();

    for (ITexture* target : {wide, narrow, same})
    {
        const std::vector<float> read = readFloats(target);
        ASSERT_EQ(read.size(), halves.size());
        size_t wrong = 0;
        size_t firstWrong = 0;
        // Counts every mismatch but keeps the place of the first: wrong++ is evaluated only for a
        // mismatch and yields 0 only once. A broken copy is so reported once per target, not for
        // up to 3.7 million values.
        for (size_t i = 0; i < read.size(); ++i)
            if (read[i] != halfToFloat(halves[i]) && wrong++ == 0)
                firstWrong = i;
        // Four values make a texel, so index 4098 would be texel 1024, channel 2.
        EXPECT_EQ(wrong, 0u) << target->getName().getPath().c_str() << ": first at texel "
                             << firstWrong / 4 << " channel " << firstWrong % 4;
    }
}

TEST_F(RenderServices, ACheckerboardCopiesWithEveryEdge)
{
    // Every pixel of the target takes the texel at its own place.
    ITexture* board = driver->addRenderTargetTexture({16, 16}, "board");
    ITexture* copy = driver->addRenderTargetTexture({16, 16}, "copy");
    ASSERT_TRUE(board && copy);
    driver->beginScene(true, true, SColor(0));
    services->setRenderTargets(&board, 1, true, false, SColor(255, 0, 0, 0));
    // Paints one pixel wherever x + y is even; odd rows start at x = 1. Each pixel differs from
    // its direct neighbours, so filtering or a shift by one texel would change the copy.
    for (int y = 0; y < 16; ++y)
        for (int x = (y & 1); x < 16; x += 2)
            driver->draw2DRectangle(SColor(255, 255, 255, 255),
                                    irr::core::recti(x, y, x + 1, y + 1));
    // Cleared to blue, which the board does not contain, so a pixel that the copy leaves out, at
    // an edge for example, shows up as a mismatch.
    services->setRenderTargets(&copy, 1, true, false, SColor(255, 0, 0, 255));
    services->copyTexture(board);
    services->setRenderTargets(nullptr, 0, false, false, SColor(0));
    driver->endScene();
    const KeFrame original = readTarget(board);
    const KeFrame copied = readTarget(copy);
    ASSERT_EQ(original.pixels.size(), copied.pixels.size());
    for (size_t i = 0; i < copied.pixels.size(); ++i)
        ASSERT_EQ(copied.pixels[i].color, original.pixels[i].color) << "pixel " << i;
}

TEST_F(RenderServices, ACubeOfColouredFacesUnrollsWithEachFaceWhereItBelongs)
{
    ASSERT_TRUE(initEffects());
    ITexture* cube = colouredCube(16);
    ASSERT_NE(cube, nullptr);
    ITexture* latLong = driver->addRenderTargetTexture({64, 32}, "latlong");
    ASSERT_NE(latLong, nullptr);
    driver->beginScene(true, true, SColor(0));
    ASSERT_TRUE(services->copyCubeMapToLatLong(latLong, cube));
    driver->endScene();
    const KeFrame map = readTarget(latLong);
    // Longitude 0.5 looks along +Z, 0.75 along +X; the top row looks up.
    const struct
    {
        // The column is the longitude times 64: 48 is 0.75 and looks along +X at face 0, 16 is
        // 0.25 and looks along -X at face 1, and 0 is the seam, looking along -Z at face 5. Row 16
        // is the horizon, while rows 0 and 31 touch the poles, faces 2 and 3.
        irr::u32 x, y;
        int face;
    } probes[] = {{48, 16, 0}, {16, 16, 1}, {32, 0, 2}, {32, 31, 3}, {32, 16, 4}, {0, 16, 5}};
    for (const auto& p : probes)
        EXPECT_EQ(map.at(p.x, p.y), kFaceColors[p.face]) << "face " << p.face;
}

TEST_F(RenderServices, ACubeRenderedFromAPointHoldsEachFaceInItsDirection)
{
    ASSERT_TRUE(initEffects());
    ITexture* cube =
        ext->addTexture("rendered", EKeTextureKind::Cube, {16, 16}, 1, irr::video::ECF_A8R8G8B8, 1);
    ITexture* scratch = driver->addRenderTargetTexture({16, 16}, "scratch");
    ITexture* latLong = driver->addRenderTargetTexture({64, 32}, "latlong");
    ASSERT_TRUE(cube && scratch && latLong);
    irr::scene::ICameraSceneNode* own = smgr->addCameraSceneNode();
    // renderCubeMap changes the view for each face, so the test needs a camera of its own to see
    // that it is active again afterwards.
    smgr->setActiveCamera(own);
    std::vector<irr::core::vector3df> aims;
    // Each face "renders" its colour, and notes where the camera looked.
    const KeFaceRender paint = [&](ITexture* target, int face)
    {
        // Subtracting the position leaves the pure viewing direction, independent of the point {5,
        // 6, 7} the cube is rendered from.
        aims.push_back(smgr->getActiveCamera()->getTarget() -
                       smgr->getActiveCamera()->getPosition());
        return ext->setRenderTarget(target, true, true, kFaceColors[face]);
    };
    driver->beginScene(true, true, SColor(0));
    ASSERT_TRUE(services->renderCubeMap(cube, scratch, {5, 6, 7}, paint));
    EXPECT_EQ(smgr->getActiveCamera(), own);
    ASSERT_TRUE(services->copyCubeMapToLatLong(latLong, cube));
    driver->endScene();
    ASSERT_EQ(aims.size(), 6u);
    // The aim point lies 10 units ahead of the camera, along +X for face 0 and -Y for face 3. All
    // coordinates are small whole numbers, so the comparison can be exact.
    EXPECT_EQ(aims[0], irr::core::vector3df(10, 0, 0));
    EXPECT_EQ(aims[3], irr::core::vector3df(0, -10, 0));
    // The lat-long map was made from the cube, so these pixels show that each face painted in
    // scratch also arrived in the matching face of the cube.
    const KeFrame map = readTarget(latLong);
    EXPECT_EQ(map.at(48, 16), kFaceColors[0]);
    EXPECT_EQ(map.at(16, 16), kFaceColors[1]);
    EXPECT_EQ(map.at(32, 0), kFaceColors[2]);
    EXPECT_EQ(map.at(32, 31), kFaceColors[3]);
    EXPECT_EQ(map.at(32, 16), kFaceColors[4]);
    EXPECT_EQ(map.at(0, 16), kFaceColors[5]);

    // A failing face stops the render; the faces before it stay written and
    // the caller's camera is active again.
    services->clearCubeRenderTarget(cube);
    // For face 3 the && skips paint, so nothing is drawn and false is returned as the failure.
    const KeFaceRender failAtThree = [&](ITexture* target, int face)
    { return face != 3 && paint(target, face); };
    driver->beginScene(true, true, SColor(0));
    EXPECT_FALSE(services->renderCubeMap(cube, scratch, {0, 0, 0}, failAtThree));
    driver->endScene();
    EXPECT_EQ(smgr->getActiveCamera(), own);
    // Faces 0 to 2 must hold exactly their own colour. Faces 3 to 5 still hold the cleared
    // content, which differs from theirs, so their spread must not be 0.
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(spreadOfFace(cube, 0, face) == 0, face < 3) << "face " << face;
}

TEST_F(RenderServices, PreFilteredCubeLevelsBlurMoreAndMore)
{
    ASSERT_TRUE(initEffects());
    ITexture* cube = colouredCube(32);
    ASSERT_NE(cube, nullptr);
    ITexture* filtered = textures->createFilteredTexture(cube, "filtered");
    ASSERT_NE(filtered, nullptr);
    // Both ways of filtering start from the same cube and must meet the same expectations below.
    ITexture* seamless = textures->createTextureCubeManualMipMap(32, cube->getColorFormat(), "sm");
    ASSERT_NE(seamless, nullptr);
    ASSERT_TRUE(services->renderReflectionMapSeamlessCube(seamless, cube, true));
    const int levels = ext->getMipLevelCount(filtered);
    // A side of 32 halves to 16, 8, 4, 2 and 1, which makes six levels.
    ASSERT_EQ(levels, 6);
    for (ITexture* target : {filtered, seamless})
        for (int face = 0; face < 6; ++face)
        {
            // Each level is compared with the face's original colour and not with the level
            // before, so a growing distance means more colour from other faces.
            std::vector<double> spread;
            for (int level = 0; level < levels; ++level)
                spread.push_back(spreadOfFace(target, level, face));
            const char* name = target->getName().getPath().c_str();
            // Level 0 is the unblurred copy and must match exactly; blurring starts at level 1.
            EXPECT_EQ(spread[0], 0) << name;
            EXPECT_GT(spread[1], 0) << name;
            // The smallest levels mix all neighbours alike: past that the
            // spread may only stay, within 8-bit rounding.
            for (int level = 1; level < levels; ++level)
                EXPECT_GE(spread[level], spread[level - 1] - 1.0)
                    << name << " face " << face << " level " << level;
            // Guards against a chain that blurs once and then stays flat, which the loop above
            // would let pass.
            EXPECT_GT(spread[levels - 1], 4 * spread[1]) << name << " face " << face;
        }
}

TEST_F(RenderServices, PreFilteredLatLongLevelsLoseContrastInTurn)
{
    ASSERT_TRUE(initEffects());
    ITexture* cube = colouredCube(16);
    ITexture* latLong = driver->addRenderTargetTexture({64, 32}, "latlong");
    ASSERT_TRUE(cube && latLong);
    driver->beginScene(true, true, SColor(0));
    ASSERT_TRUE(services->copyCubeMapToLatLong(latLong, cube));
    driver->endScene();
    ITexture* filtered = textures->createFilteredTexture(latLong, "filteredLatLong");
    ASSERT_NE(filtered, nullptr);
    const int levels = ext->getMipLevelCount(filtered);
    // The longer side decides: 64, 32, 16, 8, 4, 2, 1 makes seven levels.
    ASSERT_EQ(levels, 7);
    // The spread of the red channel: blurring pulls every texel towards the mean.
    std::vector<double> deviation;
    for (int level = 0; level < levels; ++level)
    {
        SKeLockedRect rect;
        SKeTextureLock* lock = ext->lockTexture2D(filtered, EKeLockMode::ReadOnly, level, rect);
        ASSERT_NE(lock, nullptr);
        double sum = 0, squares = 0;
        const double count = rect.width * rect.height;
        for (irr::u32 y = 0; y < rect.height; ++y)
            for (irr::u32 x = 0; x < rect.width; ++x)
            {
                SColor c;
                std::memcpy(&c.color,
                            static_cast<const uint8_t*>(rect.bits) + y * rect.pitch + x * 4, 4);
                sum += c.getRed();
                squares += double(c.getRed()) * c.getRed();
            }
        ext->unlockTexture(lock);
        // The variance is the mean of the squares minus the square of the mean. On an even level
        // rounding can push it just below zero, where sqrt would give NaN, hence the max. With
        // half the texels at 0 and half at 255 it is 32512.5 - 16256.25 = 16256.25, a deviation of
        // 127.5.
        deviation.push_back(
            std::sqrt(std::max(0.0, squares / count - (sum / count) * (sum / count))));
    }
    // Three of the six faces have full red and the other three have none, each of them opposite
    // one that has, so the unblurred map lies near 127.5.
    EXPECT_GT(deviation[0], 100);
    // The allowance of 1.0 absorbs 8-bit rounding on levels that are already nearly even.
    for (int level = 1; level < levels; ++level)
        EXPECT_LE(deviation[level], deviation[level - 1] + 1.0) << "level " << level;
    EXPECT_LT(deviation[levels - 1], deviation[0] / 2);
}

TEST_F(RenderServices, WhatTheFiltersRefuse)
{
    ASSERT_TRUE(initEffects());
    ITexture* volume =
        ext->addTexture("volume", EKeTextureKind::Volume, {4, 4}, 4, irr::video::ECF_A8R8G8B8, 1);
    ITexture* target = textures->createTextureCubeManualMipMap(8, irr::video::ECF_A8R8G8B8, "t");
    ITexture* small =
        ext->addTexture("small", EKeTextureKind::Cube, {4, 4}, 1, irr::video::ECF_A8R8G8B8, 1);
    ASSERT_TRUE(volume && target && small);
    // Created before the refused calls so that their messages are captured.
    KeLogCapture log;
    // A volume is neither a cube nor a lat-long map, so the filter has no directions to sample.
    EXPECT_FALSE(services->renderReflectionMapFiltered(target, volume, false));
    // Level 0 of the target is 8 texels wide and the small cube only 4, so the sizes do not match.
    EXPECT_FALSE(services->copyTextureCubeToMip(target, small, 0));
    EXPECT_TRUE(log.contains("copyTextureCubeToMip not same dimension on mip=0, face=0"));
    // Both stay unlocked: they lock again.
    SKeLockedRect rect;
    for (ITexture* cube : {target, small})
    {
        SKeTextureLock* lock = ext->lockTextureCube(cube, EKeLockMode::ReadOnly, 0, 0, rect);
        EXPECT_NE(lock, nullptr);
        ext->unlockTexture(lock);
    }
    // Level 1 of the target has a side of 4, the same as the small cube, so the copy that was
    // refused for level 0 now goes through.
    EXPECT_TRUE(services->copyTextureCubeToMip(target, small, 1));
}

// The debug box of a light: a spot shows the view its shadow map is drawn
// with, ahead of it only; a point light the cube its radius reaches, on both
// sides; a directional light its orthographic shadow box.
TEST_F(RenderServices, LightBoxesShowWhatEachLightReaches)
{
    irr::scene::ICameraSceneNode* camera = smgr->addCameraSceneNode(nullptr, {0, 60, 0}, {0, 0, 0});
    // The camera looks straight down, so the usual up vector along Y would be parallel to the view
    // and leave the view matrix undefined. With Z as up, the Z axis runs vertically through the
    // picture.
    camera->setUpVector({0, 0, 1});
    smgr->setActiveCamera(camera);
    // No scene is drawn here, so the camera is updated by hand; linesByHalf reads its view and
    // projection matrices.
    camera->OnAnimate(0);
    camera->render();
    // White line pixels in the two halves of the picture, on either side of
    // the light along Z.
    const auto linesByHalf = [&](irr::video::E_LIGHT_TYPE type, float yaw)
    {
        irr::scene::ILightSceneNode* light =
            smgr->addLightSceneNode(nullptr, {0, 0, 0}, irr::video::SColorf(1, 1, 1), 10);
        light->getLightData().Type = type;
        light->getLightData().OuterCone = 20;
        light->setRotation({0, yaw, 0});
        // setRotation changes only the relative transformation. The absolute one is normally
        // updated in a scene pass, which this test does not run, so without this call the yaw
        // would not reach the drawing.
        light->updateAbsolutePosition();
        driver->beginScene(true, true, SColor(255, 0, 0, 0));
        driver->setTransform(irr::video::ETS_VIEW, camera->getViewMatrix());
        driver->setTransform(irr::video::ETS_PROJECTION, camera->getProjectionMatrix());
        services->drawLightFrustumBox(light);
        KeFrame frame;
        // Read before endScene, because the back buffer is undefined once it has been swapped.
        EXPECT_TRUE(ext->readPixels(frame.pixels, frame.size));
        driver->endScene();
        // Each call starts with only its own light in the scene.
        light->remove();
        std::array<int, 2> halves{};
        // The rows next to the middle show the light's own plane: left out.
        const irr::u32 middle = frame.size.Height / 2;
        // Index 0 counts the upper half and index 1 the lower. With a middle of 100, rows 96 to
        // 104 are skipped. Writing y + 4 < middle instead of y < middle - 4 avoids wrapping below
        // zero in unsigned arithmetic.
        for (irr::u32 y = 0; y < frame.size.Height; ++y)
            for (irr::u32 x = 0; x < frame.size.Width; ++x)
                if ((y + 4 < middle || y > middle + 4) && frame.at(x, y).getRed() > 200)
                    ++halves[y < middle ? 0 : 1];
        return halves;
    };
    const std::array<int, 2> ahead = linesByHalf(irr::video::ELT_SPOT, 0);
    const std::array<int, 2> turned = linesByHalf(irr::video::ELT_SPOT, 180);
    // Exactly one half may show lines. Which one is left open, but a turn by 180 degrees must swap
    // the halves.
    EXPECT_TRUE((ahead[0] > 0) != (ahead[1] > 0)) << ahead[0] << " " << ahead[1];
    EXPECT_EQ(turned[0] > 0, ahead[1] > 0);
    EXPECT_EQ(turned[1] > 0, ahead[0] > 0);
    const std::array<int, 2> point = linesByHalf(irr::video::ELT_POINT, 0);
    EXPECT_TRUE(point[0] > 0 && point[1] > 0);
    const std::array<int, 2> directional = linesByHalf(irr::video::ELT_DIRECTIONAL, 0);
    // For a directional light the test asks only that some part of the box is drawn, in whichever
    // half.
    EXPECT_GT(directional[0] + directional[1], 0);
}

} // namespace
