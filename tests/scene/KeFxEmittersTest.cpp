// FX emitter commands and scene emitters on the null driver: the emitters
// run (nothing is drawn), the commands set what they say.
#include "scene/KeFxEmitters.h"

#include "particles/CKeParticleSystemSceneNode.h"
#include "scene/KeSceneRegistry.h"
#include "tests/scene/KeSceneTestContext.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace
{
class FxEmittersTest : public ::testing::Test
{
protected:
    // Scenes are registered globally, so one left behind would reach the next test. TearDown runs
    // before the fixture's members are destroyed, so the device context still exists while the
    // scenes go.
    void TearDown() override { keDeleteAllScenes(); }

    // Looks the node up afresh on each call and gives null for an unknown id. Tests that use the
    // result directly first make sure the emitter was created.
    CKeFxEmitter* emitter(int id)
    {
        CKeParticleSystemSceneNode* node = keGetFxEmitterNode(id);
        return node ? node->getEmitter() : nullptr;
    }

    KeSceneTestContext context;
    KeLogCapture log;
};
} // namespace

TEST_F(FxEmittersTest, MakeSetAndDelete)
{
    ASSERT_TRUE(context.device);
    // An empty image name is accepted and falls back to the default particle image, unlike the
    // missing file further down, which fails the creation.
    ASSERT_EQ(keMakeFxEmitterBox(5, "", 1, 2, 3), 0);
    ASSERT_EQ(keFxEmitterExist(5), 1);
    CKeParticleSystemSceneNode* node = keGetFxEmitterNode(5);
    EXPECT_STREQ(node->getMaterial(0).getTexture(0)->getName().getPath().c_str(),
                 KE_DEFAULT_PARTICLE_IMAGE);
    // A reference, not a copy: the setters below are checked through it without fetching the
    // settings again. It must not be read once emitter 5 is deleted.
    const SKeFxEmitterSettings& s = emitter(5)->getSettings();
    EXPECT_EQ(s.generatorSize, irr::core::vector3df(1, 2, 3));
    EXPECT_FLOAT_EQ(s.lifeTime, 1.0f);
    EXPECT_FLOAT_EQ(s.lifeTimeSpread, 0.1f);
    EXPECT_TRUE(emitter(5)->usesSharedPool());

    keSetFxEmitterParticleSize(5, 3);
    // The size is stored doubled, 3 becoming 6, and the node's sprite size has to follow the
    // emitter's setting.
    EXPECT_FLOAT_EQ(s.particleSize, 6.f);
    EXPECT_FLOAT_EQ(node->getSpriteSize(), 6.f);
    keSetFxEmitterBirthRate(5, 25);
    keSetFxEmitterLifeTime(5, 4, 0.5f);
    keSetFxEmitterGravity(5, 0, -9, 0);
    keSetFxEmitterResistance(5, 2);
    keSetFxEmitterParticleLimit(5, 40);
    EXPECT_FLOAT_EQ(s.birthRate, 25.f);
    EXPECT_FLOAT_EQ(s.lifeTimeSpread, 0.5f);
    EXPECT_EQ(s.gravity, irr::core::vector3df(0, -9, 0));
    EXPECT_FLOAT_EQ(s.resistance, 2.f);
    EXPECT_EQ(s.particleLimit, 40u);
    keSetFxEmitterColor(5, 0x00FF8000);
    // The middle byte of the packed colour, 0x80, is 128, so green comes out as 128/255, about
    // 0.502.
    EXPECT_FLOAT_EQ(node->getSpriteColor().g, 128.f / 255.f);
    keSetFxEmitterBlendMode(5, 1);
    EXPECT_TRUE(node->isAdditive());
    // Set after mode 1 on purpose: mode 3 has to clear the additive flag, not just leave it unset.
    keSetFxEmitterBlendMode(5, 3);
    EXPECT_FALSE(node->isAdditive());

    // Ten colour keys: the first eight and a closing one 100 past the eighth.
    float keys[50];
    // Each key is five floats, the parameter first and then four channels. Key 7, the eighth, is
    // therefore 70 followed by four times 0.7.
    for (int k = 0; k < 10; ++k)
        for (int c = 0; c < 5; ++c)
            keys[5 * k + c] = c == 0 ? float(10 * k) : 0.1f * float(k);
    keSetFxEmitterGradientColor(5, 10, keys);
    ASSERT_EQ(node->getColorGradient().size(), 9u);
    // The closing key sits at 70 + 100 = 170 and repeats the eighth key's channels, so 0.7 is
    // expected. The input keys at 80 and 90 leave no trace.
    EXPECT_FLOAT_EQ(node->getColorGradient()[8].parameter, 170.f);
    EXPECT_FLOAT_EQ(node->getColorGradient()[8].value[0], 0.7f);

    // A NaN from a script never reaches the node.
    kePositionFxEmitter(5, 1, 2, 3);
    // One bad component refuses the whole call: the two zeros are not applied either, and the node
    // stays where the previous call put it.
    kePositionFxEmitter(5, std::nanf(""), 0, 0);
    EXPECT_EQ(node->getPosition(), irr::core::vector3df(1, 2, 3));

    keDeleteFxEmitter(5);
    EXPECT_EQ(keFxEmitterExist(5), 0);
    keDeleteFxEmitter(5); // silently
    // Deleting a missing emitter says nothing, but setting a value on one is logged, so the
    // message checked next comes from this call.
    keSetFxEmitterBirthRate(5, 1);
    EXPECT_TRUE(log.contains("FxEmitter ID 5 does not exist."));
    EXPECT_EQ(keMakeFxEmitterBox(-3, "", 1, 1, 1), -1);
    EXPECT_TRUE(log.contains("invalid FxEmitter ID -3 :"));
    EXPECT_EQ(keMakeFxEmitterSphere(6, "missing-image.png", 1, 1, 1), -1);
    EXPECT_TRUE(log.contains("failed to setup material image"));
    // The failed image load must not leave id 6 taken by a half-made emitter.
    EXPECT_EQ(keFxEmitterExist(6), 0);
}

TEST_F(FxEmittersTest, ChildrenAndParents)
{
    ASSERT_TRUE(context.device);
    ASSERT_EQ(keMakeFxEmitterBox(1, "", 1, 1, 1), 0);
    ASSERT_EQ(keMakeFxEmitterChild(2, ""), 0);
    ASSERT_EQ(keMakeFxEmitterChildOnDeath(3, ""), 0);
    EXPECT_EQ(emitter(2)->getSettings().nozzleType, uint32_t(EKeNozzle::Parent));
    EXPECT_EQ(emitter(3)->getSettings().nozzleType, uint32_t(EKeNozzle::ParentDeaths));
    keSetFxEmitterParent(2, 1);
    // Emitter 9 was never made. The message names both the child and the parent that was asked
    // for.
    keSetFxEmitterParent(3, 9);
    EXPECT_TRUE(log.contains("FxEmitter ID 3 : parent 9 does not exist."));
    // The child births at the parent's particles.
    keSetFxEmitterBirthRate(1, 1000);
    // At 1000 births a second, one particle is due each millisecond, so the 20 ms covered by the
    // loop give the 20 particles expected of each emitter.
    keSetFxEmitterBirthRate(2, 1000);
    keShowFxEmitter(1);
    keShowFxEmitter(2);
    for (irr::u32 ms : {0u, 10u, 20u})
    {
        // The parent is animated before the child in each step, so the particles it has just made
        // are there for the child to birth at.
        keGetFxEmitterNode(1)->OnAnimate(ms);
        keGetFxEmitterNode(2)->OnAnimate(ms);
    }
    EXPECT_EQ(emitter(1)->getLiveCount(), 20u);
    EXPECT_EQ(emitter(2)->getLiveCount(), 20u);
    // Hiding an emitter of the shared pool gives its particles back.
    keHideFxEmitter(1);
    EXPECT_EQ(emitter(1)->getLiveCount(), 0u);
}

TEST_F(FxEmittersTest, SceneEmittersFromTheirKeys)
{
    ASSERT_TRUE(context.device);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kest-fx-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "fx.lws.ini").string();
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before keLoadScene reads it.
    std::ofstream(file) << "{ Scene\n"
                           " { SceneInfo\n  framesPerSecond FP 30\n  frameEnd I4 60\n }\n"
                           " { FxEmitters\n"
                           "  { FxEmitter\n   name STR \"Fountain\"\n   type I4 0\n"
                           "   position FP 1 2 3\n"
                           "   { HyperVoxel\n    particleSize FP 0.25\n    clipAlpha I4 1\n   }\n"
                           "   { ParticleFx\n    nozzle I4 1\n    generatorSize FP 2 2 2\n"
                           "    birthRate FP 50\n    lifeTime FP 3\n    lifeTime_pm FP 0.5\n"
                           "    gravity FP 0 -9.8 0\n    fixed I4 1\n    startFrame FP 15\n   }\n"
                           "  }\n"
                           "  { FxEmitter\n   name STR \"Odd\"\n   type I4 0\n"
                           "   { ParticleFx\n    nozzle I4 7\n   }\n  }\n"
                           " }\n"
                           "}\n";
    SKeSceneLoadIds ids;
    // Ids are handed out from this base in file order, so "Fountain" becomes 10 and "Odd" becomes
    // 11.
    ids.emitterBase = 10;
    ASSERT_EQ(keLoadScene(1, file.c_str(), "fx", ids), 0);
    // The file is needed for the load alone. Everything checked from here on comes from what the
    // scene keeps in memory.
    std::filesystem::remove_all(folder);
    ASSERT_EQ(keFxEmitterExist(10), 1);
    EXPECT_EQ(keFxEmitterExist(11), 0);
    // An emitter with an unknown nozzle is skipped with two messages, while the scene itself still
    // loads and returns 0. Its id stays free.
    EXPECT_TRUE(log.contains(
        "Unsupported Nozzle type 7 for fxemitter id=11 (image file='<no clip file>')"));
    EXPECT_TRUE(
        log.contains("The fxemitter id=11 (image file='<no clip file>') cannot be created"));
    const SKeFxEmitterSettings& s = emitter(10)->getSettings();
    EXPECT_EQ(s.nozzleType, uint32_t(EKeNozzle::Sphere));
    EXPECT_EQ(s.generatorSize, irr::core::vector3df(2, 2, 2));
    // The file's 0.25 is doubled to 0.5, the same rule as for keSetFxEmitterParticleSize.
    EXPECT_FLOAT_EQ(s.particleSize, 0.5f);
    EXPECT_TRUE(keGetFxEmitterNode(10)->isAdditive());

    keShowScene(1);
    // At 30 frames a second, 100 ms is frame 3 and 1000 ms is frame 30. The start frame is 15, so
    // the birth rate is held at 0 for the first call and takes the file's 50 for the second.
    keAnimateScene(1, 100); // frame 3: before the start frame
    EXPECT_FLOAT_EQ(s.birthRate, 0.f);
    keAnimateScene(1, 1000); // frame 30
    EXPECT_FLOAT_EQ(s.birthRate, 50.f);
    EXPECT_FLOAT_EQ(s.lifeTime, 3.f);
    EXPECT_FLOAT_EQ(s.lifeTimeSpread, 0.5f);
    EXPECT_EQ(s.gravity, irr::core::vector3df(0, -9.8f, 0));
    EXPECT_EQ(keGetFxEmitterNode(10)->getPosition(), irr::core::vector3df(1, 2, 3));
    keDeleteScene(1);
    // The emitters a scene created go with it, so their ids can be used again.
    EXPECT_EQ(keFxEmitterExist(10), 0);
}
