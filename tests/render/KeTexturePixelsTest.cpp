/*
 * Checks texture data computed on the CPU, the naming of six-face image sets and the reuse of
 * render targets, all without a video device. Rules with many edge cases are run from tables,
 * where a null or zero expectation marks input that must be refused. Packed texels are taken apart
 * by channel() and, where they hold directions, mapped back to -1..1 by unitFromByte(). The tests
 * share no state and can run in any order.
 */
#include "render/KeTexturePixels.h"

#include "render/KeRenderTargetCache.h"

#include <array>
#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <irrlicht/SMesh.h>
#include <irrlicht/SMeshBuffer.h>
#include <limits>

namespace
{

struct FaceSetCase
{
    const char* name;
    const char* base; // null: no set
    const char* extension;
};

// A name passes when either of the two characters before the dot is '0': sky03 by the first, sky10
// by the second, sky11 by neither. Both characters are cut from the base, and faceFile() puts '0'
// and the face digit back.
TEST(TexturePixels, SixFaceSetNames)
{
    const FaceSetCase cases[] = {
        {"sky00.png", "sky", "png"},
        {"sky03.png", "sky", "png"},
        {"sky05.png", "sky", "png"},
        {"textures/sky00.jpg", "textures/sky", "jpg"},
        {"a00.tga", "a", "tga"},
        {"sky10.png", "sky", "png"},  // a '0' just before the dot is enough
        {"a0.png", nullptr, nullptr}, // the dot must stand at index 3 or later
        {"sky11.png", nullptr, nullptr},
        {"sky00.", nullptr, nullptr},
        {"sky00", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const FaceSetCase& c : cases)
    {
        const auto set = keSixFaceSet(c.name);
        ASSERT_EQ(set.has_value(), c.base != nullptr) << c.name;
        if (!set)
            continue;
        EXPECT_EQ(set->base, c.base) << c.name;
        EXPECT_EQ(set->extension, c.extension) << c.name;
    }
    const auto sky = keSixFaceSet("sky00.png");
    ASSERT_TRUE(sky);
    EXPECT_EQ(sky->faceFile(0), "sky00.png");
    EXPECT_EQ(sky->faceFile(5), "sky05.png");
}

// Byte 0 gives -1 and 255 gives 1. No byte gives exactly 0: 128 decodes to about 0.004.
float unitFromByte(uint32_t byte)
{
    return byte / 255.f * 2.f - 1.f;
}

uint32_t channel(uint32_t argb, int shift)
{
    return (argb >> shift) & 0xffu;
}

// Every texel holds (cos, sin) of its angle: decoded it has length 1, which a
// value wrapped past 255 would not.
TEST(TexturePixels, RandRotHoldsUnitVectorsWithoutWrapping)
{
    const std::vector<uint32_t> texels = keRandRotTexels();
    ASSERT_EQ(texels.size(), 64u * 64u);
    uint32_t lowest = 255, highest = 0;
    for (const uint32_t t : texels)
    {
        const float c = unitFromByte(channel(t, 16)), s = unitFromByte(channel(t, 8));
        ASSERT_NEAR(c * c + s * s, 1.f, 0.02f) << std::hex << t;
        EXPECT_EQ(channel(t, 0), 0u);
        EXPECT_EQ(channel(t, 24), 255u);
        lowest = std::min(lowest, channel(t, 16));
        highest = std::max(highest, channel(t, 16));
    }
    EXPECT_LE(lowest, 1u);
    EXPECT_GE(highest, 254u);
    // The first draw of the generator seeded with 0 is 38: an angle of
    // 0.0073, so cos 1 gives 255 and sin 0.0073 gives 128.
    EXPECT_EQ(channel(texels[0], 16), 255u);
    EXPECT_EQ(channel(texels[0], 8), 128u);
    // A second call must repeat the first, so the generator's state may not carry over between
    // calls.
    EXPECT_EQ(keRandRotTexels(), texels);
}

TEST(TexturePixels, RandVecCoversEveryOctantInsideTheUnitBall)
{
    const std::vector<uint32_t> texels = keRandVecTexels();
    ASSERT_EQ(texels.size(), 512u * 512u);
    std::array<int, 8> octants{};
    for (const uint32_t t : texels)
    {
        const float v[3] = {unitFromByte(channel(t, 16)), unitFromByte(channel(t, 8)),
                            unitFromByte(channel(t, 0))};
        ASSERT_LE(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.02f);
        // The three signs form a bit index: (-, +, -) counts in octant 1 + 4 = 5. An even spread
        // puts an eighth of the texels, 32768, in each; the check below asks for more than a
        // tenth, 26214.
        ++octants[(v[0] < 0) | (v[1] < 0) << 1 | (v[2] < 0) << 2];
    }
    for (int octant = 0; octant < 8; ++octant)
        EXPECT_GT(octants[octant], static_cast<int>(texels.size()) / 10) << "octant " << octant;
}

TEST(TexturePixels, CurlNoiseTexelsAreExcess128)
{
    // Three signed bytes make one texel, so 81 bytes give 27. Adding 128 turns -128, 127 and 0
    // into 00, ff and 80 under an opaque alpha.
    std::vector<uint8_t> bytes(81);
    bytes[0] = 0x80; // -128
    bytes[1] = 0x7f; // 127
    bytes[2] = 0;
    KeCurlNoise noise;
    ASSERT_TRUE(noise.loadCurlNoiseBytes(bytes));
    const std::vector<uint32_t> texels = keCurlNoiseTexels(noise);
    ASSERT_EQ(texels.size(), 27u);
    EXPECT_EQ(texels[0], 0xff00ff80u);
    EXPECT_EQ(texels[1], 0xff808080u);
}

struct LayoutCase
{
    uint64_t vertices;
    uint32_t width;
    bool normals;
    uint32_t height; // 0: refused
    uint32_t perRow;
};

// With normals a vertex takes two texels, so 1024 across holds 512 vertices and 1500 of them need
// 3 rows. An odd width leaves its last texel unused: 5 holds 2. A width of 1 cannot hold a vertex
// with its normal and is refused, as is an empty mesh.
TEST(TexturePixels, MeshVertexLayouts)
{
    const LayoutCase cases[] = {
        {1500, 1024, true, 3, 512},   {1500, 1024, false, 2, 1024}, {1024, 1024, false, 1, 1024},
        {1025, 1024, false, 2, 1024}, {3, 5, true, 2, 2},           {0, 1024, false, 0, 0},
        {10, 1, true, 0, 0},
    };
    for (const LayoutCase& c : cases)
    {
        const auto layout = keMeshVertexLayout(c.vertices, c.width, c.normals);
        ASSERT_EQ(layout.has_value(), c.height != 0) << c.vertices << " " << c.width;
        if (!layout)
            continue;
        EXPECT_EQ(layout->width, c.width);
        EXPECT_EQ(layout->height, c.height);
        EXPECT_EQ(layout->verticesPerRow, c.perRow);
    }
}

TEST(TexturePixels, MeshVerticesFillRowsAcrossBuffers)
{
    irr::scene::SMesh mesh;
    for (int b = 0; b < 2; ++b)
    {
        auto* buffer = new irr::scene::SMeshBuffer();
        for (int i = 0; i < 3; ++i)
        {
            // k numbers the vertices 0 to 5 across both buffers, so each texel tells which vertex
            // it came from.
            const float k = static_cast<float>(b * 3 + i);
            buffer->Vertices.push_back(irr::video::S3DVertex(k, k + 0.5f, -k, 0, 0, k, {}, 0, 0));
        }
        mesh.addMeshBuffer(buffer);
        buffer->drop();
    }
    ASSERT_EQ(keMeshVertexCount(mesh), 6u);
    const auto layout = keMeshVertexLayout(6, 8, true); // 4 a row, 2 rows
    ASSERT_TRUE(layout);
    const std::vector<float> texels = keMeshVertexTexels(mesh, *layout, true);
    ASSERT_EQ(texels.size(), 8u * 2u * 4u);
    const auto texel = [&](int x, int y) { return &texels[static_cast<size_t>((y * 8 + x) * 4)]; };
    // Vertex 4 (the second buffer's second) opens row 1: position, then normal.
    EXPECT_EQ(texel(0, 1)[0], 4.f);
    EXPECT_EQ(texel(0, 1)[1], 4.5f);
    EXPECT_EQ(texel(0, 1)[2], -4.f);
    EXPECT_EQ(texel(0, 1)[3], 0.f);
    EXPECT_EQ(texel(1, 1)[2], 4.f);
    // Vertex 3 is the last of row 0 and starts at texel 3 * 2 = 6.
    EXPECT_EQ(texel(6, 0)[0], 3.f);
    // Past the last vertex every texel is zero.
    for (int x = 4; x < 8; ++x)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(texel(x, 1)[c], 0.f);
}

struct HalfCase
{
    float value;
    uint16_t half;
};

// Near 1 a half steps by 1/1024, so an excess of 3/4096 is three quarters of a step and is cut
// off. Below 2^-14 the results are subnormal down to 2^-24; smaller values become zero but keep
// their sign.
TEST(TexturePixels, HalfFloatsAreTruncated)
{
    const HalfCase cases[] = {
        {1.f, 0x3c00},
        {-2.f, 0xc000},
        {1.f + 3.f / 4096.f, 0x3c00}, // rounding would give 0x3c01
        {65504.f, 0x7bff},
        {65535.f, 0x7bff},
        {65536.f, 0x7c00},
        {std::ldexp(1.f, -14), 0x0400},
        {std::ldexp(1.f, -15), 0x0200},
        {std::ldexp(1.f, -24), 0x0001},
        {std::ldexp(1.f, -25), 0x0000},
        {-std::ldexp(1.f, -30), 0x8000},
        {std::numeric_limits<float>::infinity(), 0x7c00},
    };
    for (const HalfCase& c : cases)
        EXPECT_EQ(keFloatToHalfTruncated(c.value), c.half) << c.value;
    // This NaN has only its lowest mantissa bit set. Plain truncation would lose that bit and
    // leave infinity, so the result must still have a nonzero mantissa.
    const uint16_t nan = keFloatToHalfTruncated(std::bit_cast<float>(0x7f800001u));
    EXPECT_EQ(nan & 0x7c00, 0x7c00);
    EXPECT_NE(nan & 0x03ff, 0);
}

TEST(TexturePixels, RenderTargetsAreMadeOncePerSizeAndFormat)
{
    KeRenderTargetCache cache;
    std::vector<std::pair<irr::core::dimension2du, irr::video::ECOLOR_FORMAT>> made;
    std::vector<int> storage(16);
    const auto create = [&](irr::core::dimension2du size, irr::video::ECOLOR_FORMAT format)
    {
        // The request is recorded before the size is tested, so the third call returns null and
        // the others get distinct addresses.
        made.emplace_back(size, format);
        // Stand-in texture pointers, one per creation; the third is refused.
        return made.size() == 3 ? nullptr
                                : reinterpret_cast<irr::video::ITexture*>(&storage[made.size()]);
    };
    using irr::video::ECF_A16B16G16R16F;
    using irr::video::ECF_A8R8G8B8;
    irr::video::ITexture* a = cache.get({640, 360}, ECF_A8R8G8B8, create);
    irr::video::ITexture* b = cache.get({640, 360}, ECF_A16B16G16R16F, create);
    // 320 x 720 has the same area as 640 x 360 but must count as a different size.
    irr::video::ITexture* c = cache.get({320, 720}, ECF_A8R8G8B8, create);
    EXPECT_EQ(c, nullptr);
    irr::video::ITexture* d = cache.get({1280, 2}, ECF_A8R8G8B8, create);
    EXPECT_NE(a, b);
    EXPECT_NE(a, d);
    EXPECT_EQ(cache.get({640, 360}, ECF_A8R8G8B8, create), a);
    EXPECT_EQ(cache.get({640, 360}, ECF_A16B16G16R16F, create), b);
    EXPECT_EQ(cache.get({1280, 2}, ECF_A8R8G8B8, create), d);
    // The refusal is remembered: create is not called again, and the null entry counts towards the
    // cache's size of 4.
    EXPECT_EQ(cache.get({320, 720}, ECF_A8R8G8B8, create), nullptr);
    EXPECT_EQ(made.size(), 4u);
    EXPECT_EQ(cache.size(), 4u);
    // A side of 2^24 is turned down before create is called, so the count of creations stays at 4.
    EXPECT_EQ(cache.get({1u << 24, 1}, ECF_A8R8G8B8, create), nullptr);
    EXPECT_EQ(cache.get({1, 1u << 24}, ECF_A8R8G8B8, create), nullptr);
    EXPECT_EQ(made.size(), 4u);
}

} // namespace
