/*
 * Feeds sound and damaged images, meshes and encoded mesh bytes to the engine's data-file loading
 * and checks both the result and the log text. Small builders make the files in memory. The
 * fixture then hands the bytes straight to the video driver, or writes them to a temporary
 * directory for keLoadTexture and keLoadMesh. A refused image comes back from the driver as a 1 x
 * 1 picture and from the engine as null. One log capture serves a whole test, so an earlier
 * message can satisfy a later check unless the expected text names the file or the lines are
 * cleared.
 */
#include "render/files/KeDataFiles.h"

#include "core/KeLog.h"
#include "pack/KeFileSystem.h"
#include "render/CKeManager.h"
#include "render/files/CKeImageLoader.h"
#include "render/files/KeMeshTransfer.h"
#include "tests/KeLogCapture.h"
#include "tests/render/KeTestDevice.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Bytes is only an alias of a std::vector, so argument-dependent lookup searches std and not this
// namespace; the operator is found because its callers sit in the same namespace. The left operand
// is taken by value, which lets a chain of + append to one temporary.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A plain literal converts to a view that ends at its first NUL. Data with NULs inside has to come
// as a string_view with an explicit length, as quadLwo does.
Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// A top-down 24-bit TGA of one colour (blue, green, red).
Bytes tga(unsigned width, unsigned height, const Bytes& bgr)
{
    // Width and height take two bytes each, low byte first: 300 becomes 44, 1. The casts drop
    // anything above 16 bits, so neither side may exceed 65535.
    Bytes file = {0,
                  0,
                  2,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  uint8_t(width),
                  uint8_t(width >> 8),
                  uint8_t(height),
                  uint8_t(height >> 8),
                  24,
                  0x20};
    // The colour is appended once per pixel, so bgr must hold exactly three bytes or the data no
    // longer matches the header.
    for (unsigned i = 0; i < width * height; ++i)
        file.insert(file.end(), bgr.begin(), bgr.end());
    return file;
}

// The count must not exceed the size, because the unsigned subtraction would wrap. For short.tga,
// 18 header bytes and 48 pixel bytes lose 5, which leaves 14 whole pixels and one stray byte.
Bytes cut(Bytes bytes, size_t count)
{
    bytes.resize(bytes.size() - count);
    return bytes;
}

// A Radiance picture of one colour whose rows are runs: a few hundred bytes
// a row whatever the width.
Bytes runLengthHdr(unsigned width, unsigned height)
{
    // The size line puts the height first, so -Y takes the height and +X the width.
    Bytes file = bytesOf("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) +
                         " +X " + std::to_string(width) + "\n");
    // Every row begins with its width, high byte first: 8192 becomes 32, 0.
    Bytes row = {2, 2, uint8_t(width >> 8), uint8_t(width)};
    // A row stores its four channels one after another, and each channel's runs have to cover the
    // full width before the next begins.
    for (const uint8_t value : {128, 128, 128, 129})
        for (unsigned left = width; left > 0;)
        {
            // A run is written as 128 plus its length in one byte, so 127 is the longest that
            // fits. A width of 8192 needs 64 full runs and one of 64, which is 130 bytes a channel
            // and 524 bytes a row with the four leading bytes.
            const unsigned run = std::min(left, 127u);
            row = row + Bytes{uint8_t(128 + run), value};
            left -= run;
        }
    file.reserve(file.size() + row.size() * height);
    for (unsigned y = 0; y < height; ++y)
        file.insert(file.end(), row.begin(), row.end());
    return file;
}

// Gives each test its own null-driver device, manager, scratch directory and log capture. The
// manager has to be created before anything is loaded, since the tests reach the engine's image
// loader and its budget through it.
class DataFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(device);
        manager = KeIrrPtr<CKeManager>::adopt(new CKeManager(device.get()));
        ASSERT_TRUE(manager->succeeded());
        dir = std::filesystem::temp_directory_path() /
              ("kest-data-files-" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        std::filesystem::create_directories(dir);
    }
    // Takes the subdirectories that tests create along with the files they write.
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The driver's image loading as any Irrlicht loader sees it.
    KeIrrPtr<irr::video::IImage> load(const Bytes& bytes, const char* name)
    {
        // Irrlicht wants a non-const pointer, hence the cast. The final false leaves the memory
        // with the caller, so the vector must outlive the read file.
        auto file =
            KeIrrPtr<irr::io::IReadFile>::adopt(device->getFileSystem()->createMemoryReadFile(
                const_cast<uint8_t*>(bytes.data()), irr::s32(bytes.size()), name, false));
        // Irrlicht's create functions return a reference that the caller has to drop; adopt takes
        // it over without grabbing a second one.
        return KeIrrPtr<irr::video::IImage>::adopt(
            device->getVideoDriver()->createImageFromFile(file.get()));
    }
    std::string write(const std::string& name, const Bytes& bytes)
    {
        const std::filesystem::path path = dir / name;
        // The stream is a temporary that closes at the end of this statement, so the content is on
        // disk before the path is handed to a loader. Binary mode keeps line-end bytes as they
        // are.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }

    // Members go in reverse order of declaration: the log capture ends first, then the manager is
    // released, and the device it was built on goes last.
    KeIrrPtr<irr::IrrlichtDevice> device = keTestDevice(irr::video::EDT_NULL);
    KeIrrPtr<CKeManager> manager;
    std::filesystem::path dir;
    KeLogCapture log;
};

// One picture that must be refused. The name serves as the name of the memory file, as the file
// name on disk and, with its punctuation replaced, as the name of the test case.
struct HostileImage
{
    const char* name;
    Bytes bytes;
    // A piece of the expected log message, matched anywhere in the log.
    const char* error;
};

// Each of these crashed one of Irrlicht's own loaders or would have made it
// allocate what the file cannot justify.
const HostileImage kHostileImages[] = {
    {"tex.wal", Bytes(64, 0xFF), "the image format \".wal\" is not supported"},
    {"tex.", Bytes(64, 0xFF), "the content is no supported image format"},
    {"tex.pcx", Bytes{10, 5, 1, 8} + Bytes(124, 0xFF),
     "the image format \".pcx\" is not supported"},
    {"tex.psd", bytesOf("8BPS") + Bytes(60, 0xFF), "the image format \".psd\" is not supported"},
    {"tex.tga",
     Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 24, 0} + Bytes(46, 0xFF),
     "the picture does not fit"},
    {"short.tga", cut(tga(4, 4, {1, 2, 3}), 5), "truncated pixel data"},
    {"tex.rgbe", bytesOf("#?RGBE\n\n-Y 64 +X 64\n") + Bytes{2, 2, 0, 64, 0xFF, 0xFF},
     "no Radiance picture"},
    {"tex.bmp", Bytes{'B', 'M'} + Bytes(62, 0xFF), "truncated header"},
    {"tex.png", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'} + Bytes(56, 0xFF),
     "damaged header"},
    // libjpeg errors out in its own words; under Irrlicht's loader the
    // segment longer than the file read past the end of the buffer.
    {"tex.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8, 0xFF, 0xFF, 0xFF, 0xFF} + Bytes(53, 0), ""},
    {"skip.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF} + Bytes(58, 0x11), ""},
};

class HostileImages : public DataFiles, public ::testing::WithParamInterface<HostileImage>
{
};

// Sends each picture down both routes, first from memory through the driver and then from disk
// through keLoadTexture.
TEST_P(HostileImages, AreRefusedByNameAndNeverReachIrrlichtsLoaders)
{
    const HostileImage& hostile = GetParam();
    const auto image = load(hostile.bytes, hostile.name);
    // What Irrlicht's own loading gets: the 1 x 1 stand-in.
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getDimension(), irr::core::dimension2du(1, 1));
    // The log is checked before the second load on purpose: at this point the messages can only
    // stem from the driver's route.
    EXPECT_TRUE(log.contains(std::string("Image '") + hostile.name + "' refused: ")) << log.text();
    EXPECT_TRUE(log.contains(hostile.error)) << log.text();
    // What the engine's own loading gets: nothing.
    EXPECT_EQ(keLoadTexture(device.get(), write(hostile.name, hostile.bytes)), nullptr);
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// "tex.wal" becomes "tex_wal". Two rows whose names differ only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Images, HostileImages, ::testing::ValuesIn(kHostileImages),
                         [](const auto& testInfo)
                         {
                             std::string name = testInfo.param.name;
                             // std::isalnum is undefined for negative values other than EOF, and a
                             // plain char may be negative, hence the cast.
                             for (char& c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// The counterpart to the refusals: sound pictures must pass through the same loader with their
// real size and colour.
TEST_F(DataFiles, EngineFormatsDecode)
{
    const auto image = load(tga(3, 2, {0, 0, 255}), "red.tga");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getDimension(), irr::core::dimension2du(3, 2));
    // The file stores blue, green, red as 0, 0, 255, while SColor takes alpha first and then red,
    // so the pixel reads as opaque red.
    EXPECT_EQ(image->getPixel(2, 1), irr::video::SColor(255, 255, 0, 0));
    std::ifstream in(KEST_SOURCE_DIR "/fuzz/render/corpus/jpeg/shot.jpg", std::ios::binary);
    const Bytes jpeg((std::istreambuf_iterator<char>(in)), {});
    const auto photo = load(jpeg, "shot.jpg");
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->getDimension(), irr::core::dimension2du(24, 16));
    EXPECT_FALSE(log.contains("refused")) << log.text();
}

// The file's own size gives no hint of the cost: 524 bytes a row times 8192 rows is about 4 MB.
// The check has to go by the decoded size.
TEST_F(DataFiles, ARunLengthPictureThatExpandsPastTheBudgetIsRefused)
{
    // 8192 x 8192 from 4 MB of runs: 1.5 GB while decoding.
    const Bytes huge = runLengthHdr(8192, 8192);
    const auto image = load(huge, "sky.hdr");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getDimension(), irr::core::dimension2du(1, 1));
    EXPECT_TRUE(log.contains("Image 'sky.hdr' refused: no Radiance picture that fits in the "
                             "512 MB left of the image memory budget"))
        << log.text();
}

// The null driver holds no pixels; the display tests count the textures an
// OpenGL driver holds.
TEST_F(DataFiles, TheBudgetIsTheManagers)
{
    // The loader is looked up from the driver to show that a budget set on the manager arrives at
    // the very loader the driver uses.
    CKeImageLoader* loader = keFindImageLoader(device->getVideoDriver());
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->getMemoryBudget(), KE_IMAGE_MEMORY_BUDGET_DEFAULT);
    manager->setImageMemoryBudget(64 << 10);
    EXPECT_EQ(loader->getMemoryBudget(), 64u << 10);
    // 40 x 40 takes 19 KB while decoding.
    const std::string first = write("first.tga", tga(40, 40, {0, 255, 0}));
    irr::video::ITexture* texture = keLoadTexture(device.get(), first);
    ASSERT_TRUE(texture);
    // Asking again for the same path must return the texture already held, not a second copy.
    EXPECT_EQ(keLoadTexture(device.get(), first), texture);
    // 16 KB lies below the 19 KB that a 40 x 40 picture needs, whereas the 64 KB set before lay
    // above it.
    manager->setImageMemoryBudget(16 << 10);
    // The pixels equal those of the first file, but the name must be new: under the old path the
    // held texture would come back without any decoding.
    EXPECT_EQ(keLoadTexture(device.get(), write("second.tga", tga(40, 40, {0, 255, 0}))), nullptr);
    // The message counts in whole megabytes, and a budget of 16 KB reads as 1 MB there.
    EXPECT_TRUE(log.contains("second.tga' refused: the picture does not fit in the 1 MB left"))
        << log.text();
}

TEST_F(DataFiles, ADirectoryIsNoImageAndNoMesh)
{
    // Both directories carry extensions that the engine supports, so a check of the name alone
    // would let them through.
    std::filesystem::create_directories(dir / "folder.png");
    std::filesystem::create_directories(dir / "folder.obj");
    const std::string image = (dir / "folder.png").string();
    // Irrlicht's own path opens the directory; the loader refuses it unread.
    irr::video::ITexture* standIn = device->getVideoDriver()->getTexture(image.c_str());
    ASSERT_TRUE(standIn);
    EXPECT_TRUE(log.contains("a directory is no image")) << log.text();
    device->getVideoDriver()->removeTexture(standIn);
    EXPECT_EQ(keLoadTexture(device.get(), image), nullptr);
    EXPECT_TRUE(log.contains("folder.png' is a directory, not a data file")) << log.text();
    EXPECT_EQ(keLoadMesh(device.get(), (dir / "folder.obj").string()), nullptr);
    EXPECT_TRUE(log.contains("folder.obj' is a directory, not a data file")) << log.text();
}

TEST_F(DataFiles, OnlyTheEngineMeshFormatsAreRead)
{
    // The header announces 999999999 vertices and none follow. The refusal must name the format,
    // which shows that it rests on the extension and not on the count.
    const std::string ply =
        write("mesh.ply", bytesOf("ply\nformat ascii 1.0\nelement vertex 999999999\n"));
    EXPECT_EQ(keLoadMesh(device.get(), ply), nullptr);
    EXPECT_TRUE(log.contains("mesh.ply' refused: the mesh format \".ply\" is not supported"))
        << log.text();
    EXPECT_FALSE(keIsMeshFileName("a.3ds"));
    // The extension is compared without regard to case.
    EXPECT_TRUE(keIsMeshFileName("A.OBJ"));
    irr::scene::IAnimatedMesh* cube =
        keLoadMesh(device.get(), KEST_SOURCE_DIR "/examples/hello/cube.obj");
    ASSERT_TRUE(cube);
    EXPECT_GT(cube->getMesh(0)->getMeshBufferCount(), 0u);
    // A second load of the same path hands back the same mesh object.
    EXPECT_EQ(keLoadMesh(device.get(), KEST_SOURCE_DIR "/examples/hello/cube.obj"), cube);
}
struct HostileObj
{
    // Used unchanged as the test case's name, so it may hold only letters, digits and underscores
    // and must not repeat.
    const char* name;
    const char* text;
    const char* error;
};

// Indices the file never defined, and numbers that are none.
const HostileObj kHostileObjs[] = {
    {"PositionPastTheEnd", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", "bad \"f\" on line 4"},
    {"ZeroIndex", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", "bad \"f\" on line 4"},
    {"NegativePastTheStart", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -1 -2 -4\n", "bad \"f\" on line 4"},
    {"HugeIndex", "v 0 0 0\nf 1 99999999999999999999999 1\n", "bad \"f\" on line 2"},
    {"UvNeverDefined", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/1 3/1\n", "bad \"f\" on line 4"},
    {"NormalNeverDefined", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//7 2//7 3//7\n", "bad \"f\" on line 4"},
    {"TwoCorners", "v 0 0 0\nv 1 0 0\nf 1 2\n", "bad \"f\" on line 3"},
    {"NotANumber", "v 0 nan 0\n", "bad \"v\" on line 1"},
    {"Garbage", "v 1e999 0 0\n", "bad \"v\" on line 1"},
    {"MissingCoordinate", "v 0 0\n", "bad \"v\" on line 1"},
};

class HostileObjs : public DataFiles, public ::testing::WithParamInterface<HostileObj>
{
};

// All cases use the same file name; each test has a fresh fixture, so no mesh of another case can
// be found under it.
TEST_P(HostileObjs, AreRefusedWithTheLine)
{
    const std::string path = write("hostile.obj", bytesOf(GetParam().text));
    EXPECT_EQ(keLoadMesh(device.get(), path), nullptr);
    EXPECT_TRUE(log.contains("hostile.obj' refused: " + std::string(GetParam().error)))
        << log.text();
}

INSTANTIATE_TEST_SUITE_P(Meshes, HostileObjs, ::testing::ValuesIn(kHostileObjs),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Irrlicht's conventions: X mirrored, V flipped, fans wound the other way,
// vertex colours from the diffuse colour, one buffer per material.
TEST_F(DataFiles, ObjMeshesComeOutAsIrrlichtBuildsThem)
{
    // The .obj names this library by its bare file name, so it has to lie in the same directory
    // before the mesh is loaded.
    write("two.mtl", bytesOf("newmtl red\nKd 1 0 0\nd 0.5\nnewmtl plain\nKd 0 0 1\n"));
    // The second face counts back from the latest position: with four defined, -4 -3 -2 are
    // positions 1, 2 and 3. It has neither texture coordinates nor a normal.
    const std::string path =
        write("two.obj", bytesOf("mtllib two.mtl\nv 1 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\n"
                                 "vt 0.25 0.25\nvn 0 0 -1\nusemtl red\nf 1/1/1 2/1/1 3/1/1 4/1/1\n"
                                 "usemtl plain\nf -4 -3 -2\n"));
    irr::scene::IAnimatedMesh* mesh = keLoadMesh(device.get(), path);
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->getMesh(0)->getMeshBufferCount(), 2u);
    irr::scene::IMeshBuffer* red = mesh->getMesh(0)->getMeshBuffer(0);
    ASSERT_EQ(red->getVertexCount(), 4u);
    // A face of four corners is split into a fan of two triangles, which makes six indices over
    // four shared vertices.
    ASSERT_EQ(red->getIndexCount(), 6u);
    const auto* vertices = static_cast<const irr::video::S3DVertex*>(red->getVertices());
    // The second corner is "v 2 0 0"; mirroring X gives -2.
    EXPECT_EQ(vertices[1].Pos, irr::core::vector3df(-2, 0, 0));
    // V is flipped as 1 - 0.25 = 0.75, while U stays as it is.
    EXPECT_EQ(vertices[1].TCoords, irr::core::vector2df(0.25f, 0.75f));
    EXPECT_EQ(vertices[1].Normal, irr::core::vector3df(0, 0, -1));
    // The alpha comes from "d 0.5": 0.5 * 255 = 127.5, rounded up to 128. Red comes from Kd, and
    // any alpha below full also selects the transparent material checked next.
    EXPECT_EQ(vertices[1].Color, irr::video::SColor(128, 255, 0, 0));
    EXPECT_EQ(red->getMaterial().MaterialType, irr::video::EMT_TRANSPARENT_VERTEX_ALPHA);
    const irr::u16* indices = red->getIndices();
    // The fan 0 1 2, 0 2 3 comes out with each triangle reversed, which makes up for the mirrored
    // X. The extra parentheses keep the macro from splitting its arguments at the commas inside
    // the braces.
    EXPECT_EQ((std::vector<irr::u16>(indices, indices + 6)),
              (std::vector<irr::u16>{2, 1, 0, 3, 2, 0}));
    irr::scene::IMeshBuffer* plain = mesh->getMesh(0)->getMeshBuffer(1);
    // This material has no "d" line, so its alpha stays at 255.
    EXPECT_EQ(plain->getMaterial().DiffuseColor, irr::video::SColor(255, 0, 0, 255));
    // Without normals in the file they are worked out: the face looks along -Z
    // once mirrored and wound back.
    const auto* computed = static_cast<const irr::video::S3DVertex*>(plain->getVertices());
    // Only the axis is checked here; the absolute value accepts a normal along either direction of
    // Z.
    EXPECT_NEAR(std::abs(computed[0].Normal.Z), 1.f, 1e-5f);
}
// The smallest text .x mesh Irrlicht reads: a quad of two triangles with a
// normal and texture coordinates.
constexpr std::string_view kQuadX = "xof 0303txt 0032\n"
                                    "Mesh {\n"
                                    " 4;\n"
                                    " 0.0;0.0;0.0;,\n"
                                    " 1.0;0.0;0.0;,\n"
                                    " 1.0;1.0;0.0;,\n"
                                    " 0.0;1.0;0.0;;\n"
                                    " 2;\n"
                                    " 3;0,1,2;,\n"
                                    " 3;0,2,3;;\n"
                                    " MeshNormals {\n"
                                    "  1;\n"
                                    "  0.0;0.0;-1.0;;\n"
                                    "  2;\n"
                                    "  3;0,0,0;,\n"
                                    "  3;0,0,0;;\n"
                                    " }\n"
                                    " MeshTextureCoords {\n"
                                    "  4;\n"
                                    "  0.0;0.0;,\n"
                                    "  1.0;0.0;,\n"
                                    "  1.0;1.0;,\n"
                                    "  0.0;1.0;;\n"
                                    " }\n"
                                    "}\n";

// The quad's text with one piece replaced.
Bytes quadX(std::string_view from, std::string_view to)
{
    // Only the first match is replaced, so the piece must be long enough to hit the right spot: "
    // 4;\n 0.0" meets the vertex count and not the later count of texture coordinates. A piece
    // that is not found leaves the quad sound, and a test expecting a refusal then fails.
    std::string text(kQuadX);
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return bytesOf(text);
}

// Writes the lowest "size" bytes of the value, highest first. With size 4 the shifts are 24, 16, 8
// and 0, so 14 becomes 0, 0, 0, 14; bytes above the size are dropped.
Bytes bigEndian(uint32_t value, int size)
{
    Bytes bytes;
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(value >> shift));
    return bytes;
}

Bytes lwoChunk(std::string_view tag, Bytes data)
{
    if (data.size() % 2)
        data.push_back(0);
    return bytesOf(tag) + bigEndian(uint32_t(data.size()), 4) + data;
}

// A LightWave object of one quad on one surface; the polygon names the
// surface by its index into the tag list.
Bytes quadLwo(uint16_t surfaceTag = 0)
{
    // The float's bits are copied with memcpy because reading them through a cast pointer would
    // break the aliasing rules. 1.0 comes out as 3F 80 00 00.
    const auto coordinate = [](float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return bigEndian(bits, 4);
    };
    Bytes points;
    // Twelve numbers make four points of x, y and z, in the order in which the polygon below
    // refers to them.
    for (const float xyz : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 0.f, 0.f, 1.f, 0.f})
        points = points + coordinate(xyz);
    Bytes colour;
    for (const float rgb : {1.f, 0.5f, 0.25f})
        colour = colour + coordinate(rgb);
    // The explicit lengths 8 and 16 count the NULs inside the literals and must change along with
    // the text. The size 14 that follows COLR covers the three 4-byte colour values and the two
    // bytes after them, so it depends on the colour's length too.
    const Bytes body =
        bytesOf("LWO2") + lwoChunk("TAGS", bytesOf(std::string_view("Default\0", 8))) +
        lwoChunk("LAYR", Bytes(18, 0)) + lwoChunk("PNTS", points) +
        lwoChunk("POLS", bytesOf("FACE") + Bytes{0, 4, 0, 0, 0, 1, 0, 2, 0, 3}) +
        lwoChunk("PTAG", bytesOf("SURF") + Bytes{0, 0} + bigEndian(surfaceTag, 2)) +
        lwoChunk("SURF",
                 bytesOf(std::string_view("Default\0\0\0COLR\0\x0e", 16)) + colour + Bytes{0, 0});
    // The outer size leaves out its own eight bytes of tag and length. The body comes to 178
    // bytes, so the whole file has 186.
    return bytesOf("FORM") + bigEndian(uint32_t(body.size()), 4) + body;
}

// The counterpart of cut: it keeps a number of bytes instead of dropping one. A count beyond the
// size would fill up with zeros, so callers stay below it.
Bytes firstBytes(Bytes bytes, size_t count)
{
    bytes.resize(count);
    return bytes;
}

// Proves that both base files are sound. Without this, the damaged variants made from them could
// be refused for a reason other than their damage.
TEST_F(DataFiles, IrrlichtMeshFormatsLoadThroughAChild)
{
    for (const auto& [name, bytes] :
         {std::pair{"quad.x", bytesOf(kQuadX)}, std::pair{"quad.lwo", quadLwo()}})
    {
        const std::string path = write(name, bytes);
        irr::scene::IAnimatedMesh* mesh = keLoadMesh(device.get(), path);
        ASSERT_TRUE(mesh) << name << ": " << log.text();
        ASSERT_EQ(mesh->getMesh(0)->getMeshBufferCount(), 1u) << name;
        EXPECT_EQ(mesh->getMesh(0)->getMeshBuffer(0)->getIndexCount(), 6u) << name;
        EXPECT_EQ(keLoadMesh(device.get(), path), mesh) << name;
    }
}

// One mesh file that must be refused. The extension in the file name selects the format, and the
// error has to follow directly after "refused: ", so it must match the start of the reason.
struct HostileMesh
{
    const char* name;
    const char* file;
    Bytes bytes;
    const char* error;
};

// Each of these crashed Irrlicht 1.8.5's loader, made it abort or kept it
// busy for good; the ones it merely refuses show the third message.
const HostileMesh kHostileMeshes[] = {
    {"NormalIndexPastTheEnd", "normal.x", quadX("3;0,0,0;,", "3;0,99999999,0;,"),
     "its loader crashed on it"},
    // Within the address-space limit the loader's allocation fails and it
    // gives up; without it (sanitizer builds) it aborts or runs for good.
    {"HugeVertexCountX", "vertices.x", quadX(" 4;\n 0.0", " 4294967295;\n 0.0"), "its loader"},
    {"HugeFaceCountX", "faces.x", quadX(" 2;\n 3;", " 2147483647;\n 3;"), "its loader"},
    {"FFBytesX", "ff.x", Bytes(64, 0xFF), "its loader could not read it"},
    {"TruncatedLwoHeader", "header.lwo", firstBytes(quadLwo(), 21),
     "its loader did not finish in 10 s"},
    {"SurfacePastTheTags", "surface.lwo", quadLwo(6), "its loader crashed on it"},
    {"FFBytesLwo", "ff.lwo", Bytes(64, 0xFF), "its loader could not read it"},
};

class HostileMeshes : public DataFiles, public ::testing::WithParamInterface<HostileMesh>
{
};

// Reaching the log check at all is part of the proof, since a loader crash in this process would
// end the test run. The case that expects the time limit takes those 10 seconds to finish.
TEST_P(HostileMeshes, AreRefusedAndTheViewerLivesOn)
{
    const HostileMesh& hostile = GetParam();
    EXPECT_EQ(keLoadMesh(device.get(), write(hostile.file, hostile.bytes)), nullptr);
    EXPECT_TRUE(log.contains(std::string(hostile.file) + "' refused: " + hostile.error))
        << log.text();
}

INSTANTIATE_TEST_SUITE_P(Meshes, HostileMeshes, ::testing::ValuesIn(kHostileMeshes),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A text .x cut short is read past its end by Irrlicht's loader; whether
// that crashes depends on the heap, so the loader runs only in the child and
// this process builds the mesh from what the child handed back.
TEST_F(DataFiles, ACutTextXFileGivesAMeshOrARefusalButNeverRunsHere)
{
    const Bytes whole = bytesOf(kQuadX);
    // The first 16 bytes are the format line without its line break, so every cut keeps the header
    // whole and ends somewhere in the mesh data.
    for (size_t cut = 16; cut < whole.size(); cut += 23)
    {
        // Without this, a refusal logged for an earlier cut would satisfy the check for this one.
        log.lines.clear();
        // Each cut gets a name of its own so that a mesh already loaded from another cut cannot be
        // returned for it.
        const std::string path = write("cut" + std::to_string(cut) + ".x", firstBytes(whole, cut));
        // Either outcome is accepted, because a late cut may still give a usable mesh; only a
        // missing mesh has to be explained in the log.
        if (!keLoadMesh(device.get(), path))
        {
            EXPECT_TRUE(log.contains("' refused: ")) << cut << ": " << log.text();
        }
    }
}

// What a child hands back is checked before anything is built from it.
TEST_F(DataFiles, AMeshHandedBackIsCheckedBeforeItIsBuilt)
{
    irr::scene::IAnimatedMesh* quad = keLoadMesh(device.get(), write("quad.x", bytesOf(kQuadX)));
    ASSERT_TRUE(quad);
    const std::vector<uint8_t> encoded = keEncodeMesh(*quad->getMesh(0));
    std::string error;
    // The untouched bytes must decode first; only then do the failures below prove anything about
    // the damage.
    ASSERT_TRUE(keDecodeMesh(encoded, device.get(), error)) << error;

    // One byte to overwrite at a fixed offset. With the low byte first, 0x7f at offset 14 raises
    // the vertex count from 4 to 8323076, far more than the data holds, and 4 at offset 16 turns
    // six indices into a number that three does not divide.
    struct Damage
    {
        const char* what;
        size_t at;
        uint8_t value;
    };
    // Header: magic, buffer count; then vertex type, vertex count, index count.
    const Damage damages[] = {
        {"magic", 0, 0x00},         {"no buffers", 4, 0x00},   {"vertex type", 8, 0x07},
        {"vertex count", 14, 0x7f}, {"index count", 16, 0x04},
    };
    for (const Damage& damage : damages)
    {
        // Each round starts from a fresh copy, so exactly one field is wrong at a time.
        std::vector<uint8_t> bad = encoded;
        bad[damage.at] = damage.value;
        EXPECT_FALSE(keDecodeMesh(bad, device.get(), error)) << damage.what;
        EXPECT_FALSE(error.empty()) << damage.what;
    }
    // Begins with no bytes at all and stays below the full length, so every piece tried is
    // incomplete.
    for (size_t cut = 0; cut < encoded.size(); cut += 5)
        EXPECT_FALSE(keDecodeMesh(std::span(encoded).first(cut), device.get(), error)) << cut;
    // An index past the vertices: the first index becomes 4 of a 4-vertex quad.
    std::vector<uint8_t> index = encoded;
    // Five header fields of 4 bytes make 20, and the vertices follow directly. With 4 vertices of
    // 36 bytes the indices begin at 164.
    const size_t firstIndex =
        20 + quad->getMesh(0)->getMeshBuffer(0)->getVertexCount() * sizeof(irr::video::S3DVertex);
    // An index takes two bytes, low byte first, so both are set to be sure the value is 4.
    index[firstIndex] = 4;
    index[firstIndex + 1] = 0;
    EXPECT_FALSE(keDecodeMesh(index, device.get(), error));
    EXPECT_EQ(error, "an index past the vertices");
}
} // namespace
