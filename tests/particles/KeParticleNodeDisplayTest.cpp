// Particle nodes drawn on OpenGL (Xvfb + Mesa) into a 160 x 120 window: a
// fountain whose sprites first rise above the emitter and later fall below
// it, and two overlapping sprites whose order on screen follows sorting.
// The camera sits at z = -10 looking at the origin, so the emitter is at the
// centre of the picture and "up" is towards row 0. Each test runs twice:
// with the engine's sprite effect built for the node's surface, and with
// the built-in sprite shader a node without an effect falls back to.
#include "effects/CKeEffectManager.h"
#include "particles/CKeParticleSystemSceneNode.h"
#include "particles/KeParticleRandom.h"
#include "render/CKeManager.h"
#include "render/IKeSceneNodeExt.h"
#include "render/gl/IKeVideoDriverExt.h"
#include "tests/KeLogCapture.h"
#include "tests/render/KeTestDevice.h"

#include <array>
#include <gtest/gtest.h>

using namespace irr;

namespace
{
constexpr u32 kWidth = 160, kHeight = 120;

class ParticleNodeDisplayTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        keSeedParticleRandom(KE_PARTICLE_RANDOM_START);
        device = sharedDevice();
        ASSERT_TRUE(device) << "no OpenGL device";
        driver = device->getVideoDriver();
        manager = KeIrrPtr<CKeManager>::adopt(new CKeManager(device.get()));
        ext = manager->getVideoDriverExt();
        camera = device->getSceneManager()->addCameraSceneNode(nullptr, {0, 0, -10}, {0, 0, 0});
        ASSERT_GE(keParticleMaterialType(driver, false), 0);
    }

    void TearDown() override
    {
        if (!device)
            return;
        device->getSceneManager()->clear();
        manager.reset();
    }

    // One window for the suite: X servers do not like windows that come and
    // go many times a second.
    static KeIrrPtr<IrrlichtDevice> sharedDevice()
    {
        static const KeIrrPtr<IrrlichtDevice> shared =
            keTestDevice(video::EDT_OPENGL, kWidth, kHeight);
        return shared;
    }

    CKeParticleSystemSceneNode* addNode(bool sorting, uint32_t capacity = 4096)
    {
        KeIrrPtr<CKeFxEmitter> emitter =
            KeIrrPtr<CKeFxEmitter>::adopt(CKeFxEmitter::create(false, capacity, nullptr));
        emitter->setSorting(sorting);
        auto* node = new CKeParticleSystemSceneNode(device->getSceneManager()->getRootSceneNode(),
                                                    device->getSceneManager(), -1, emitter, ext);
        node->drop(); // the root holds it
        return node;
    }

    // Under the effect parameter, the node draws with the engine's sprite
    // effect built for its surface as it is now.
    void dress(CKeParticleSystemSceneNode* node)
    {
        if (!GetParam())
            return;
        std::array<SKeShaderDefine, KE_MAX_SHADER_DEFINES> macros{};
        int count = int(macros.size());
        int baseMaterial = 0;
        ASSERT_TRUE(node->getSurface()->getEffectCompileParameters(baseMaterial, macros.data(),
                                                                   count, nullptr));
        const KeIrrPtr<CKeEffect> effect = manager->getEffectManager()->createEffect(
            KEST_SOURCE_DIR "/data/shaders/Particle.dae", macros.data(), baseMaterial);
        ASSERT_TRUE(effect) << manager->getEffectManager()->getLastError() << log.text();
        ASSERT_TRUE(node->getNodeExt()->setEffect(0, effect.get(), 0, 0));
    }

    // Advances the node to `ms`, draws it alone over black and keeps the
    // frame (rows top first).
    void frame(CKeParticleSystemSceneNode* node, u32 ms)
    {
        node->OnAnimate(ms);
        driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
        camera->OnAnimate(ms);
        camera->render();
        node->render();
        core::dimension2du size;
        EXPECT_TRUE(ext->readPixels(pixels, size));
        EXPECT_EQ(size, core::dimension2du(kWidth, kHeight));
        driver->endScene();
    }

    video::SColor pixel(u32 x, u32 y) const { return pixels[y * kWidth + x]; }

    // Lit pixels in rows [top, bottom).
    int litRows(u32 top, u32 bottom) const
    {
        int lit = 0;
        for (u32 y = top; y < bottom; ++y)
            for (u32 x = 0; x < kWidth; ++x)
                lit += pixel(x, y).getRed() > 40;
        return lit;
    }

    KeLogCapture log;
    KeIrrPtr<IrrlichtDevice> device;
    video::IVideoDriver* driver = nullptr;
    KeIrrPtr<CKeManager> manager;
    IKeVideoDriverExt* ext = nullptr;
    std::vector<video::SColor> pixels;
    scene::ICameraSceneNode* camera = nullptr;
};
} // namespace

TEST_P(ParticleNodeDisplayTest, FountainRisesThenFalls)
{
    CKeParticleSystemSceneNode* node = addNode(false);
    CKeFxEmitter* e = node->getEmitter();
    e->setGeneratorSize(0.2f, 0.f, 0.2f);
    e->setVelocity(0, 6, 0);
    e->setGravity(0, -9.81f, 0);
    e->setLifeTime(3.f, 0.f);
    e->setBirthRate(100.f);
    node->setSpriteSize(0.3f);
    node->setSpriteColor({1.f, 0.2f, 0.2f, 1.f});
    dress(node);
    // The centre row is the emitter's height; a sprite reaches 3 rows below.
    const u32 centre = kHeight / 2;
    u32 ms = 0;
    for (; ms <= 500; ms += 20)
        frame(node, ms);
    EXPECT_GT(litRows(0, centre - 4), 20) << "risen above the emitter";
    EXPECT_EQ(litRows(centre + 6, kHeight), 0) << "nothing below it yet";
    e->setBirthRate(0.f);
    for (; ms <= 1500; ms += 20)
        frame(node, ms);
    EXPECT_GT(litRows(centre + 6, kHeight), 20) << "fallen below the emitter";
    EXPECT_EQ(node->getLastDrawCalls(), 1);
}

TEST_P(ParticleNodeDisplayTest, SortingDrawsTheNearerSpriteOverTheFartherOne)
{
    for (const bool sorting : {true, false})
    {
        SCOPED_TRACE(sorting ? "sorted" : "unsorted");
        CKeParticleSystemSceneNode* node = addNode(sorting);
        CKeFxEmitter* e = node->getEmitter();
        e->setLifeTime(2.f, 0.f);
        node->setSpriteSize(3.f);
        // Red for the first half of a life, blue after it.
        const SKeGradientKey keys[] = {
            {0, {1, 0, 0, 1}}, {49, {1, 0, 0, 1}}, {51, {0, 0, 1, 1}}, {100, {0, 0, 1, 1}}};
        node->setColorGradient(keys);
        dress(node);
        // The older sprite near the camera, the younger one far behind it.
        node->setPosition({0, 0, -3});
        frame(node, 0);
        e->setBirthRate(1000.f);
        frame(node, 1);
        e->setBirthRate(0.f);
        node->setPosition({0, 0, 3});
        frame(node, 900);
        e->setBirthRate(1000.f);
        frame(node, 901);
        e->setBirthRate(0.f);
        ASSERT_EQ(e->getLiveCount(), 2u);
        frame(node, 1200); // near: 60 % of its life (blue), far: 15 % (red)
        const video::SColor centre = pixel(kWidth / 2, kHeight / 2);
        if (sorting)
            EXPECT_GT(centre.getBlue(), 200u) << "the near blue sprite on top";
        else
            EXPECT_GT(centre.getRed(), 200u) << "oldest first: the far red one drawn last";
        node->remove();
    }
}

TEST_P(ParticleNodeDisplayTest, ManySpritesDrawInBatches)
{
    CKeParticleSystemSceneNode* node = addNode(false, 8192);
    dress(node);
    CKeFxEmitter* e = node->getEmitter();
    e->setGeneratorSize(4, 4, 4);
    e->setLifeTime(100.f, 0.f);
    frame(node, 0);
    e->setBirthRate(5000.f * 1000.f);
    frame(node, 1);
    ASSERT_EQ(e->getLiveCount(), 5000u);
    EXPECT_EQ(node->getLastDrawCalls(), 2) << "4096 and 904";
    EXPECT_GT(litRows(0, kHeight), 500);
    node->setVisible(false);
    EXPECT_EQ(e->getLiveCount(), 5000u) << "a private pool keeps its particles when hidden";
    // Shown again after a long pause: no births for the time it was hidden.
    e->setBirthRate(1000.f);
    node->setVisible(true);
    frame(node, 60000);
    frame(node, 60016);
    EXPECT_EQ(e->getLiveCount(), 5016u);
}

// Irrlicht draws its own meshes from client memory: after the sprites no
// vertex buffer may stay bound, or the next mesh reads its vertices out of
// the sprites' instance store and vanishes.
TEST_P(ParticleNodeDisplayTest, MeshesDrawnAfterTheSpritesStayWhole)
{
    CKeParticleSystemSceneNode* node = addNode(false);
    node->getEmitter()->setLifeTime(10.f, 0.f);
    node->setPosition({0, 3, 0});
    dress(node);
    frame(node, 0);
    node->getEmitter()->setBirthRate(1000.f);
    frame(node, 10);
    ASSERT_GT(node->getEmitter()->getLiveCount(), 0u);
    // A white unlit cube at the centre, drawn right after the sprites.
    scene::IMeshSceneNode* cube = device->getSceneManager()->addCubeSceneNode(2);
    cube->setMaterialFlag(video::EMF_LIGHTING, false);
    node->OnAnimate(20);
    driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
    camera->render();
    node->render();
    ASSERT_GT(node->getLastDrawCalls(), 0);
    cube->render();
    core::dimension2du size;
    ASSERT_TRUE(ext->readPixels(pixels, size));
    driver->endScene();
    // The cube covers rows 51 to 69 of the picture's middle column; the
    // sprites rise from row 40 up.
    EXPECT_EQ(pixel(kWidth / 2, kHeight / 2 + 5).color & 0xffffffu, 0xffffffu)
        << "the cube below the sprites";
}

INSTANTIATE_TEST_SUITE_P(Drawn, ParticleNodeDisplayTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param)
                         { return param.param ? "WithTheSpriteEffect" : "WithTheBuiltInShader"; });
