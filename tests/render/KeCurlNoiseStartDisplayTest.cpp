// The bootstrap's GL steps: the render services' own effects are built (a
// broken file stops the start), the first start builds the curl-noise table
// and writes its cache beside the data, later starts read the cache, and a
// damaged cache stops the start.
#include "app/KeEngine.h"
#include "app/KeSetup.h"
#include "core/KeLog.h"
#include "render/CKeManager.h"
#include "render/CKeRenderServices.h"
#include "render/KeCurlNoise.h"
#include "tests/support/KeTestEngine.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace
{

// Runs the real engine setup against a private, initially empty data folder and collects what it
// prints. setup() may be called several times in a test, with keTerm() between successful starts,
// while the folder keeps its files from one start to the next.
class CurlNoiseStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of each other's folder.
        dir = std::filesystem::temp_directory_path() /
              ("kest-curl-start-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        keSetPrintSink([this](std::string_view line) { printed += std::string(line) + "\n"; });
    }
    // The engine goes down first, while the sink still works and the folder exists. The sink
    // captures `this`, so it has to be removed before the fixture is gone. keTerm() also runs here
    // after a failed setup or an assertion that left the test early.
    void TearDown() override
    {
        keTerm();
        keSetPrintSink({});
        std::filesystem::remove_all(dir);
    }

    // Returns keSetup's result, 0 for success. The path gets its closing slash here because
    // dir.string() has none.
    int setup()
    {
        SKeSettings params;
        params.width = 64;
        params.height = 64;
        params.windowed = 1;
        params.vsync = 0;
        params.driver = EKeDriver::OpenGL;
        params.dataDir = dir.string() + "/";
        return keSetup(params);
    }

    KeTestEngine engine;
    std::filesystem::path dir;
    std::string printed;
};

TEST_F(CurlNoiseStart, TheFirstStartWritesTheCacheAndLaterStartsReadIt)
{
    const auto cache = dir / "curlNoise3D.cache";
    ASSERT_EQ(setup(), 0) << printed;
    ASSERT_TRUE(std::filesystem::exists(cache));
    // 64 * 64 * 64 voxels of 3 bytes: 262144 * 3 = 786432.
    EXPECT_EQ(std::filesystem::file_size(cache), 786432u);
    const KeCurlNoise& built = keEngineDevice()->manager->getCurlNoise();
    EXPECT_EQ(built.side(), KE_NOISE_VOLUME_SIDE);
    // The same table built apart from the engine: equality shows that the start used the noise
    // volume and that the build is repeatable.
    KeCurlNoise expected;
    ASSERT_TRUE(expected.buildCurlNoiseFromVolume(keMakeNoiseVolume(KE_NOISE_VOLUME_SIDE)));
    EXPECT_TRUE(std::ranges::equal(built.data(), expected.data()));
    EXPECT_EQ(printed.find("curl noise for the engine is disabled"), std::string::npos);
    keTerm();

    // A smaller table in its place is what the next start runs with.
    {
        // The inner block closes the stream, so the bytes are on file before the next setup reads
        // them. 81 bytes are 27 voxels of 3 bytes, a cube of side 3.
        std::ofstream out(cache, std::ios::binary | std::ios::trunc);
        out.write(std::string(81, '\x05').data(), 81);
    }
    ASSERT_EQ(setup(), 0) << printed;
    // Side 3 can only come from the file, as a rebuilt table would have side 64.
    EXPECT_EQ(keEngineDevice()->manager->getCurlNoise().side(), 3);
    keTerm();

    {
        // Four bytes are no whole number of 3-byte voxels.
        std::ofstream out(cache, std::ios::binary | std::ios::trunc);
        out.write("\x01\x02\x03\x04", 4);
    }
    // Cleared so that the message found below belongs to this start.
    printed.clear();
    EXPECT_NE(setup(), 0);
    EXPECT_NE(printed.find("Setup failed: fails to init curl noise from file cache"),
              std::string::npos)
        << printed;
}

TEST_F(CurlNoiseStart, TheServicesGetTheirEffectsAndABrokenOneStopsTheStart)
{
    ASSERT_EQ(setup(), 0) << printed;
    EXPECT_EQ(printed.find("Initialization of the effects/shaders for the engine disabled"),
              std::string::npos);
    CKeManager& manager = *keEngineDevice()->manager;
    IKeVideoDriverExt* ext = manager.getVideoDriverExt();
    irr::video::ITexture* cube =
        ext->addTexture("cube", EKeTextureKind::Cube, {4, 4}, 1, irr::video::ECF_A8R8G8B8, 1);
    irr::video::ITexture* filtered = manager.getTextureManager()->createTextureCubeManualMipMap(
        4, irr::video::ECF_A8R8G8B8, "filtered");
    irr::video::ITexture* latLong =
        keEngineDevice()->driver->addRenderTargetTexture({8, 4}, "latlong");
    ASSERT_TRUE(cube && filtered && latLong);
    CKeRenderServices* services = manager.getRenderServices();
    EXPECT_TRUE(services->copyCubeMapToLatLong(latLong, cube));
    EXPECT_TRUE(services->renderReflectionMapFiltered(filtered, cube, false));
    EXPECT_TRUE(services->renderReflectionMapSeamlessCube(filtered, cube, false));
    EXPECT_EQ(printed.find("is not initialized"), std::string::npos) << printed;
    // Ends the first engine before the second setup; the manager, services and textures above must
    // not be used from here on.
    keTerm();

    // The data folder's own copy is found first.
    std::filesystem::create_directories(dir / "shaders");
    // The temporary stream closes at the end of this statement, so the next setup sees the whole
    // file. Its body cannot compile: `oops` is undeclared and has no semicolon.
    std::ofstream(dir / "shaders" / "Harmonics.hlsl") << "float4 ps_main() : COLOR { oops }\n";
    printed.clear();
    EXPECT_NE(setup(), 0);
    EXPECT_NE(printed.find("Setup failed: fails to init Harmonics.hlsl"), std::string::npos)
        << printed;
}

} // namespace
