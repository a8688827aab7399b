#include "render/CKeLightSceneNodeExt.h"
#include "scene/KeSceneLights.h"
#include "tests/scene/KeSceneTestContext.h"

#include <gtest/gtest.h>

using namespace irr;

namespace
{
class LightsTest : public ::testing::Test
{
protected:
    scene::ILightSceneNode* light(int id) { return keGetLightNode(id); }

    KeSceneTestContext context;
};

TEST_F(LightsTest, NewLightIsAWhitePointLightWithoutRange)
{
    ASSERT_EQ(keMakeLight(4), 0);
    scene::ILightSceneNode* node = light(4);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(keLightExist(4), 1);
    EXPECT_FLOAT_EQ(node->getRadius(), 10000000.0f);
    EXPECT_EQ(node->getLightType(), video::ELT_POINT);
    EXPECT_EQ(node->getLightData().DiffuseColor.toSColor(), video::SColor(255, 255, 255, 255));
    EXPECT_NE(keFindLightExt(node), nullptr);
    EXPECT_EQ(node->getParent(), context.scene()->getRootSceneNode());
}

TEST_F(LightsTest, RefusedIdsLogTheTableReasonAndKeepTheFirstLight)
{
    ASSERT_EQ(keMakeLight(4), 0);
    scene::ILightSceneNode* first = light(4);
    KeLogCapture log;
    EXPECT_EQ(keMakeLight(4), -1);
    EXPECT_TRUE(log.contains("invalid Light ID 4 : id 4 already exist"));
    EXPECT_EQ(light(4), first);
    EXPECT_EQ(keMakeLight(1000), -1);
    EXPECT_TRUE(
        log.contains("invalid Light ID 1000 : invalid ID 1000 greater or equals than 1000"));
    EXPECT_EQ(keMakeLight(-1), -1);
    EXPECT_TRUE(log.contains("invalid Light ID -1 : invalid negative ID -1"));
}

TEST_F(LightsTest, FailedCreationGivesTheIdBack)
{
    keSceneContext().sceneExt = nullptr;
    const u32 before = context.scene()->getRootSceneNode()->getChildren().size();
    KeLogCapture log;
    EXPECT_EQ(keMakeLight(2), -1);
    EXPECT_TRUE(log.contains("failed to create light"));
    EXPECT_EQ(keLightExist(2), 0);
    EXPECT_EQ(context.scene()->getRootSceneNode()->getChildren().size(), before);
    keSceneContext().sceneExt = context.sceneExt.get();
    EXPECT_EQ(keMakeLight(2), 0);
}

TEST_F(LightsTest, MissingLightsAreLoggedAndDeletingTwiceIsSilent)
{
    KeLogCapture log;
    kePositionLight(9, 1, 2, 3);
    EXPECT_TRUE(log.contains("Light ID 9 does not exist. "));
    ASSERT_EQ(keMakeLight(9), 0);
    keDeleteLight(9);
    EXPECT_EQ(keLightExist(9), 0);
    EXPECT_TRUE(context.scene()->getRootSceneNode()->getChildren().empty());
    log.lines.clear();
    keDeleteLight(9);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(LightsTest, RangeNeedsAFalloff)
{
    ASSERT_EQ(keMakeLight(1), 0);
    keSetLightFalloff(1, 0);
    keSetLightRange(1, 50);
    EXPECT_FLOAT_EQ(light(1)->getRadius(), 10000000.0f);
    keSetLightFalloff(1, 1);
    keSetLightRange(1, 50);
    EXPECT_FLOAT_EQ(light(1)->getRadius(), 50.0f);
    keSetLightFalloff(1, 0);
    EXPECT_FLOAT_EQ(light(1)->getRadius(), 10000000.0f);
}

TEST_F(LightsTest, PackedColoursBecomeFloats)
{
    ASSERT_EQ(keMakeLight(1), 0);
    keColorLightShadow(1, 0x80FF0000);
    const video::SColorf shadow = keGetLightExt(1)->settings().shadowColor;
    EXPECT_FLOAT_EQ(shadow.r, 1.0f);
    EXPECT_FLOAT_EQ(shadow.g, 0.0f);
    EXPECT_FLOAT_EQ(shadow.b, 0.0f);
    EXPECT_NEAR(shadow.a, 0.502f, 0.001f);

    keColorAmbientLight(0x00FF8000);
    const video::SColorf ambient = context.scene()->getAmbientLight();
    EXPECT_FLOAT_EQ(ambient.r, 1.0f);
    EXPECT_NEAR(ambient.g, 0.502f, 0.001f);
    EXPECT_FLOAT_EQ(ambient.b, 0.0f);
    EXPECT_FLOAT_EQ(ambient.a, 1.0f);

}

TEST_F(LightsTest, TypesAndSettingsReachTheNodeAndItsExtension)
{
    ASSERT_EQ(keMakeLight(1), 0);
    keSetSpotLight(1, 20, 30);
    EXPECT_EQ(light(1)->getLightType(), video::ELT_SPOT);
    EXPECT_FLOAT_EQ(light(1)->getLightData().InnerCone, 20.0f);
    EXPECT_FLOAT_EQ(light(1)->getLightData().OuterCone, 30.0f);
    keSetDirectionalLight(1, 0, 90, 0);
    EXPECT_EQ(light(1)->getLightType(), video::ELT_DIRECTIONAL);
    EXPECT_EQ(light(1)->getRotation(), core::vector3df(0, 90, 0));
    keHideLight(1);
    EXPECT_EQ(keLightVisible(1), 0);
    keSetLightShadow(1, 1);
    EXPECT_TRUE(light(1)->getCastShadow());

    keSetLightIntensity(1, 2.5f);
    keSetShadowMapSize(1, 2048);
    keSetShadowMapFuzz(1, 3);
    keSetLightDistantShadowSize(1, 10, 12);
    keSetLightVolumetric(1, 1);
    keSetLightVolumetricColor(1, 1, 0.5f, 0.25f, 1);
    const SKeLightSettings& settings = keGetLightExt(1)->settings();
    EXPECT_FLOAT_EQ(settings.intensity, 2.5f);
    EXPECT_EQ(settings.shadowMapSize, 2048);
    EXPECT_FLOAT_EQ(settings.shadowFuzz, 3.0f);
    EXPECT_FLOAT_EQ(settings.directionalWidth, 10.0f);
    EXPECT_FLOAT_EQ(settings.directionalHeight, 12.0f);
    EXPECT_TRUE(settings.volumetric);
    EXPECT_TRUE(settings.volumetricColorOverride);
    EXPECT_FLOAT_EQ(settings.volumetricColor.g, 0.25f);
    EXPECT_FLOAT_EQ(settings.volumetricColor.a, 1.0f);
}

TEST_F(LightsTest, AProjectionImageThatFailsKeepsTheOldOne)
{
    ASSERT_EQ(keMakeLight(1), 0);
    video::ITexture* old = context.device->getVideoDriver()->addTexture({4, 4}, "old");
    keGetLightExt(1)->setProjectionImage(old);
    KeLogCapture log;
    keSetLightProjectionImage(1, "no/such/image.png");
    EXPECT_TRUE(log.contains("Light ID 1 failed to load projection image no/such/image.png"));
    EXPECT_EQ(keGetLightExt(1)->getProjectionImage(), old);
    EXPECT_TRUE(
        context.device->getVideoDriver()->getTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS));
    keSetLightProjectionImage(1, nullptr);
    EXPECT_EQ(keGetLightExt(1)->getProjectionImage(), nullptr);
}

class SceneLightTest : public LightsTest
{
protected:
    void SetUp() override
    {
        std::string error;
        scene = keLoadSceneSchema(KEST_TEST_DATA_DIR "/scene/model/schema.lws.ini", error);
        ASSERT_TRUE(scene) << error;
        ASSERT_EQ(scene->lights.size(), 1u);
        ASSERT_EQ(keMakeLight(7), 0);
    }
    std::unique_ptr<SKeScene> scene;
};

TEST_F(SceneLightTest, SpotConeAndPhotometricColourAtLoad)
{
    keSetupSceneLight(7, scene->lights[0]);
    const video::SLight& data = light(7)->getLightData();
    EXPECT_EQ(data.Type, video::ELT_SPOT);
    EXPECT_NEAR(data.InnerCone, 28.6f, 0.05f);
    EXPECT_NEAR(data.OuterCone, 34.4f, 0.05f);
    EXPECT_NEAR(data.DiffuseColor.r, 0.318f, 0.001f);
    EXPECT_FLOAT_EQ(light(7)->getRadius(), 40.0f);
    const SKeLightSettings& settings = keGetLightExt(7)->settings();
    EXPECT_NEAR(settings.intensity, 2.0f * 0.31830987f, 1e-5f);
    EXPECT_EQ(settings.shadowMapSize, 1024);
    EXPECT_NEAR(settings.shadowColor.r, 127.0f / 255.0f, 1e-5f);
    EXPECT_TRUE(light(7)->getCastShadow());
    EXPECT_TRUE(settings.volumetric);
    EXPECT_EQ(settings.volumetricQuality, 3);
    EXPECT_FLOAT_EQ(settings.volumetricColor.b, 1.0f);
}

TEST_F(SceneLightTest, FramesKeepThePhotometricScaleOfTheLoad)
{
    keSetupSceneLight(7, scene->lights[0]);
    const float loaded = keGetLightExt(7)->settings().intensity;
    keAnimateSceneLight(7, scene->lights[0], 0.0f);
    EXPECT_FLOAT_EQ(keGetLightExt(7)->settings().intensity, loaded);
    EXPECT_NEAR(light(7)->getLightData().DiffuseColor.r, 0.318f, 0.001f);
    EXPECT_EQ(light(7)->getPosition(), core::vector3df(0, 4, 0));
    EXPECT_FLOAT_EQ(keGetLightExt(7)->settings().volumetricPower, 0.75f);
    EXPECT_FLOAT_EQ(keGetLightExt(7)->settings().coneBase, 0.25f);
    EXPECT_EQ(keLightVisible(7), 1);
}
} // namespace
