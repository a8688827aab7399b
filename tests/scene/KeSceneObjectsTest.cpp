/*
 * Runs small text scenes through the parser and resolver, then loads the first object and applies
 * its surfaces as two separate steps. objectScene builds the text and parse turns it into a scene,
 * whose object is then queried by the ID it was loaded under. The cases cover keys that reach the
 * node, a failing load, flag values and the surface limit.
 */
#include "scene/KeSceneObjects.h"

#include "kf/KfLoad.h"
#include "render/IKeSceneNodeExt.h"
#include "effects/CKeSurfaceLightwave.h"
#include "tests/scene/KeSceneTestContext.h"

#include <gtest/gtest.h>

using namespace irr;

namespace
{
// EXPECT records the resolver's error but does not end the test, so a null scene can still be
// returned to the caller.
std::unique_ptr<SKeScene> parse(const std::string& text)
{
    std::string error;
    auto scene = keResolveScene(kfParse(std::vector<uint8_t>(text.begin(), text.end())), error);
    EXPECT_TRUE(scene) << error;
    return scene;
}

// Object O and entry F carry the same filename, quad.lwo, while kfilename names the mesh on disk.
// objectKeys must be complete lines, as they land just before O's closing brace.
std::string objectScene(const std::string& objectKeys, const std::string& surfaces)
{
    return "{ Scene\n { Cameras\n  { C\n  }\n }\n { Objects\n  { O\n   kfilename STR "
           "\"" KEST_TEST_DATA_DIR "/scene/model/quad.obj\"\n   filename STR \"quad.lwo\"\n" +
           objectKeys +
           "  }\n }\n { SceneObjects\n  { F\n   filename STR \"quad.lwo\"\n   { Surfaces\n" +
           surfaces + "   }\n  }\n }\n}\n";
}

const char* const kPaint = "    { S\n     name STR \"Paint\"\n     { Parameters\n"
                           "      { BaseColor\n       value FP 1 0.5 0\n      }\n"
                           "      { Diffuse\n       value FP 0.75\n      }\n"
                           "      { Sidedness\n       value I4 2\n      }\n     }\n    }\n";

class SceneObjectsTest : public ::testing::Test
{
protected:
    KeSceneTestContext context;
};

TEST_F(SceneObjectsTest, KeysChooseTheOptionsAndSurfacesGetTheirChannels)
{
    auto scene = parse(objectScene("   shadowOpts I4 2\n   selectionMask I4 5\n", kPaint));
    ASSERT_TRUE(scene);
    ASSERT_EQ(keLoadSceneObject(10, scene->objects[0]), 0);
    keApplySceneObjectSurfaces(10, scene->objects[0], *scene);

    IKeSceneNodeExt* ext = keFindNodeExt(keGetObjectNode(10));
    ASSERT_NE(ext, nullptr);
    EXPECT_TRUE(ext->getCastShadow());
    EXPECT_EQ(ext->getSelectionMask(), 5u);
    auto* surface = static_cast<CKeSurfaceLightwave*>(ext->getSurface(0));
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->getVector(KE_CH_BASE_COLOR), core::vector3df(1, 0.5f, 0));
    EXPECT_FLOAT_EQ(surface->getFloat(KE_CH_DIFFUSE), 0.75f);
    EXPECT_EQ(surface->getInt(KE_CH_SIDEDNESS), 2);
}

// A filename inside MDD chooses the cache path even when that load fails; applyCacheTo alone does
// not. The failed load leaves ID 1 free, so the second load can take it.
TEST_F(SceneObjectsTest, ACacheFileMakesAPointCacheLoadAndWithoutOneAPlainMesh)
{
    KeLogCapture log;
    auto cached = parse(objectScene("   { MDD\n    filename STR \"quad.kmdd\"\n   }\n", ""));
    EXPECT_EQ(keLoadSceneObject(1, cached->objects[0]), -1);
    EXPECT_TRUE(log.contains("' as MDD"));
    EXPECT_EQ(keObjectExist(1), 0);

    auto plain = parse(objectScene("   { MDD\n    applyCacheTo I4 1\n   }\n", ""));
    EXPECT_EQ(keLoadSceneObject(1, plain->objects[0]), 0);
}

// The flags are bits: a format of 7 sets 2, and a content of 1 adds 4, giving 6.
TEST_F(SceneObjectsTest, VertexTextureFlagsFromFormatAndContent)
{
    SKeSceneObject object;
    EXPECT_EQ(keSceneVertexTextureFlags(object), 0);
    object.vertexTextureFormat = 7;
    EXPECT_EQ(keSceneVertexTextureFlags(object), 2);
    object.vertexTextureContent = 1;
    EXPECT_EQ(keSceneVertexTextureFlags(object), 6);
}

TEST_F(SceneObjectsTest, OnlyTheFirstSurfacesUpToTheLimitAreApplied)
{
    std::string surfaces;
    for (int i = 0; i < NOF_SURFACE_MAX + 1; ++i)
        surfaces += "    { S\n    }\n";
    auto scene = parse(objectScene("", surfaces));
    // All 257 surfaces survive parsing, so the limit takes effect only when they are applied.
    ASSERT_EQ(scene->sceneObjects[0].surfaces.size(), size_t(NOF_SURFACE_MAX + 1));
    ASSERT_EQ(keLoadSceneObject(1, scene->objects[0]), 0);
    KeLogCapture log;
    keApplySceneObjectSurfaces(1, scene->objects[0], *scene);
    EXPECT_TRUE(log.contains("The object id=1 '" KEST_TEST_DATA_DIR
                             "/scene/model/quad.obj' numSurfaces=257 > NOF_SURFACE_MAX=256. Will "
                             "result in corruption"));
}
} // namespace
