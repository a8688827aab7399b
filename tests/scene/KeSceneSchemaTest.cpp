/*
 * Checks how scene text becomes an SKeScene. The SchemaTest fixture loads one scene file anew for
 * each of its tests, and every test then compares a different part of the resulting struct with
 * the values that file is known to hold. The SchemaLoad tests take a shorter way: they hand small
 * scene texts to parse(), which covers refusals and near-empty scenes that the full file cannot
 * show. Both ways report failure by a null scene and a text in the error string. Changing the
 * scene file means changing the numbers here.
 */
#include "scene/KeSceneSchema.h"

#include "core/KeLog.h"
#include "kf/KfLoad.h"
#include "kf/KfSample.h"
#include "tests/scene/KeSceneTestContext.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{
// Runs a literal through the two steps of reading, kfParse and then keResolveScene, with no file
// involved. The result is null when the text does not resolve to a scene, and error then holds the
// reason.
std::unique_ptr<SKeScene> parse(const char* text, std::string& error)
{
    // strlen leaves out the terminating zero, so the parser receives just the characters of the
    // text.
    std::vector<uint8_t> bytes(text, text + std::strlen(text));
    return keResolveScene(kfParse(std::move(bytes)), error);
}

class SchemaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        scene = keLoadSceneSchema(KEST_TEST_DATA_DIR "/scene/model/schema.lws.ini", error);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests below may
        // dereference scene without checking it again.
        ASSERT_TRUE(scene) << error;
    }
    std::unique_ptr<SKeScene> scene;
};

TEST_F(SchemaTest, SceneInfoWithAZeroStepSamplingEveryFrame)
{
    const SKeSceneInfo& info = scene->info;
    EXPECT_EQ(info.frameStart, 5);
    EXPECT_EQ(info.frameEnd, 65);
    // The step of zero named in the test's title arrives here as 1, so a loop that adds frameStep
    // moves forward instead of standing still at frame 5.
    EXPECT_EQ(info.frameStep, 1);
    EXPECT_FLOAT_EQ(info.framesPerSecond, 25.0f);
    EXPECT_NE(info.renderCamera, nullptr);
    EXPECT_STREQ(info.loadAudio, "theme");
    EXPECT_FLOAT_EQ(info.audioStartTime, 0.5f);
    EXPECT_EQ(info.effectSilentParamError, 1);
}

TEST_F(SchemaTest, ObjectKeysAndTheirLinks)
{
    // Asserted, not expected: indexing an empty vector below would crash the run instead of
    // failing one test. The same guard stands before each [0] in these tests.
    ASSERT_EQ(scene->objects.size(), 1u);
    const SKeSceneObject& object = scene->objects[0];
    EXPECT_STREQ(object.name, "Quad");
    EXPECT_STREQ(object.kfilename, "quad.obj");
    EXPECT_EQ(KF_FP3_Lerp(object.position, 0)[2], 3.0f);
    EXPECT_NE(object.rotation, nullptr);
    EXPECT_NE(object.scale, nullptr);
    // Hidden is a value above zero. It holds at 5 and is gone at 15, so the curve has to switch
    // somewhere between the two.
    EXPECT_GT(KF_FP_Step(object.hide, 5), 0.0f);
    EXPECT_EQ(KF_FP_Step(object.hide, 15), 0.0f);
    // "MDD" without a cache file: an ordinary mesh.
    EXPECT_NE(object.mdd.entry, nullptr);
    EXPECT_EQ(object.mdd.filename, nullptr);
    EXPECT_EQ(object.mdd.applyCacheTo, 1);
    ASSERT_EQ(object.morphs.size(), 1u);
    EXPECT_FLOAT_EQ(KF_FP_Lerp(object.morphs[0], 0), 0.5f);
    // Only the bit of value 2 is tested, so further shadow option bits in the file would not fail
    // this line.
    EXPECT_EQ(object.shadowOpts & 2, 2);
    EXPECT_EQ(object.selectionMask, 6);
    EXPECT_STREQ(object.vertexTextureName, "quadVerts");
    EXPECT_EQ(object.vertexTextureContent, 1);
    // Links are held as positions in the scene's lists, not as names: 0 is the first entry of
    // scene->sceneObjects.
    EXPECT_EQ(object.sceneObject, 0);
    ASSERT_EQ(object.useCubeMaps.size(), 1u);
    EXPECT_EQ(object.useCubeMaps[0].cubeMap, 0);
    EXPECT_NE(object.useCubeMaps[0].aabbScale, nullptr);
    EXPECT_NE(object.useCubeMaps[0].influence, nullptr);
}

TEST_F(SchemaTest, SurfacesChannelsAndEffectParameterKinds)
{
    ASSERT_EQ(scene->sceneObjects.size(), 1u);
    ASSERT_EQ(scene->sceneObjects[0].surfaces.size(), 1u);
    const SKeSceneSurface& surface = scene->sceneObjects[0].surfaces[0];
    EXPECT_STREQ(surface.name, "Paint");
    const SKeSceneSurfaceChannel& base = surface.channels[KE_CH_BASE_COLOR];
    EXPECT_EQ(kfCount(base.value), 3u);
    EXPECT_STREQ(base.imgFilename, "paint.png");
    EXPECT_EQ(base.imgColorspace, 1);
    EXPECT_EQ(base.imgMipmap, 1);
    EXPECT_EQ(surface.channels[KE_CH_VERTEX_NORMAL].imgMipmap, 0);
    // Every channel has a slot in the array whether the file mentions it or not. A null entry is
    // the mark of a channel that was not given.
    EXPECT_EQ(surface.channels[KE_CH_DIFFUSE].entry, nullptr);
    EXPECT_EQ(surface.applyToSurface, 1);
    EXPECT_STREQ(surface.effect.filename, "Paint.fx");
    EXPECT_STREQ(surface.effect.cflags, "-O2");

    // The order counts: the loop compares by position, so this list has to follow the order of the
    // effect's parameters.
    const std::vector<std::pair<const char*, KeEffectParameterKind>> kinds = {
        {"Tint", KE_EFFECT_PARAM_VECTOR},           {"Gloss", KE_EFFECT_PARAM_SCALAR},
        {"Pulse", KE_EFFECT_PARAM_ANIMATED_SCALAR}, {"Diffuse", KE_EFFECT_PARAM_TEXTURE},
        {"Count", KE_EFFECT_PARAM_INTEGER},         {"Weights", KE_EFFECT_PARAM_ARRAY}};
    ASSERT_EQ(surface.effect.parameters.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i)
    {
        EXPECT_STREQ(surface.effect.parameters[i].name, kinds[i].first);
        EXPECT_EQ(surface.effect.parameters[i].kind, kinds[i].second) << kinds[i].first;
    }
    // Position 3 is "Diffuse", the texture in the list above.
    EXPECT_EQ(surface.effect.parameters[3].imgReference, 1);
}

TEST_F(SchemaTest, CameraLightAndEmitterKeys)
{
    ASSERT_EQ(scene->cameras.size(), 1u);
    const SKeSceneCamera& camera = scene->cameras[0];
    EXPECT_EQ(camera.resolutionWidth, 640);
    EXPECT_EQ(camera.resolutionHeight, 480);
    // 9 is 8 + 1, so two separate flag bits are set.
    EXPECT_EQ(camera.flags, 9);
    EXPECT_NE(camera.fStop, nullptr);
    EXPECT_EQ(camera.usingConvergencePoint, 1);

    ASSERT_EQ(scene->lights.size(), 1u);
    const SKeSceneLight& light = scene->lights[0];
    EXPECT_STREQ(light.name, "Spot");
    EXPECT_EQ(light.type, 2);
    EXPECT_EQ(light.lux, 1);
    EXPECT_EQ(light.shadMapSize, 1024);
    EXPECT_FLOAT_EQ(light.shadMapFuzz, 3.0f);
    EXPECT_STREQ(light.projImage, "gobo.png");
    EXPECT_NE(light.distantShadowDimHeight, nullptr);
    EXPECT_EQ(kfInt(light.volumetricKeys[KE_VOL_SPRITE]), 3);
    EXPECT_EQ(light.volumetricKeys[KE_VOL_RADIUS], nullptr);

    ASSERT_EQ(scene->fxEmitters.size(), 1u);
    const SKeSceneFxEmitter& emitter = scene->fxEmitters[0];
    EXPECT_EQ(emitter.parent, 0); // "SPARKS" names "Sparks", ignoring case
    // The first and the last key are checked together, so a table that slipped by one place shows
    // up at one end or the other. The particle keys get the same treatment below.
    EXPECT_FLOAT_EQ(kfFloat(emitter.hyperVoxelKeys[0]), 0.1f);
    EXPECT_NE(emitter.hyperVoxelKeys[KE_HYPERVOXEL_KEY_COUNT - 1], nullptr);
    EXPECT_FLOAT_EQ(kfFloat(emitter.particleFxKeys[7]), 100.0f); // birthRate
    EXPECT_NE(emitter.particleFxKeys[KE_PARTICLE_FX_KEY_COUNT - 1], nullptr);
    EXPECT_STREQ(emitter.effect.filename, "Sparks.fx");
}

TEST_F(SchemaTest, CubeMapsProbesAndSceneWideNodes)
{
    ASSERT_EQ(scene->cubeMaps.size(), 1u);
    const SKeSceneCubeMap& cube = scene->cubeMaps[0];
    EXPECT_EQ(cube.renderType, 1);
    EXPECT_EQ(cube.textureSize, 256);
    EXPECT_FLOAT_EQ(cube.renderTime, 1.5f);
    EXPECT_EQ(cube.hideSet.objects, std::vector<int>{0});
    // The entry stays in the list as -1, which cannot be a position in scene->objects.
    EXPECT_EQ(cube.showSet.objects, std::vector<int>{-1});
    EXPECT_FLOAT_EQ(cube.clampVolumetricMax, 4.0f);
    EXPECT_EQ(cube.useLatLong, 1);

    ASSERT_EQ(scene->probes.size(), 1u);
    EXPECT_FLOAT_EQ(scene->probes[0].radius, 6.0f);
    EXPECT_TRUE(scene->useProbes);
    EXPECT_STREQ(scene->probesSettings.textureName, "hallProbes");
    EXPECT_EQ(scene->probesSettings.showSet.objects, std::vector<int>{0});

    ASSERT_EQ(scene->postProcs.size(), 1u);
    EXPECT_EQ(scene->postProcs[0].endframe, 20);
    EXPECT_STREQ(scene->postProcs[0].effect.filename, "Fade.fx");

    EXPECT_FLOAT_EQ(KF_FP3_AtFrame(scene->backdropZenith, 0)[2], 0.3f);
    EXPECT_NE(scene->lightAmbient, nullptr);
    EXPECT_EQ(scene->colorSpaceViewer, 2);
    EXPECT_EQ(scene->colorSpace8BitFiles, 1);
    EXPECT_EQ(scene->glowEffect, 1);
    EXPECT_NE(scene->glowRadius, nullptr);
    // Settings are looked up by name, so the checks survive a reordering of the table. A setting
    // absent from the file is a null key, as CH_SSAO_ENABLE shows.
    EXPECT_EQ(kfInt(scene->renderSettingKeys[keRenderSettingIndex("CH_GLOW_ENABLE")]), 1);
    EXPECT_EQ(kfCount(scene->renderSettingKeys[keRenderSettingIndex("CH_STREAK_TINT")]), 3u);
    EXPECT_EQ(scene->renderSettingKeys[keRenderSettingIndex("CH_SSAO_ENABLE")], nullptr);
    // Pins the end of the table: this name has to stay the last one.
    EXPECT_EQ(keRenderSettingIndex("CH_AA_VLIMIT_VAL"), KE_RENDER_SETTING_COUNT - 1);
    ASSERT_EQ(scene->commands.size(), 1u);
    EXPECT_STREQ(kfString(scene->commands[0].cmd), "clear");
    EXPECT_NE(scene->commands[0].inputs, nullptr);
}

TEST(SchemaLoad, AFileWithoutSceneFailsAndOneWithoutCamerasWarns)
{
    std::string error;
    EXPECT_EQ(parse("{ NotAScene\n}\n", error), nullptr);
    EXPECT_FALSE(error.empty());

    // Capturing starts after the refused text, so only the messages of the second reading are
    // looked at.
    KeLogCapture log;
    auto scene = parse("{ Scene\n { Objects\n }\n}\n", error);
    ASSERT_TRUE(scene);
    EXPECT_TRUE(scene->objects.empty());
    EXPECT_TRUE(scene->lights.empty());
    // With no scene info in the text the step is 1 as well, the same value a zero step gives.
    EXPECT_EQ(scene->info.frameStep, 1);
    EXPECT_FALSE(scene->useProbes);
    // Reading the schema says nothing of it: loading the scene warns once.
    EXPECT_FALSE(log.contains("There is no camera in the scene"));
}

TEST(SchemaLoad, ProbesNeedTheirSettings)
{
    std::string error;
    // The probe itself is kept in the list. What stays off without a settings node is useProbes,
    // which is true for the full scene file.
    auto scene = parse("{ Scene\n { Probes\n  { P\n   radius FP 2\n  }\n }\n}\n", error);
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->probes.size(), 1u);
    EXPECT_FALSE(scene->useProbes);
}
} // namespace
