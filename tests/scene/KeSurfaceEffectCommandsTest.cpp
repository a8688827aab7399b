// The surface effect commands on the null driver, where no effect compiles:
// every refusal with its message, and the channel values the surface
// commands set.
#include "scene/KeSurfaceEffectCommands.h"

#include "effects/CKeSurfaceLightwave.h"
#include "effects/KeSurfaceChannels.h"
#include "particles/CKeParticleSystemSceneNode.h"
#include "render/IKeSceneNodeExt.h"
#include "scene/KeEffects.h"
#include "scene/KeFxEmitters.h"
#include "tests/scene/KeSceneTestContext.h"

#include <functional>
#include <gtest/gtest.h>

namespace
{
// Gives each test the same three IDs: object 1 is an intact quad, object 2 a quad without its
// extension, and 3 a particle emitter. The refusal cases rely on these numbers, and on 9 being
// neither an object nor an emitter.
class SurfaceEffectCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.device);
        ASSERT_EQ(keLoadObject(KEST_TEST_DATA_DIR "/scene/model/quad.obj", 1), 0);
        // An object whose node lost its extension.
        ASSERT_EQ(keLoadObject(KEST_TEST_DATA_DIR "/scene/model/quad.obj", 2), 0);
        // The extension sits among the node's animators, so removing them all leaves the node in
        // place with no extension to find.
        keGetObjectNode(2)->removeAnimators();
        ASSERT_EQ(keMakeFxEmitterBox(3, "", 1, 1, 1), 0);
        // Drops whatever the preparation recorded, so a test that reads the last error sees only
        // its own.
        keClearLastError();
    }

    // Runs before the fixture's members are destroyed, so the emitters go while the engine in
    // context is still there.
    void TearDown() override { keDeleteAllFxEmitters(); }

    // The cast is to a reference, so a surface of another type throws std::bad_cast and fails the
    // test. The object must exist and carry an extension with a surface at that index, since
    // neither is checked here.
    CKeSurfaceLightwave& surface(int object, irr::u32 material)
    {
        return dynamic_cast<CKeSurfaceLightwave&>(
            *keFindNodeExt(keGetObjectNode(object))->getSurface(material));
    }

    KeSceneTestContext context;
    // Declared after context, so the capture begins once the engine has started and ends before it
    // is torn down.
    KeLogCapture log;
};

struct SRefusal
{
    const char* what;
    // Kept as a callable so that the command runs inside the loop, after the log has been emptied,
    // and not while the table is being built.
    std::function<int()> call;
    const char* message;
};

TEST_F(SurfaceEffectCommandsTest, RefusalsSayWhy)
{
    // Some cases are wrong in two ways and so pin the order of the checks. Surface 3 with effect 7
    // complains of the surface, and emitter 9 with effect 7 complains of the emitter, which means
    // the target is looked up before the effect.
    const SRefusal cases[] = {
        {"missing object", [] { return keLoadEffectForObjectSurface("a.fx", 5, 9, 0); },
         "Object ID 9 does not exist"},
        {"no extension", [] { return keLoadEffectForObjectSurface("a.fx", 5, 2, 0); },
         "Object ID 2 does not have node extension"},
        {"surface past the end", [] { return keLoadEffectForObjectSurface("a.fx", 5, 1, 4); },
         "Invalid surface ID 4 for the Object ID 1"},
        {"negative surface", [] { return keLoadEffectForObjectSurface("a.fx", 5, 1, -1); },
         "Invalid surface ID -1 for the Object ID 1"},
        {"effect that does not build",
         [] { return keLoadEffectForObjectSurface("nowhere.fx", 5, 1, 0); },
         "Failed to load effect 'nowhere.fx'"},
        {"missing emitter", [] { return keLoadEffectForFxEmitter("a.fx", 5, 9); },
         "FxEmitter ID 9 does not exist"},
        {"emitter effect that does not build",
         [] { return keLoadEffectForFxEmitter("nowhere.fx", 5, 3); },
         "Failed to load effect 'nowhere.fx'"},
        {"effect of a missing ID", [] { return keSetObjectSurfaceEffect(1, 0, 7); },
         "Effect ID 7 does not exist."},
        {"effect on a missing surface", [] { return keSetObjectSurfaceEffect(1, 3, 7); },
         "Invalid surface ID 3 for the Object ID 1"},
        {"technique without an effect", [] { return keSetObjectSurfaceEffectTechnique(1, 0, 1); },
         "material 0 has no technique 1 pass 0"},
        {"update of a missing object", [] { return keUpdateObjectFromSurfaces(9); },
         "Object ID 9 does not exist"},
        {"texture that does not load",
         [] { return keSetObjectSurfaceParamTex(1, 0, "BaseColor", "nowhere.png"); },
         "failed to load texture 'nowhere.png' "},
        {"value on a missing surface",
         [] { return keSetObjectSurfaceParamFloat(1, 2, "Diffuse", 1.f); },
         "Invalid surface ID 2 for the Object ID 1"},
        {"emitter effect of a missing ID", [] { return keSetFxEmitterEffect(3, 7); },
         "Effect ID 7 does not exist."},
        {"effect of a missing emitter", [] { return keSetFxEmitterEffect(9, 7); },
         "FxEmitter ID 9 does not exist."},
        {"emitter file that does not build",
         [] { return keSetFxEmitterEffectFromFile(3, "nowhere.fx"); },
         "FxEmitter ID 3: Failed to compile effect nowhere.fx"},
        {"emitter technique without an effect", [] { return keSetFxEmitterEffectTechnique(3, 1); },
         "FxEmitter ID 3 has no effect applied on it"},
    };
    for (const SRefusal& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Two cases expect the very same "nowhere.fx" message. Without this the second would pass
        // on the line the first one left behind.
        log.lines.clear();
        EXPECT_EQ(c.call(), -1);
        EXPECT_TRUE(log.contains(c.message)) << log.text();
    }
    // Nothing failed half-way: no effect ID was left behind.
    EXPECT_FALSE(keEffectExist(5));
}

TEST_F(SurfaceEffectCommandsTest, AnUnknownParameterIsAnErrorOfTheThirdArgument)
{
    EXPECT_EQ(keSetObjectSurfaceParamInt(1, 0, "Shininess", 1), -1);
    // Starts at 0, so the 3 checked below can only have come from keGetLastError. The parameter
    // name is the third argument of the call.
    int argument = 0;
    EXPECT_STREQ(keGetLastError(&argument), "the parameter does not exist");
    EXPECT_EQ(argument, 3);
    keClearLastError();
}

TEST_F(SurfaceEffectCommandsTest, ParametersSetTheSurfaceChannels)
{
    EXPECT_EQ(keSurfaceParameterChannel("BaseColor"), KE_CH_BASE_COLOR);
    // Names match whatever their case, and a null name gives -1 like an unknown one instead of
    // being read.
    EXPECT_EQ(keSurfaceParameterChannel("reflectionoptions"), KE_CH_REFLECTION_OPTIONS);
    EXPECT_EQ(keSurfaceParameterChannel(nullptr), -1);

    EXPECT_EQ(keSetObjectSurfaceParamFloat(1, 0, "Diffuse", 0.25f), 0);
    EXPECT_EQ(keSetObjectSurfaceParamInt(1, 0, "ReflectionOptions", 2), 0);
    EXPECT_EQ(keSetObjectSurfaceParamFloat3(1, 0, "BaseColor", 0.5f, 0.25f, 1.f), 0);
    CKeSurfaceLightwave& s = surface(1, 0);
    EXPECT_FLOAT_EQ(s.getFloat(KE_CH_DIFFUSE), 0.25f);
    EXPECT_EQ(s.getInt(KE_CH_REFLECTION_OPTIONS), 2);
    EXPECT_EQ(s.getVector(KE_CH_BASE_COLOR), irr::core::vector3df(0.5f, 0.25f, 1.f));

    // The driver owns a texture made by addTexture, so the test does not drop it.
    irr::video::ITexture* texture =
        context.device->getVideoDriver()->addTexture({2, 2}, "SurfaceTexture");
    EXPECT_EQ(keSetObjectSurfaceParamTexture(1, 0, "Bump", texture), 0);
    EXPECT_EQ(s.getTexture(KE_CH_BUMP), texture);
    // Null is a valid value here: it empties the channel and still returns 0.
    EXPECT_EQ(keSetObjectSurfaceParamTexture(1, 0, "Bump", nullptr), 0);
    EXPECT_EQ(s.getTexture(KE_CH_BUMP), nullptr);
    EXPECT_EQ(keUpdateObjectFromSurfaces(1), 0);
}

TEST_F(SurfaceEffectCommandsTest, AnEmitterCarriesItsSurfaceInItsExtension)
{
    CKeParticleSystemSceneNode* node = keGetFxEmitterNode(3);
    ASSERT_NE(node, nullptr);
    IKeSceneNodeExt* ext = keFindNodeExt(node);
    ASSERT_NE(ext, nullptr);
    // Both paths have to give the same surface object, so that a change made through the emitter
    // commands is seen by code that goes through the extension.
    EXPECT_EQ(ext->getSurface(0), node->getSurface());
    keSetFxEmitterBlendMode(3, 1);
    EXPECT_EQ(node->getSurface()->getBlendMode(), int(EKeSpriteBlend::Add));
    keSetFxEmitterBlendMode(3, 3);
    EXPECT_EQ(node->getSurface()->getBlendMode(), int(EKeSpriteBlend::Subtract));
    // Going back to 0 after two other modes shows that the mode is replaced each time and nothing
    // of the earlier ones is left.
    keSetFxEmitterBlendMode(3, 0);
    EXPECT_EQ(node->getSurface()->getBlendMode(), int(EKeSpriteBlend::Alpha));
    keSetFxEmitterUseImageColor(3);
    EXPECT_TRUE(node->getSurface()->hasColorTexture());
    // A plain colour and the image's colour exclude each other: setting one here takes the colour
    // texture away again.
    keSetFxEmitterColor(3, 0x00FF0000);
    EXPECT_FALSE(node->getSurface()->hasColorTexture());
}
} // namespace
