// Probe sets in a running engine on OpenGL: six big coloured cubes stand
// around the probes like the walls of a room; every face cell of the atlas
// shows the wall in its direction, the spherical harmonics of each probe
// give back the colour of each side, and the positions texture holds the
// probes. The set's sizes, names and failures follow.
#include "render/CKeManager.h"
#include "render/CKeProbes.h"
#include "render/CKeRenderServices.h"
#include "render/images/KeHalfFloat.h"
#include "scene/KeCubeMaps.h"
#include "tests/KeLogCapture.h"
#include "tests/support/KeTestEngine.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>

using namespace irr;

namespace
{
constexpr u32 kSide = 16;

// +X, -X, +Y, -Y, +Z, -Z: the atlas's face order.
const std::array<core::vector3df, 6> kAxes = {
    {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
const std::array<std::array<float, 3>, 6> kWalls = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}}};

// The second-order basis the harmonics are projected on.
std::array<float, 9> basis(const core::vector3df& d)
{
    return {0.282095f,
            0.488603f * d.Y,
            0.488603f * d.Z,
            0.488603f * d.X,
            1.092548f * d.X * d.Y,
            1.092548f * d.Y * d.Z,
            0.315392f * (3 * d.Z * d.Z - 1),
            1.092548f * d.X * d.Z,
            0.546274f * (d.X * d.X - d.Y * d.Y)};
}

int nearestWall(const std::array<float, 3>& c)
{
    int best = -1;
    float bestDistance = 1e30f;
    for (int wall = 0; wall < 6; ++wall)
    {
        float distance = 0;
        for (int i = 0; i < 3; ++i)
            distance += (c[size_t(i)] - kWalls[size_t(wall)][size_t(i)]) *
                        (c[size_t(i)] - kWalls[size_t(wall)][size_t(i)]);
        if (distance < bestDistance)
        {
            best = wall;
            bestDistance = distance;
        }
    }
    return best;
}

class ProbesDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.start(video::EDT_OPENGL, 64, 64));
        device = engine.device();
        manager = engine.running()->manager.get();
        ext = manager->getVideoDriverExt();
    }

    KeIrrPtr<CKeProbes> makeSet(const char* name, u32 side, u32 count)
    {
        auto set = KeIrrPtr<CKeProbes>::adopt(new CKeProbes(name, device->getVideoDriver(), manager));
        EXPECT_TRUE(set->init());
        return set->create(side, count) ? set : KeIrrPtr<CKeProbes>();
    }

    // Walls of 8 units centred 6 units out: from anywhere within a unit
    // of the origin each axis meets its own wall.
    void buildRoom()
    {
        scene::ISceneManager* smgr = device->getSceneManager();
        for (size_t i = 0; i < kAxes.size(); ++i)
        {
            scene::IMeshSceneNode* wall = smgr->addCubeSceneNode(8, nullptr, -1, kAxes[i] * 6);
            wall->setMaterialFlag(video::EMF_LIGHTING, false);
            const auto& c = kWalls[i];
            smgr->getMeshManipulator()->setVertexColors(
                wall->getMesh(),
                video::SColor(255, u32(c[0] * 255), u32(c[1] * 255), u32(c[2] * 255)));
        }
    }

    std::vector<float> readFloats(video::ITexture* texture)
    {
        std::vector<float> out;
        core::dimension2du size;
        CKeRenderServices* services = manager->getRenderServices();
        services->setRenderTargets(&texture, 1, false, false, video::SColor(0));
        EXPECT_TRUE(ext->readTargetFloats(0, out, size));
        services->setRenderTargets(nullptr, 0, false, false, video::SColor(0));
        EXPECT_EQ(size, texture->getSize());
        return out;
    }

    KeLogCapture log;
    KeTestEngine engine;
    IrrlichtDevice* device = nullptr;
    CKeManager* manager = nullptr;
    IKeVideoDriverExt* ext = nullptr;
};

TEST_F(ProbesDisplayTest, EachProbeSeesAndSumsUpTheWallsAroundIt)
{
    buildRoom();
    const KeIrrPtr<CKeProbes> set = makeSet("Room", kSide, 2);
    ASSERT_TRUE(set) << log.text();
    const std::array<core::vector3df, 2> where = {{{0, 0, 0}, {1, 0.5f, -0.5f}}};
    ASSERT_TRUE(set->setProbe(0, where[0], 3));
    ASSERT_TRUE(set->setProbe(1, where[1], 5));
    ASSERT_TRUE(set->render(keRenderSceneIntoTarget, true)) << log.text();
    EXPECT_TRUE(set->isRendered());

    // The middle of face f of probe i looks straight along axis f.
    const std::vector<float> atlas = readFloats(set->getRenderTexture());
    ASSERT_EQ(atlas.size(), size_t{6 * kSide * 2 * kSide * 4});
    const std::vector<float> sh = readFloats(set->getHarmonicsTexture());
    ASSERT_EQ(sh.size(), size_t{9 * 2 * 4});
    for (u32 probe = 0; probe < 2; ++probe)
        for (u32 face = 0; face < 6; ++face)
        {
            const u32 x = face * kSide + kSide / 2;
            const u32 y = probe * kSide + kSide / 2;
            const float* texel = &atlas[(size_t{y} * 6 * kSide + x) * 4];
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(texel[c], kWalls[face][size_t(c)], 0.01)
                    << "probe " << probe << " face " << face;

            // The harmonics, evaluated towards the face, come nearest to its wall.
            const std::array<float, 9> y9 = basis(kAxes[face]);
            std::array<float, 3> colour{};
            for (size_t k = 0; k < 9; ++k)
                for (size_t c = 0; c < 3; ++c)
                    colour[c] += sh[(size_t{probe} * 9 + k) * 4 + c] * y9[k];
            EXPECT_EQ(nearestWall(colour), int(face))
                << "probe " << probe << " face " << face << ": " << colour[0] << " " << colour[1]
                << " " << colour[2];
        }

    // Texel i of "pos": (x, y, z, radius) of probe i in half floats.
    SKeLockedRect rect;
    SKeTextureLock* lock =
        ext->lockTexture2D(set->getPositionsTexture(), EKeLockMode::ReadOnly, 0, rect);
    ASSERT_NE(lock, nullptr);
    for (u32 probe = 0; probe < 2; ++probe)
    {
        uint16_t texel[4];
        std::memcpy(texel, static_cast<const uint8_t*>(rect.bits) + probe * rect.pitch, 8);
        EXPECT_EQ(keHalfToFloat(texel[0]), where[probe].X);
        EXPECT_EQ(keHalfToFloat(texel[1]), where[probe].Y);
        EXPECT_EQ(keHalfToFloat(texel[2]), where[probe].Z);
        EXPECT_EQ(keHalfToFloat(texel[3]), probe == 0 ? 3.0f : 5.0f);
    }
    ext->unlockTexture(lock);
}

TEST_F(ProbesDisplayTest, SizesNamesAndFailures)
{
    const KeIrrPtr<CKeProbes> set = makeSet("Four", 64, 4);
    ASSERT_TRUE(set) << log.text();
    const struct
    {
        video::ITexture* texture;
        const char* name;
        core::dimension2du size;
    } textures[] = {{set->getFaceTexture(), "Four.face", {64, 64}},
                    {set->getUvTexture(), "Four.uv", {384, 256}},
                    {set->getRenderTexture(), "Four.render", {384, 256}},
                    {set->getHarmonicsTexture(), "Four.sh", {9, 4}},
                    {set->getPositionsTexture(), "Four.pos", {1, 4}}};
    for (const auto& t : textures)
    {
        ASSERT_NE(t.texture, nullptr) << t.name;
        EXPECT_EQ(t.texture->getSize(), t.size) << t.name;
        EXPECT_EQ(ext->findTexture(t.name), t.texture) << t.name;
    }

    EXPECT_FALSE(set->setProbe(4, {0, 0, 0}, 1));
    EXPECT_TRUE(log.contains("invalid probe idx(4) > num probes (4)"));
    EXPECT_FALSE(makeSet("Four", 8, 1));
    EXPECT_TRUE(log.contains("Error, probe texture 'Four.face' already exists"));

    // The positions cannot be written while someone else has them locked:
    // the render fails and the set stays unrendered.
    SKeLockedRect rect;
    SKeTextureLock* lock =
        ext->lockTexture2D(set->getPositionsTexture(), EKeLockMode::ReadWrite, 0, rect);
    ASSERT_NE(lock, nullptr);
    EXPECT_FALSE(set->render({}, true));
    EXPECT_TRUE(log.contains("failed to lock Probes Texture pos"));
    EXPECT_FALSE(set->isRendered());
    ext->unlockTexture(lock);
    EXPECT_TRUE(set->render({}, true)) << "texture space only: " << log.text();
    EXPECT_TRUE(set->isRendered());

    // Released, the names are free again.
    set->release();
    EXPECT_EQ(ext->findTexture("Four.face"), nullptr);
    EXPECT_TRUE(makeSet("Four", 8, 1));
}

} // namespace
