/*
 * Drives lights by integer id against a test scene and checks where each value ends up: position,
 * type, cones and radius on the scene node, shadow, intensity and volumetric settings in an
 * extension found through the node or the id. Ids go through the id table, whose refusal text
 * appears in the log. Bad numbers have to be stopped before they reach either object. The last
 * tests load a light from a scene file, set it up on an existing id and then animate it.
 */
#include "render/CKeLightSceneNodeExt.h"
#include "scene/KeSceneLights.h"
#include "tests/scene/KeSceneTestContext.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

using namespace irr;

namespace
{
// Tests reuse ids such as 1 and 4 and expect creation to succeed, so no light may survive from one
// test to the next.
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
    // This very large radius is what a light has when no range applies. It comes back whenever the
    // falloff is switched off.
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
    // The log line joins the light's own prefix to the table's last error, so a change to either
    // text shows up here.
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
    // Without the extension manager the light cannot be completed. The child count taken next
    // shows whether a half-made node is left under the root.
    keSceneContext().sceneExt = nullptr;
    const u32 before = context.scene()->getRootSceneNode()->getChildren().size();
    KeLogCapture log;
    EXPECT_EQ(keMakeLight(2), -1);
    EXPECT_TRUE(log.contains("failed to create light"));
    EXPECT_EQ(keLightExist(2), 0);
    EXPECT_EQ(context.scene()->getRootSceneNode()->getChildren().size(), before);
    // Puts the context back as it was. Id 2 must then work, which it would not if the failed
    // attempt had kept the slot.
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
    // Drops the earlier message about the missing light, so the empty log below speaks for the
    // second delete alone.
    log.lines.clear();
    keDeleteLight(9);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(LightsTest, RangeNeedsAFalloff)
{
    ASSERT_EQ(keMakeLight(1), 0);
    // With falloff 0 a range of 50 is not applied and the radius stays at the no-range value. With
    // falloff 1 the same call gives 50, and going back to 0 discards it. Code that wants a range
    // has to set the falloff first.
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
    // The top byte is alpha: 0x80 is 128, and 128/255 is about 0.502. Shadow colours keep this
    // alpha.
    keColorLightShadow(1, 0x80FF0000);
    const video::SColorf shadow = keGetLightExt(1)->settings().shadowColor;
    EXPECT_FLOAT_EQ(shadow.r, 1.0f);
    EXPECT_FLOAT_EQ(shadow.g, 0.0f);
    EXPECT_FLOAT_EQ(shadow.b, 0.0f);
    EXPECT_NEAR(shadow.a, 0.502f, 0.001f);

    // The alpha byte is 0 here, yet the ambient alpha is expected to be 1, so callers may pass
    // plain RGB values.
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
    // The type is replaced, not combined: the light was a spot a moment ago. The three angles
    // become the node's rotation.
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
    // The argument after the id switches the colour override on and is not red. The channels
    // follow it, which is why green is 0.25, the fourth argument, and not 0.5.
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
    // A small texture made in the driver takes the place of an image loaded earlier, so the test
    // needs no image file.
    video::ITexture* old = context.device->getVideoDriver()->addTexture({4, 4}, "old");
    keGetLightExt(1)->setProjectionImage(old);
    KeLogCapture log;
    keSetLightProjectionImage(1, "no/such/image.png");
    EXPECT_TRUE(log.contains("Light ID 1 failed to load projection image no/such/image.png"));
    EXPECT_EQ(keGetLightExt(1)->getProjectionImage(), old);
    // The mip map flag belongs to the driver and affects textures created later, so it has to be
    // on again even when the image load fails.
    EXPECT_TRUE(
        context.device->getVideoDriver()->getTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS));
    // A null path is a request to clear the image, unlike a path that cannot be loaded, which
    // keeps the old one.
    keSetLightProjectionImage(1, nullptr);
    EXPECT_EQ(keGetLightExt(1)->getProjectionImage(), nullptr);
}

// Values OpenGL refuses or cannot use never reach the node; the light keeps
// what it had and says why once.
struct RefusedLightValue
{
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and get the
    // light's id as their argument.
    void (*apply)(int id);
    // The part of the message after "Light ID 3: ", which the test puts in front.
    const char* warning;
};

const RefusedLightValue kRefusedLightValues[] = {
    {"negative range", [](int id) { keSetLightRange(id, -5.f); }, "range -5 is out of range"},
    {"zero range", [](int id) { keSetLightRange(id, 0.f); }, "range 0 is out of range"},
    {"nan range", [](int id) { keSetLightRange(id, NAN); }, "range nan is out of range"},
    {"nan colour", [](int id) { keColorLight(id, 1.f, NAN, 0.f); }, "colour nan is out of range"},
    {"infinite position", [](int id) { kePositionLight(id, 0.f, 0.f, INFINITY); },
     "position inf is out of range"},
    {"nan point", [](int id) { keSetPointLight(id, NAN, 0.f, 0.f); },
     "position nan is out of range"},
    {"nan rotation", [](int id) { keRotateLight(id, 0.f, NAN, 0.f); },
     "rotation nan is out of range"},
    {"nan cone", [](int id) { keSetSpotLight(id, NAN, 30.f); }, "spot cone nan is out of range"},
    {"nan intensity", [](int id) { keSetLightIntensity(id, NAN); },
     "intensity nan is out of range"},
};

TEST_F(LightsTest, OutOfRangeValuesAreRefusedWithOneWarning)
{
    for (const RefusedLightValue& refused : kRefusedLightValues)
    {
        SCOPED_TRACE(refused.name);
        // Each entry gets a new light, deleted at the end of the pass, so neither its values nor
        // its one warning carry over to the next entry.
        ASSERT_EQ(keMakeLight(3), 0);
        // The falloff comes first, or the range of 40 would not take. A radius of 40 can then be
        // told from the default when the bad range is refused.
        keSetLightFalloff(3, 1);
        keSetLightRange(3, 40.f);
        kePositionLight(3, 1.f, 2.f, 3.f);
        scene::ILightSceneNode* node = light(3);
        // Copies taken by value. A reference into the node would follow a wrong change and always
        // compare equal.
        const video::SLight before = node->getLightData();
        const core::vector3df position = node->getPosition();
        const core::vector3df rotation = node->getRotation();
        const float intensity = keGetLightExt(3)->settings().intensity;
        // Created after the set-up calls and anew in each pass, so the line count below covers the
        // refused value only.
        KeLogCapture log;
        refused.apply(3);
        // The second call checks that the same refusal is not logged again: two calls, one line.
        refused.apply(3);
        EXPECT_TRUE(log.contains(std::string("Light ID 3: ") + refused.warning)) << log.text();
        EXPECT_EQ(log.lines.size(), 1u) << log.text();
        EXPECT_FLOAT_EQ(node->getRadius(), 40.f);
        EXPECT_EQ(node->getLightData().DiffuseColor.toSColor(), before.DiffuseColor.toSColor());
        // Compares exactly on purpose. A NaN that slipped through would fail here, since NaN is
        // not equal to anything.
        EXPECT_EQ(node->getLightData().OuterCone, before.OuterCone);
        EXPECT_EQ(node->getPosition(), position);
        EXPECT_EQ(node->getRotation(), rotation);
        EXPECT_EQ(keGetLightExt(3)->settings().intensity, intensity);
        keDeleteLight(3);
    }
}

TEST_F(LightsTest, SpotConesAreClampedToWhatOpenGLTakes)
{
    ASSERT_EQ(keMakeLight(2), 0);
    // Outer is limited first, 120 to 90, and inner may not exceed it, so 150 also ends at 90. In
    // the second call outer 30 is kept and inner -10 is raised to 0.
    keSetSpotLight(2, 150.f, 120.f);
    EXPECT_FLOAT_EQ(light(2)->getLightData().OuterCone, 90.f);
    EXPECT_FLOAT_EQ(light(2)->getLightData().InnerCone, 90.f);
    keSetSpotLight(2, -10.f, 30.f);
    EXPECT_FLOAT_EQ(light(2)->getLightData().OuterCone, 30.f);
    EXPECT_FLOAT_EQ(light(2)->getLightData().InnerCone, 0.f);
}

class SceneLightTest : public LightsTest
{
protected:
    // A failed assertion here makes the test framework skip the test body, so the tests may use
    // lights[0] and light 7 without checking. The light is only created here; each test applies
    // the scene's values itself.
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
    // 0.318 is 1/pi, so a red of 1 times the photometric scale gives this value.
    EXPECT_NEAR(data.DiffuseColor.r, 0.318f, 0.001f);
    EXPECT_FLOAT_EQ(light(7)->getRadius(), 40.0f);
    const SKeLightSettings& settings = keGetLightExt(7)->settings();
    // The colour carries the photometric 1/pi; the intensity is as exported.
    EXPECT_FLOAT_EQ(settings.intensity, 2.0f);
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
    // Remembered before the frame is evaluated, because animating writes the settings again.
    const float loaded = keGetLightExt(7)->settings().intensity;
    keAnimateSceneLight(7, scene->lights[0], 0.0f);
    EXPECT_FLOAT_EQ(keGetLightExt(7)->settings().intensity, loaded);
    // The scale must be applied once per frame to the scene's own colour. Applied on top of the
    // loaded result it would give about 0.101, and left out it would give 1.
    EXPECT_NEAR(light(7)->getLightData().DiffuseColor.r, 0.318f, 0.001f);
    EXPECT_EQ(light(7)->getPosition(), core::vector3df(0, 4, 0));
    EXPECT_FLOAT_EQ(keGetLightExt(7)->settings().volumetricPower, 0.75f);
    EXPECT_FLOAT_EQ(keGetLightExt(7)->settings().coneBase, 0.25f);
    EXPECT_EQ(keLightVisible(7), 1);
}
} // namespace
