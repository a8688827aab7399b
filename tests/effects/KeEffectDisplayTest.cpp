// Effects drawn through the OpenGL driver: an effect file built by the
// manager, a mesh drawn with one of its passes, pixels read back.
#include "core/KeLog.h"
#include "effects/CKeEffectManager.h"
#include "render/CKeManager.h"
#include "render/gl/CKeGLVideoDriverExt.h"
#include "render/gl/KeGLProgramRecord.h"
#include "shader/CKeShaderCache.h"
#include "tests/KeLogCapture.h"
#include "tests/render/KeTestDevice.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace
{

using irr::video::SColor;

// Width and height of the test window in pixels, and also the row length with which at() finds a
// pixel, so the frame read back must have this width.
constexpr irr::u32 kSize = 64;

// Reads in binary mode so that cached programs come back byte for byte. A file that cannot be
// opened gives an empty string.
std::string keReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class EffectDisplay : public ::testing::Test
{
protected:
    static KeIrrPtr<irr::IrrlichtDevice> sharedDevice()
    {
        // A static local, so the window and its OpenGL context are created once and shared by all
        // the tests in the process. State left in the driver would therefore pass from one test to
        // the next.
        static const KeIrrPtr<irr::IrrlichtDevice> device =
            keTestDevice(irr::video::EDT_OPENGL, kSize, kSize);
        return device;
    }

    void SetUp() override
    {
        device = sharedDevice();
        // A fatal failure here skips the test body, but GoogleTest still calls TearDown, with
        // driver left null.
        ASSERT_TRUE(device) << "no OpenGL device (is a display available?)";
        driver = device->getVideoDriver();
        engine = KeIrrPtr<CKeManager>::adopt(new CKeManager(device.get()));
        ext = engine->getVideoDriverExt();
        effects = KeIrrPtr<CKeEffectManager>::adopt(new CKeEffectManager(
            engine->getGPUProgrammingServices(), driver, engine->getVideoDriverExt()));

        dir = std::filesystem::path(KEST_BINARY_DIR) / "tests" / "effects" / "display";
        // Effect, image and program cache go into the build tree, so a run writes nothing beside
        // the sources. Without overwrite_existing the copy would fail from the second run on.
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file(
            std::string(KEST_SOURCE_DIR) + "/tests/effects/data/display/Tinted.fx",
            dir / "Tinted.fx", std::filesystem::copy_options::overwrite_existing);
        // Left half white, right half blue, point-sampled.
        irr::video::IImage* image =
            driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(2, 1));
        image->setPixel(0, 0, SColor(255, 255, 255, 255));
        image->setPixel(1, 0, SColor(255, 0, 0, 255));
        ASSERT_TRUE(driver->writeImageToFile(image, (dir / "halves.png").c_str()));
        // createImage hands over a reference that the caller has to drop.
        image->drop();
        // The driver keeps textures by name and outlives the test, so an earlier halves.png could
        // be served instead of the one just written.
        driver->removeAllTextures();
    }

    void TearDown() override
    {
        if (driver)
            driver->removeAllTextures();
    }

    // A quad over the whole frame, drawn with the effect's pass.
    std::vector<SColor> draw(CKeEffect& effect, int technique, uint32_t magic = KE_PASS_USE_MAGIC)
    {
        irr::scene::SMeshBuffer mesh;
        const SColor white(255, 255, 255, 255);
        // All three matrices are set to identity below, so x and y from -1 to 1 cover the frame
        // exactly. The last two numbers are texture coordinates, with u running from left to
        // right, which puts the white texel on the left half.
        mesh.Vertices.push_back({-1, 1, 0.5f, 0, 0, -1, white, 0, 0});
        mesh.Vertices.push_back({1, 1, 0.5f, 0, 0, -1, white, 1, 0});
        mesh.Vertices.push_back({1, -1, 0.5f, 0, 0, -1, white, 1, 1});
        mesh.Vertices.push_back({-1, -1, 0.5f, 0, 0, -1, white, 0, 1});
        for (irr::u16 i : {0, 1, 2, 0, 2, 3})
            mesh.Indices.push_back(i);
        mesh.recalculateBoundingBox();

        irr::video::SMaterial material;
        // With culling off, the winding of the two triangles does not matter.
        material.BackfaceCulling = false;
        material.Lighting = false;
        // The fatal ASSERT macros work in void functions only, so the checks in this function are
        // EXPECTs.
        EXPECT_TRUE(effect.getPassMaterial(technique, 0, material, true));
        SKePassUse use;
        use.effect = &effect;
        use.technique = technique;
        use.magic = magic;
        // The scope ties the pass use to the material for as long as it lives. Both it and use
        // stay alive to the end of the function, which covers the draw call.
        KePassUseScope scope(material, use);

        std::vector<SColor> pixels;
        irr::core::dimension2du size;
        // Clears to black, a colour that no test expects, so a quad that was not drawn cannot
        // pass.
        driver->beginScene(true, true, SColor(255, 0, 0, 0));
        const irr::core::matrix4 identity;
        driver->setTransform(irr::video::ETS_WORLD, identity);
        driver->setTransform(irr::video::ETS_VIEW, identity);
        driver->setTransform(irr::video::ETS_PROJECTION, identity);
        driver->setMaterial(material);
        driver->drawMeshBuffer(&mesh);
        // Read before endScene, because the contents of the back buffer are undefined once the
        // buffers have been swapped.
        EXPECT_TRUE(ext->readPixels(pixels, size));
        driver->endScene();
        EXPECT_EQ(size.Width, kSize);
        return pixels;
    }

    // Rows lie one after another in the list. The tests sample at half height, where the picture
    // is the same above and below, so the direction of the rows does not matter to them.
    static SColor at(const std::vector<SColor>& pixels, irr::u32 x, irr::u32 y)
    {
        return pixels[y * kSize + x];
    }

    // Allows a difference of 2 in 255 per channel for rounding in the driver. Alpha is not
    // compared.
    static void expectColor(SColor actual, irr::u32 r, irr::u32 g, irr::u32 b, const char* where)
    {
        EXPECT_NEAR(actual.getRed(), r, 2) << where;
        EXPECT_NEAR(actual.getGreen(), g, 2) << where;
        EXPECT_NEAR(actual.getBlue(), b, 2) << where;
    }

    // Members are destroyed in reverse order, so the effects go before the engine whose services
    // they use, and the engine before the device. Keep this order when adding members.
    KeIrrPtr<irr::IrrlichtDevice> device;
    irr::video::IVideoDriver* driver = nullptr;
    KeIrrPtr<CKeManager> engine;
    IKeVideoDriverExt* ext = nullptr;
    KeIrrPtr<CKeEffectManager> effects;
    std::filesystem::path dir;
};

TEST_F(EffectDisplay, TintSetByNameAndTechniqueSwitchShowInThePixels)
{
    KeLogCapture log;
    const KeIrrPtr<CKeEffect> effect = effects->createEffect((dir / "Tinted.fx").string(), nullptr);
    ASSERT_TRUE(effect) << effects->getLastError() << "\n" << log.text();
    ASSERT_EQ(effect->getTechniqueCount(), 2);
    ASSERT_NE(effect->getTexture(effect->getParameterIndex("diffuse")), nullptr);

    // Default tint (white): the texture as it is, white left, blue right.
    auto pixels = draw(*effect, 0);
    // The samples at x = 16 and x = 48 lie in the middle of each half, well away from the colour
    // edge at 32.
    expectColor(at(pixels, kSize / 4, kSize / 2), 255, 255, 255, "left, default tint");
    expectColor(at(pixels, 3 * kSize / 4, kSize / 2), 0, 0, 255, "right, default tint");

    const float cyan[4] = {0, 1, 1, 1};
    ASSERT_TRUE(effect->setFloatsByName("tint", cyan, 4));
    // Tint and texture are multiplied: cyan takes the red out of white, while blue has no red to
    // lose and stays blue. The right half therefore shows that the texture still takes part.
    pixels = draw(*effect, 0);
    expectColor(at(pixels, kSize / 4, kSize / 2), 0, 255, 255, "left, cyan tint");
    expectColor(at(pixels, 3 * kSize / 4, kSize / 2), 0, 0, 255, "right, cyan tint");

    // The flat technique ignores the texture.
    const int flat = effect->getTechniqueByName("flat");
    ASSERT_EQ(flat, 1);
    // The tint set before the switch still applies, so both halves are cyan and the blue half is
    // gone.
    pixels = draw(*effect, flat);
    expectColor(at(pixels, kSize / 4, kSize / 2), 0, 255, 255, "left, flat");
    expectColor(at(pixels, 3 * kSize / 4, kSize / 2), 0, 255, 255, "right, flat");
}

TEST_F(EffectDisplay, MaterialWithoutRecordGetsNoEffectConstants)
{
    const KeIrrPtr<CKeEffect> effect = effects->createEffect((dir / "Tinted.fx").string(), nullptr);
    ASSERT_TRUE(effect) << effects->getLastError();
    const int flat = effect->getTechniqueByName("flat");
    const float red[4] = {1, 0, 0, 1};
    ASSERT_TRUE(effect->setFloatsByName("tint", red, 4));
    // This draw has to come first: it puts red into the program, and the next step expects to find
    // it there.
    auto pixels = draw(*effect, flat);
    expectColor(at(pixels, kSize / 2, kSize / 2), 255, 0, 0, "with its record");

    // A record without the magic value is no effect record: the constants
    // keep the values of the last draw.
    const float green[4] = {0, 1, 0, 1};
    ASSERT_TRUE(effect->setFloatsByName("tint", green, 4));
    // Green is stored in the effect, but without the magic value it is not passed on, and an
    // OpenGL program keeps its uniforms between draws.
    pixels = draw(*effect, flat, 0);
    expectColor(at(pixels, kSize / 2, kSize / 2), 255, 0, 0, "record without magic");
    // Shows that green was held back and not lost, since it arrives with no further call to set
    // it.
    pixels = draw(*effect, flat);
    expectColor(at(pixels, kSize / 2, kSize / 2), 0, 255, 0, "with its record again");
}

// A warm start takes linked programs from the cache; a binary the driver
// refuses, or a damaged record, is linked again from SPIR-V and replaced.
TEST_F(EffectDisplay, WarmStartUsesCachedProgramsAndFallsBackWhenRefused)
{
    const std::filesystem::path cache = dir / "warmCache";
    // Programs left by an earlier run would turn the cold start into a warm one.
    std::filesystem::remove_all(cache);
    std::filesystem::create_directories(cache);
    const std::string effectPath = (dir / "Tinted.fx").string();
    // Stands in for a fresh start of the program: a new engine and effect manager on the shared
    // device, with the disk cache as the link between them. The cache directory is set before the
    // manager builds an effect, so the first build already uses it.
    const auto start = [&](KeIrrPtr<CKeManager>& engineOut, KeIrrPtr<CKeEffectManager>& out)
    {
        engineOut = KeIrrPtr<CKeManager>::adopt(new CKeManager(device.get()));
        engineOut->getGPUProgrammingServices()->setCacheDirectory(
            cache.c_str(), CacheRead | CacheCheckDates | CacheWrite);
        out = KeIrrPtr<CKeEffectManager>::adopt(new CKeEffectManager(
            engineOut->getGPUProgrammingServices(), driver, engineOut->getVideoDriverExt()));
        // draw() reads the pixels through this member, so it has to follow the engine in use.
        ext = engineOut->getVideoDriverExt();
    };
    // Lists the linked programs alone, as other files may lie in the cache too. The order of a
    // directory listing is not fixed, so no particular technique may be expected at an index.
    const auto programs = [&]
    {
        std::vector<std::filesystem::path> out;
        for (const auto& entry : std::filesystem::directory_iterator(cache))
            if (entry.path().extension() == ".glprog")
                out.push_back(entry.path());
        return out;
    };
    const auto drawCyan = [&](CKeEffect& effect)
    {
        const float cyan[4] = {0, 1, 1, 1};
        // An ASSERT in a lambda leaves the lambda, not the test, so the caller goes on after a
        // failure here.
        ASSERT_TRUE(effect.setFloatsByName("tint", cyan, 4));
        const auto pixels = draw(effect, 0);
        expectColor(at(pixels, kSize / 4, kSize / 2), 0, 255, 255, "left");
        expectColor(at(pixels, 3 * kSize / 4, kSize / 2), 0, 0, 255, "right");
    };
    const int level = keGetLogLevel();
    keSetLogLevel(KE_LOG_DEBUG);

    KeIrrPtr<CKeManager> coldEngine;
    KeIrrPtr<CKeEffectManager> cold;
    start(coldEngine, cold);
    ASSERT_TRUE(cold->createEffect(effectPath, nullptr)) << cold->getLastError();
    ASSERT_EQ(programs().size(), 2u); // one per technique

    {
        // The capture begins after the cold start, so a compile message found in it can come from
        // the warm start alone.
        KeLogCapture log;
        KeIrrPtr<CKeManager> warmEngine;
        KeIrrPtr<CKeEffectManager> warm;
        start(warmEngine, warm);
        const KeIrrPtr<CKeEffect> effect = warm->createEffect(effectPath, nullptr);
        ASSERT_TRUE(effect) << warm->getLastError();
        // A right picture alone would not prove that the cache was used. The missing compile
        // message and the present cache message do.
        EXPECT_FALSE(log.contains("KeGPU: compile shader")) << log.text();
        EXPECT_TRUE(log.contains("KeGL: program from the cache")) << log.text();
        drawCyan(*effect);
    }

    // A binary format the driver does not know, and a record cut short.
    std::vector<std::filesystem::path> files = programs();
    for (size_t i = 0; i < files.size(); ++i)
    {
        std::string bytes = keReadFile(files[i]);
        // The two files are damaged in different ways, so that each fallback is taken once. The
        // first remains a well-formed record with an unknown format, which the driver has to
        // refuse. The other loses its second half and already fails when the record is read.
        if (i == 0)
        {
            SKeGLProgramRecord record;
            std::string error;
            ASSERT_TRUE(keReadGLProgramRecord(
                {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, record, error));
            record.binaryFormat = 0xdead;
            const auto rewritten = keWriteGLProgramRecord(record);
            bytes.assign(rewritten.begin(), rewritten.end());
        }
        else
            bytes.resize(bytes.size() / 2);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the next start reads it.
        std::ofstream(files[i], std::ios::binary | std::ios::trunc) << bytes;
    }
    {
        KeLogCapture log;
        KeIrrPtr<CKeManager> engineAgain;
        KeIrrPtr<CKeEffectManager> again;
        start(engineAgain, again);
        const KeIrrPtr<CKeEffect> effect = again->createEffect(effectPath, nullptr);
        ASSERT_TRUE(effect) << again->getLastError();
        // Each message belongs to one kind of damage, so both paths are seen to run before the
        // drawing is checked.
        EXPECT_TRUE(log.contains("KeGL: the driver refused the cached program")) << log.text();
        EXPECT_TRUE(log.contains("KeGL: ignoring cached program")) << log.text();
        drawCyan(*effect);
    }
    keSetLogLevel(level);
    // Both were written again and load as they are.
    for (const auto& file : programs())
    {
        const std::string bytes = keReadFile(file);
        SKeGLProgramRecord record;
        std::string error;
        EXPECT_TRUE(keReadGLProgramRecord(
            {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, record, error))
            << error;
        // The damaged format is gone, so the file was replaced and not just passed over. For the
        // record cut short, the successful read above shows the same.
        EXPECT_NE(record.binaryFormat, 0xdeadu);
    }
}

} // namespace
