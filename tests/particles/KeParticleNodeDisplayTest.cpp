// Particle nodes drawn on OpenGL (Xvfb + Mesa) into a 160 x 120 target: a
// fountain whose sprites first rise above the emitter and later fall below
// it, and two overlapping sprites whose order on screen follows sorting.
// The camera sits at z = -10 looking at the origin, so the emitter is at the
// centre of the picture and "up" is towards row 0.
#include "particles/CKeParticleSystemSceneNode.h"
#include "particles/KeParticleRandom.h"
#include "render/gl/CKeGLVideoDriverExt.h"
#include "tests/render/KeTestDevice.h"

#include <gtest/gtest.h>

using namespace irr;

namespace
{
constexpr u32 kWidth = 160, kHeight = 120;

class ParticleNodeDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        keSeedParticleRandom(KE_PARTICLE_RANDOM_START);
        device = keTestDevice(video::EDT_OPENGL, kWidth, kHeight);
        ASSERT_TRUE(device) << "no OpenGL device";
        driver = device->getVideoDriver();
        ext = KeIrrPtr<CKeGLVideoDriverExt>::adopt(new CKeGLVideoDriverExt(device.get()));
        target = driver->addRenderTargetTexture({kWidth, kHeight}, "ParticleTarget",
                                                video::ECF_A8R8G8B8);
        ASSERT_NE(target, nullptr);
        camera = device->getSceneManager()->addCameraSceneNode(nullptr, {0, 0, -10}, {0, 0, 0});
        ASSERT_GE(keParticleMaterialType(driver, false), 0);
    }

    CKeParticleSystemSceneNode* addNode(bool sorting, uint32_t capacity = 4096)
    {
        KeIrrPtr<CKeFxEmitter> emitter =
            KeIrrPtr<CKeFxEmitter>::adopt(CKeFxEmitter::create(false, capacity, nullptr));
        emitter->setSorting(sorting);
        auto* node =
            new CKeParticleSystemSceneNode(device->getSceneManager()->getRootSceneNode(),
                                           device->getSceneManager(), -1, emitter, ext.get());
        node->drop(); // the root holds it
        return node;
    }

    // Advances the node to `ms` and draws it alone over black.
    void frame(CKeParticleSystemSceneNode* node, u32 ms)
    {
        node->OnAnimate(ms);
        driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
        driver->setRenderTarget(target, true, true, video::SColor(255, 0, 0, 0));
        camera->OnAnimate(ms);
        camera->render();
        node->render();
        driver->setRenderTarget(nullptr);
        driver->endScene();
    }

    video::SColor pixel(u32 x, u32 y)
    {
        const auto* texels = static_cast<const u32*>(target->lock(video::ETLM_READ_ONLY));
        EXPECT_NE(texels, nullptr);
        const video::SColor value =
            texels ? video::SColor(texels[y * target->getPitch() / 4 + x]) : video::SColor(0);
        target->unlock();
        return value;
    }

    // Lit pixels in rows [top, bottom).
    int litRows(u32 top, u32 bottom)
    {
        const auto* texels = static_cast<const u32*>(target->lock(video::ETLM_READ_ONLY));
        int lit = 0;
        for (u32 y = top; texels && y < bottom; ++y)
            for (u32 x = 0; x < kWidth; ++x)
                lit += video::SColor(texels[y * target->getPitch() / 4 + x]).getRed() > 40;
        target->unlock();
        return lit;
    }

    KeIrrPtr<IrrlichtDevice> device;
    video::IVideoDriver* driver = nullptr;
    KeIrrPtr<CKeGLVideoDriverExt> ext;
    video::ITexture* target = nullptr;
    scene::ICameraSceneNode* camera = nullptr;
};
} // namespace

TEST_F(ParticleNodeDisplayTest, FountainRisesThenFalls)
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

TEST_F(ParticleNodeDisplayTest, SortingDrawsTheNearerSpriteOverTheFartherOne)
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

TEST_F(ParticleNodeDisplayTest, ManySpritesDrawInBatches)
{
    CKeParticleSystemSceneNode* node = addNode(false, 8192);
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
