// The texture manager's textures on GL (Xvfb + Mesa): cube maps assembled
// from face files and sampled by direction, volumes, float copies, shared
// render targets, procedural and vertex textures read back.
#include "render/CKeTextureManager.h"
#include "render/KeTexturePixels.h"
#include "tests/render/gl/KeGLTestSupport.h"

#include <cstring>
#include <filesystem>
#include <irrlicht/SMesh.h>
#include <irrlicht/SMeshBuffer.h>
#include <unistd.h>

namespace
{

using irr::video::SColor;

// Checks the texture manager on a real GL driver: textures are loaded from picture files written
// for the test, or made by the engine, and then verified by sampling them in a shader or by
// locking them and reading their texels. The fixture gives each test a temporary directory, which
// writeImage and writeFaces fill; sample draws a quad and returns its middle pixel, and readLevel
// copies a mip level out. Many tests repeat a request to see whether the manager returns the same
// texture or refuses the name. Several also capture the log, as some refusals show nowhere else.
const SColor kFaceColors[6] = {SColor(255, 255, 0, 0),   SColor(255, 0, 255, 0),
                               SColor(255, 0, 0, 255),   SColor(255, 255, 255, 0),
                               SColor(255, 0, 255, 255), SColor(255, 255, 0, 255)};

class TextureManager : public KeGLTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns from that function only, so it is checked here
        // before its members are used.
        KeGLTest::SetUp();
        if (HasFatalFailure())
            return;
        constants->setWorldViewProj = false;
        textures = dynamic_cast<CKeTextureManager*>(manager->getTextureManager());
        ASSERT_NE(textures, nullptr);
        // The process id and the test name keep the directories of parallel runs and of different
        // tests apart.
        dir = std::filesystem::temp_directory_path() /
              ("kest-textures-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }

    void TearDown() override
    {
        // Takes the textures that tests bind at stages 2 and 5 off again while the driver still
        // exists; the base TearDown comes after.
        ext->setTexture(2, nullptr);
        ext->setTexture(5, nullptr);
        KeGLTest::TearDown();
        std::filesystem::remove_all(dir);
    }

    // A picture file of one colour; RGB files load as R8G8B8.
    std::string writeImage(const std::string& name, irr::core::dimension2du size, SColor color,
                           irr::video::ECOLOR_FORMAT format = irr::video::ECF_R8G8B8)
    {
        // Writes the picture through the driver and returns its full path, which the manager also
        // uses in its texture names. The format matters for volumes, as an image with alpha is
        // refused there.
        auto image = KeIrrPtr<irr::video::IImage>::adopt(driver->createImage(format, size));
        image->fill(color);
        const std::string path = (dir / name).string();
        EXPECT_TRUE(driver->writeImageToFile(image.get(), path.c_str())) << path;
        return path;
    }

    std::string writeFaces(const std::string& base, int count = 6)
    {
        // Numbers the files from 00, so "sky" gives sky00.png to sky05.png, with the face index
        // choosing the colour. A count below 6 leaves the set incomplete on purpose. The path of
        // the first file is returned.
        for (int face = 0; face < count; ++face)
            writeImage(base + "0" + std::to_string(face) + ".png", {8, 8}, kFaceColors[face]);
        return (dir / (base + "00.png")).string();
    }

    SColor sample(const char* pixelEntry, irr::core::vector3df at)
    {
        irr::video::SMaterial m;
        m.MaterialType = static_cast<irr::video::E_MATERIAL_TYPE>(
            material("Textures.hlsl", "vs_main", pixelEntry, constants.get()));
        // "Direction" carries a direction for ps_cube and a texture coordinate for ps_volume. The
        // quad covers the whole screen, so the middle pixel is the sampled colour; if nothing were
        // drawn it would be the black of the clear.
        constants->pixelFloats["Direction"] = {at.X, at.Y, at.Z};
        return frame(SColor(255, 0, 0, 0), [&] { drawQuad(m, -1, -1, 1, 1); })
            .at(kSize / 2, kSize / 2);
    }

    template <class T> std::vector<T> readLevel(irr::video::ITexture* texture, int level = 0)
    {
        // Returns elements of type T, not texels: a texel of four floats gives four entries. The
        // size comes from pitch times height, so row padding would be included. An empty vector
        // means that the lock failed.
        SKeLockedRect rect;
        SKeTextureLock* lock = ext->lockTexture2D(texture, EKeLockMode::ReadOnly, level, rect);
        EXPECT_NE(lock, nullptr);
        if (!lock)
            return {};
        std::vector<T> out(size_t{rect.pitch} * rect.height / sizeof(T));
        // Copies before unlocking, because the bits are valid only while the lock is held.
        std::memcpy(out.data(), rect.bits, out.size() * sizeof(T));
        ext->unlockTexture(lock);
        return out;
    }

    CKeTextureManager* textures = nullptr;
    std::filesystem::path dir;
    KeIrrPtr<KeTestConstants> constants = KeIrrPtr<KeTestConstants>::adopt(new KeTestConstants);
};

// Runs +X, -X, +Y, -Y, +Z, -Z, in step with kFaceColors, so one index gives both the direction and
// the colour expected there.
const irr::core::vector3df kFaceDirections[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                                 {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};

TEST_F(TextureManager, ACubeFromSixFaceFilesSamplesEachFaceInItsDirection)
{
    const std::string first = writeFaces("sky");
    for (const bool mipMaps : {false, true})
    {
        // The plain cube is asked for by its fourth face, which shows that any file of the set can
        // name it. The differing names also keep the two cubes apart, since a texture is stored
        // under the requested name plus "_cube".
        const std::string name = mipMaps ? first : (dir / "sky03.png").string();
        irr::video::ITexture* cube = textures->loadTextureCube(name.c_str(), mipMaps);
        ASSERT_NE(cube, nullptr) << name;
        EXPECT_EQ(ext->getTextureKind(cube), EKeTextureKind::Cube);
        EXPECT_EQ(ext->findTexture((name + "_cube").c_str()), cube);
        // The general loader recognises the face set and returns the cube already made, not a flat
        // picture.
        EXPECT_EQ(textures->loadTextureAny(name.c_str(), mipMaps), cube);
        // A face of 8 pixels has levels of 8, 4, 2 and 1, so the full chain has four.
        EXPECT_EQ(ext->getMipLevelCount(cube), mipMaps ? 4 : 1);
        ASSERT_TRUE(ext->setTexture(2, cube));
        for (int face = 0; face < 6; ++face)
            EXPECT_EQ(sample("ps_cube", kFaceDirections[face]), kFaceColors[face])
                << "face " << face << (mipMaps ? " with mip maps" : "");
    }
}

TEST_F(TextureManager, AnIncompleteFaceSetIsNoCube)
{
    // Writes faces 0 to 2 only. The cube loader gives null, while the general loader falls back to
    // the first file as a flat texture of 8 by 8.
    const std::string first = writeFaces("sky", 3);
    KeLogCapture log;
    EXPECT_EQ(textures->loadTextureCube(first.c_str(), true), nullptr);
    irr::video::ITexture* flat = textures->loadTextureAny(first.c_str(), true);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(ext->getTextureKind(flat), EKeTextureKind::Texture2D);
    EXPECT_EQ(flat->getSize(), irr::core::dimension2du(8, 8));
    EXPECT_EQ(textures->loadTextureOfKind(first.c_str(), EKeTextureKind::Texture2D), flat);
}

TEST_F(TextureManager, AMipMapModeOtherThanTheCachedOneWarns)
{
    const std::string file = writeImage("plain.png", {16, 16}, kFaceColors[0]);
    KeLogCapture log;
    irr::video::ITexture* first = textures->loadTexture(file.c_str(), false);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->hasMipMaps());
    EXPECT_FALSE(log.contains("Cannot get MipMap mode"));
    // The file name alone decides the match, so the second request gets the texture without mip
    // maps again, with a warning. The log was checked before this call to show that the first load
    // is silent.
    EXPECT_EQ(textures->loadTexture(file.c_str(), true), first);
    EXPECT_TRUE(log.contains("WARN: Cannot get MipMap mode ENABLED for texture " + file +
                             ". Same texture is already created in the other mode"));
    // The caller's flag is the driver's again.
    EXPECT_TRUE(driver->getTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS));
}

// A strip of four 4 x 4 slices, left to right, each of one colour.
TEST_F(TextureManager, AStripOfSlicesBecomesAVolume)
{
    auto strip =
        KeIrrPtr<irr::video::IImage>::adopt(driver->createImage(irr::video::ECF_R8G8B8, {16, 4}));
    // Columns 0 to 3 take the first colour, 4 to 7 the second and so on, so x / 4 is the slice
    // number.
    for (irr::u32 x = 0; x < 16; ++x)
        for (irr::u32 y = 0; y < 4; ++y)
            strip->setPixel(x, y, kFaceColors[x / 4]);
    const std::string file = (dir / "strip.png").string();
    ASSERT_TRUE(driver->writeImageToFile(strip.get(), file.c_str()));
    irr::video::ITexture* volume = textures->loadTexture3D(file.c_str());
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(ext->getTextureKind(volume), EKeTextureKind::Volume);
    // The size reported is that of one slice; the strip's 16 columns have become four slices of 4
    // by 4.
    EXPECT_EQ(volume->getSize(), irr::core::dimension2du(4, 4));
    EXPECT_EQ(textures->loadTexture3D(file.c_str()), volume);
    EXPECT_EQ(textures->loadTextureOfKind(file.c_str(), EKeTextureKind::Volume), volume);
    ASSERT_TRUE(ext->setTexture(5, volume));
    // Samples at slice centres, at depths 0.125, 0.375, 0.625 and 0.875, where filtering can't mix
    // in a neighbour's colour.
    for (int slice = 0; slice < 4; ++slice)
        EXPECT_EQ(sample("ps_volume", {0.5f, 0.5f, (slice + 0.5f) / 4.f}), kFaceColors[slice])
            << "slice " << slice;
}

TEST_F(TextureManager, StripsOfTheWrongShapeOrFormatAreRefused)
{
    struct Case
    {
        const char* file;
        irr::core::dimension2du size;
        irr::video::ECOLOR_FORMAT format;
        const char* message;
    };
    // Each strip breaks one rule. A height of 4 needs a width of 4 * 4 = 16, so 24 is refused; the
    // second has the right shape but an alpha channel.
    const Case cases[] = {
        {"wide.png", {24, 4}, irr::video::ECF_R8G8B8, "2D image Width != Height x Height"},
        {"alpha.png",
         {16, 4},
         irr::video::ECF_A8R8G8B8,
         "convertion 2D->3D requires R8G8B8 format"},
    };
    for (const Case& c : cases)
    {
        const std::string file = writeImage(c.file, c.size, kFaceColors[1], c.format);
        KeLogCapture log;
        EXPECT_EQ(textures->loadTexture3D(file.c_str()), nullptr) << c.file;
        EXPECT_TRUE(log.contains("Fail to create 3D tex for '" + file + "': " + c.message))
            << log.text();
    }
}

TEST_F(TextureManager, RenderTargetsOfOneSizeAndFormatAreShared)
{
    using irr::video::ECF_A16B16G16R16F;
    using irr::video::ECF_A8R8G8B8;
    // Size and format together identify a shared target: the same pair returns the same pointer,
    // while another format or swapped width and height gives another texture. Callers asking for
    // the same pair therefore draw into the same pixels.
    irr::video::ITexture* a = textures->getRenderTexture({64, 32}, ECF_A16B16G16R16F);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getSize(), irr::core::dimension2du(64, 32));
    EXPECT_EQ(a->getColorFormat(), ECF_A16B16G16R16F);
    EXPECT_EQ(textures->getRenderTexture({64, 32}, ECF_A16B16G16R16F), a);
    irr::video::ITexture* b = textures->getRenderTexture({64, 32}, ECF_A8R8G8B8);
    irr::video::ITexture* c = textures->getRenderTexture({32, 64}, ECF_A16B16G16R16F);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(b, c);
    EXPECT_EQ(textures->getRenderTexture({64, 32}, ECF_A8R8G8B8), b);
    EXPECT_FALSE(a->hasMipMaps());
}

TEST_F(TextureManager, ProceduralTexturesHoldTheirTexels)
{
    irr::video::ITexture* rot = textures->getEngineTexture("RandRot");
    ASSERT_NE(rot, nullptr);
    EXPECT_EQ(textures->getRandRotTexture(), rot);
    EXPECT_EQ(rot->getSize(), irr::core::dimension2du(64, 64));
    EXPECT_FALSE(rot->hasMipMaps());
    // Compares whole vectors, so both the number of texels and their order have to match the
    // generated table.
    EXPECT_EQ(readLevel<uint32_t>(rot), keRandRotTexels());
    irr::video::ITexture* vec = textures->getEngineTexture("RandVec");
    ASSERT_NE(vec, nullptr);
    EXPECT_EQ(readLevel<uint32_t>(vec), keRandVecTexels());
    // Names are matched by case, so "randrot" doesn't find "RandRot"; an unknown name gives null.
    EXPECT_EQ(textures->getEngineTexture("randrot"), nullptr);
    EXPECT_EQ(textures->getEngineTexture("nothing"), nullptr);
}

// The volume's texel centres give back the table's components, excess 128.
TEST_F(TextureManager, TheCurlNoiseVolumeHoldsTheTable)
{
    KeCurlNoise& noise = manager->getCurlNoise();
    // Builds the table first, as the volume is filled from it.
    ASSERT_TRUE(noise.buildCurlNoiseProcedural());
    irr::video::ITexture* volume = textures->getEngineTexture("CurlNoise3D");
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(ext->getTextureKind(volume), EKeTextureKind::Volume);
    EXPECT_EQ(textures->getCurlNoiseTexture(), volume);
    ASSERT_TRUE(ext->setTexture(5, volume));
    // Picks the first voxel and two with differing coordinates on each axis, so that swapped axes
    // would read the wrong place in the table.
    const int voxels[][3] = {{0, 0, 0}, {5, 40, 63}, {63, 1, 17}};
    for (const auto& v : voxels)
    {
        const auto centre = [](int i) { return (i + 0.5f) / 64.f; };
        const SColor got = sample("ps_volume", {centre(v[0]), centre(v[1]), centre(v[2])});
        // The table holds three components per voxel, with x running fastest, then y, then z.
        // Voxel {5, 40, 63} is number 5 + 2560 + 258048 = 260613, so its components start at
        // 781839.
        const size_t at = static_cast<size_t>(3 * (v[0] + v[1] * 64 + v[2] * 64 * 64));
        // Moves a signed component into the byte range: -128 becomes 0, 0 becomes 128 and 127
        // becomes 255.
        const auto excess = [&](int c)
        { return static_cast<irr::u32>(noise.data()[at + c] + 128); };
        EXPECT_EQ(got, SColor(255, excess(0), excess(1), excess(2)))
            << v[0] << ", " << v[1] << ", " << v[2];
    }
}

TEST_F(TextureManager, MeshVerticesBecomeFloatTexels)
{
    irr::scene::SMesh mesh;
    auto* buffer = new irr::scene::SMeshBuffer();
    for (int i = 0; i < 1500; ++i)
    {
        const float k = static_cast<float>(i);
        // The three coordinates differ in sign and scale, so a swapped component would show. All
        // are exact in a float, which lets the checks below compare for equality.
        buffer->Vertices.push_back(
            irr::video::S3DVertex(k, -k, k * 0.25f, 0, 1, 0, SColor(255, 255, 255, 255), 0, 0));
    }
    mesh.addMeshBuffer(buffer);
    buffer->drop();

    irr::video::ITexture* full =
        textures->createMeshVertexTexture(&mesh, "verts", true, 1024, true);
    ASSERT_NE(full, nullptr);
    // With normals each vertex takes two texels, so 1500 vertices need 3000. Rows of 1024 make
    // that three, with 72 texels left over.
    EXPECT_EQ(full->getSize(), irr::core::dimension2du(1024, 3));
    EXPECT_EQ(full->getColorFormat(), irr::video::ECF_A32B32G32R32F);
    const std::vector<float> texels = readLevel<float>(full);
    ASSERT_EQ(texels.size(), 1024u * 3u * 4u);
    // Vertex 1000: row 1, texel (1000 - 512) * 2, its normal beside it.
    const float* position = &texels[(1024 + 976) * 4];
    EXPECT_EQ(position[0], 1000.f);
    EXPECT_EQ(position[1], -1000.f);
    EXPECT_EQ(position[2], 250.f);
    EXPECT_EQ(position[3], 0.f);
    EXPECT_EQ(position[5], 1.f);
    // Row 2 ends after vertex 1499 (texel 951); the rest is zero.
    for (size_t i = (2048 + 952) * 4; i < texels.size(); ++i)
        ASSERT_EQ(texels[i], 0.f) << i;

    irr::video::ITexture* half =
        textures->createMeshVertexTexture(&mesh, "half", false, 1024, false);
    ASSERT_NE(half, nullptr);
    // Without normals a vertex takes one texel, so 1500 fit into two rows.
    EXPECT_EQ(half->getSize(), irr::core::dimension2du(1024, 2));
    const std::vector<uint16_t> halves = readLevel<uint16_t>(half);
    // Vertex 1027 is the fourth texel of the second row, and the first of its four values is x =
    // 1027.
    EXPECT_EQ(halves[(1024 + 3) * 4], keFloatToHalfTruncated(1027.f));

    KeLogCapture log;
    // A name already in use is refused even for the same mesh and settings; the existing texture
    // isn't returned.
    EXPECT_EQ(textures->createMeshVertexTexture(&mesh, "verts", true, 1024, true), nullptr);
    EXPECT_TRUE(log.contains("ERROR: Mesh vertex texture 'verts' already exist"));
}

TEST_F(TextureManager, AFloatCopyKeepsTheRedChannel)
{
    // Red is 51, green 0 and blue 255, so only a copy of the red channel gives 51 / 255 = 0.2; a
    // brightness or another channel would differ.
    const std::string file = writeImage("grey.png", {4, 2}, SColor(255, 51, 0, 255));
    irr::video::ITexture* copy = textures->getTextureR32F(file.c_str());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getColorFormat(), irr::video::ECF_R32F);
    EXPECT_EQ(ext->findTexture((file + "_r32f").c_str()), copy);
    EXPECT_EQ(textures->getTextureR32F(file.c_str()), copy);
    const std::vector<float> texels = readLevel<float>(copy);
    // One float per texel, so 4 * 2 = 8 values.
    ASSERT_EQ(texels.size(), 8u);
    for (const float v : texels)
        EXPECT_FLOAT_EQ(v, 0.2f);
    EXPECT_EQ(textures->getTextureR32F((dir / "missing.png").string().c_str()), nullptr);
}

// Engine-filled chains start at zero on every level and face.
TEST_F(TextureManager, ManualMipChainsAreFullAndCleared)
{
    irr::video::ITexture* cube =
        textures->createTextureCubeManualMipMap(16, irr::video::ECF_A8R8G8B8, "probe");
    ASSERT_NE(cube, nullptr);
    // Sizes 16, 8, 4, 2 and 1 make five levels.
    EXPECT_EQ(ext->getMipLevelCount(cube), 5);
    for (int level = 0; level < 5; ++level)
        for (int face = 0; face < 6; ++face)
        {
            SKeLockedRect rect;
            SKeTextureLock* lock =
                ext->lockTextureCube(cube, EKeLockMode::ReadOnly, level, face, rect);
            ASSERT_NE(lock, nullptr);
            const auto* bytes = static_cast<const uint8_t*>(rect.bits);
            // Checks every byte of the locked face, whatever the texel format, while the lock is
            // still held.
            EXPECT_TRUE(std::all_of(bytes, bytes + rect.pitch * rect.height,
                                    [](uint8_t b) { return b == 0; }));
            ext->unlockTexture(lock);
        }
    irr::video::ITexture* flat =
        textures->createTexture2dManualMipMap({8, 4}, irr::video::ECF_A16B16G16R16F, "latlong");
    ASSERT_NE(flat, nullptr);
    // The longer side sets the count: 8 by 4, 4 by 2, 2 by 1 and 1 by 1 are four levels.
    EXPECT_EQ(ext->getMipLevelCount(flat), 4);
    for (int level = 0; level < 4; ++level)
    {
        const auto halves = readLevel<uint16_t>(flat, level);
        EXPECT_TRUE(std::all_of(halves.begin(), halves.end(), [](uint16_t h) { return h == 0; }));
    }
    KeLogCapture log;
    // The format differs from the first request, but the name is taken, so the result is null.
    EXPECT_EQ(textures->createTexture2dManualMipMap({8, 4}, irr::video::ECF_A8R8G8B8, "latlong"),
              nullptr);
    EXPECT_TRUE(
        log.contains("CKeTextureManager::createTexture2dManualMipMap Failed to create texture"));
}

TEST_F(TextureManager, ClearingAVolumeIsRefused)
{
    ASSERT_TRUE(manager->getCurlNoise().buildCurlNoiseProcedural());
    irr::video::ITexture* volume = textures->getCurlNoiseTexture();
    ASSERT_NE(volume, nullptr);
    KeLogCapture log;
    textures->clearTexture(volume);
    // The volume call returns nothing to test, so the log message is the sign of the refusal.
    EXPECT_TRUE(log.contains("CKeTextureManager::clearTexture unsupported type"));
}

// Until the render services have their filter effects, nothing is
// pre-filtered and nothing is left behind.
TEST_F(TextureManager, PreFilteringWithoutTheFilterEffectsFails)
{
    const std::string file = writeImage("env.png", {8, 4}, kFaceColors[2]);
    KeLogCapture log;
    // The source file is valid and loads, so the null comes from the filter step, as the message
    // confirms.
    EXPECT_EQ(textures->getFilteredTexture(file.c_str()), nullptr);
    EXPECT_TRUE(log.contains("CKeRenderServices::renderReflectionMapFilteredLatLong "
                             "EffectReflectionMapFilterLatLong is not initialized"));
    // A failed filter mustn't leave an empty result under the "_filtered" name, where a later
    // lookup would find it.
    EXPECT_EQ(ext->findTexture((file + "_filtered").c_str()), nullptr);
    // The source was loaded for the filter only and is gone again.
    EXPECT_EQ(ext->findTexture(file.c_str()), nullptr);
}

} // namespace
