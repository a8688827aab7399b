/*
 * Exercises the object commands by numeric ID against a live scene: loading, failing,
 * transforming, cloning, locking and deleting. A test usually loads the quad file under an ID,
 * changes it through the commands, then fetches the Irrlicht node or its extension and checks the
 * state there. Refused commands are judged by their return value and by the text a log capture
 * collected. Each test gets a fresh fixture and so a fresh context, which lets the tests reuse the
 * same small IDs.
 */
#include "render/CKeSceneDrawList.h"
#include "render/CKeSceneNodeExt.h"
#include "effects/CKeSurfaceLightwave.h"
#include "tests/scene/KeSceneTestContext.h"

#include <gtest/gtest.h>

using namespace irr;

namespace
{
const char* const kQuad = KEST_TEST_DATA_DIR "/scene/model/quad.obj";

class ObjectsTest : public ::testing::Test
{
protected:
    // A mesh of one buffer with `vertices` vertices, put into the mesh cache
    // under `name` so that loading the name finds it without a file.
    void cacheMesh(const char* name, u32 vertices, video::E_INDEX_TYPE indexType)
    {
        // A new Irrlicht object starts with one reference, which the smart pointer takes over. The
        // mesh, the animated wrapper and the cache take references of their own, so the mesh
        // outlives these locals.
        auto buffer = KeIrrPtr<scene::CDynamicMeshBuffer>::adopt(
            new scene::CDynamicMeshBuffer(video::EVT_STANDARD, indexType));
        // The vertex count is what the tests vary; the x coordinate just cycles through 0 to 6 to
        // give the mesh some extent.
        for (u32 i = 0; i < vertices; ++i)
            buffer->getVertexBuffer().push_back(video::S3DVertex(
                f32(i % 7), 0, 0, 0, 0, 1, video::SColor(255, 255, 255, 255), 0, 0));
        // One triangle is enough. Its indices 0, 1 and 2 fit either index type, even when the
        // buffer holds 70000 vertices.
        for (u32 i = 0; i < 3; ++i)
            buffer->getIndexBuffer().push_back(i);
        // The buffer's box must be computed before the mesh's, because the mesh box is merged from
        // the boxes of its buffers.
        buffer->recalculateBoundingBox();
        auto mesh = KeIrrPtr<scene::SMesh>::adopt(new scene::SMesh());
        mesh->addMeshBuffer(buffer.get());
        mesh->recalculateBoundingBox();
        auto animated = KeIrrPtr<scene::SAnimatedMesh>::adopt(new scene::SAnimatedMesh(mesh.get()));
        context.scene()->getMeshCache()->addMesh(name, animated.get());
    }

    KeSceneTestContext context;
};

TEST_F(ObjectsTest, LoadedObjectHasAnExtensionAndALightWaveSurfacePerMaterial)
{
    ASSERT_EQ(keLoadObject(kQuad, 3), 0);
    scene::ISceneNode* node = keGetObjectNode(3);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(keObjectExist(3), 1);
    EXPECT_EQ(node->getType(), scene::ESNT_MESH);
    IKeSceneNodeExt* ext = keFindNodeExt(node);
    ASSERT_NE(ext, nullptr);
    ASSERT_EQ(ext->getMaterialCount(), node->getMaterialCount());
    for (u32 i = 0; i < ext->getMaterialCount(); ++i)
    {
        ASSERT_NE(ext->getSurface(i), nullptr);
        EXPECT_EQ(ext->getSurface(i)->getType(), 0x7273776Cu);
    }
}

TEST_F(ObjectsTest, FailedLoadsGiveTheIdBack)
{
    // One capture spans the three failing loads, so each check looks for text that names its own
    // kind of load.
    KeLogCapture log;
    EXPECT_EQ(keLoadObject(KEST_TEST_DATA_DIR "/scene/model/none.obj", 3), -1);
    EXPECT_TRUE(log.contains("Failed to load mesh '" KEST_TEST_DATA_DIR "/scene/model/none.obj'"));
    EXPECT_EQ(keObjectExist(3), 0);
    EXPECT_EQ(keLoadObjectAsMdd(kQuad, 3, "quad.kmdd"), -1);
    EXPECT_TRUE(log.contains("Failed to load mesh '" + std::string(kQuad) + "' as MDD"));
    EXPECT_EQ(keLoadObjectAsPointCloud(kQuad, 3, 0, 0), -1);
    EXPECT_TRUE(log.contains("' as point cloud"));
    EXPECT_EQ(keObjectExist(3), 0);
    EXPECT_TRUE(context.scene()->getRootSceneNode()->getChildren().empty());
    // Loading under the same ID succeeds only if none of the three failures kept it reserved.
    EXPECT_EQ(keLoadObject(kQuad, 3), 0);
}

TEST_F(ObjectsTest, IdInUseKeepsTheFirstObject)
{
    ASSERT_EQ(keLoadObject(kQuad, 3), 0);
    scene::ISceneNode* first = keGetObjectNode(3);
    KeLogCapture log;
    EXPECT_EQ(keLoadObject(kQuad, 3), -1);
    EXPECT_TRUE(log.contains("invalid Object ID 3 : id 3 already exist"));
    // Comparing the node pointer shows that the refused load did not replace the object, and the
    // child count below shows that it left no stray node in the scene.
    EXPECT_EQ(keGetObjectNode(3), first);
    EXPECT_EQ(context.scene()->getRootSceneNode()->getChildren().size(), 1u);
}

TEST_F(ObjectsTest, OnlySixteenBitBuffersWarnAboutTooManyPoints)
{
    // Both meshes have 70000 vertices, above the 65536 that a 16-bit index can address, and differ
    // only in index type. So the warning has to depend on the index type as well as on the count.
    cacheMesh("big16.mesh", 70000, video::EIT_16BIT);
    cacheMesh("big32.mesh", 70000, video::EIT_32BIT);
    KeLogCapture log;
    ASSERT_EQ(keLoadObject("big16.mesh", 1), 0);
    EXPECT_TRUE(log.contains("Object 1 'big16.mesh' has too much points on surface 0 ;\n70000 "
                             "points > maximum 65536.\nRender artifacts will occur."));
    // The first load's warning has to be dropped, or the check for an empty log after the second
    // load would fail.
    log.lines.clear();
    ASSERT_EQ(keLoadObject("big32.mesh", 2), 0);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ObjectsTest, TransformsInDegreesAndPercent)
{
    ASSERT_EQ(keLoadObject(kQuad, 1), 0);
    // Scale is given in percent: 100, 200 and 50 become the node factors 1, 2 and 0.5. Position
    // and rotation reach the node unchanged.
    keScaleObject(1, 100, 200, 50);
    kePositionObject(1, 1, 2, 3);
    keRotateObject(1, 0, 90, 0);
    scene::ISceneNode* node = keGetObjectNode(1);
    EXPECT_EQ(node->getScale(), core::vector3df(1, 2, 0.5f));
    EXPECT_EQ(node->getPosition(), core::vector3df(1, 2, 3));
    EXPECT_EQ(node->getRotation(), core::vector3df(0, 90, 0));
    keHideObject(1);
    EXPECT_EQ(keObjectVisible(1), 0);
    keShowObject(1);
    EXPECT_EQ(keObjectVisible(1), 1);
}

TEST_F(ObjectsTest, StaticMeshesHaveOneFrameAndNoAnimations)
{
    ASSERT_EQ(keLoadObject(kQuad, 1), 0);
    EXPECT_EQ(keTotalObjectFrames(1), 1);
    // Frame 5 lies beyond the single frame of a static mesh; the call has to be harmless, and the
    // animation count is still 0 after it.
    keSetObjectFrame(1, 5.0f);
    EXPECT_EQ(keObjectAnimationCount(1), 0);
    KeLogCapture log;
    // An animation index out of range gives a null name along with the log line, so callers have
    // to check the pointer.
    EXPECT_EQ(keObjectAnimationName(1, 3), nullptr);
    EXPECT_TRUE(log.contains("Object ID 1 has no animation 3"));
    EXPECT_FLOAT_EQ(keObjectFrameTime(1, 2), 0.0f);
    EXPECT_TRUE(log.contains("Object ID 1 frame time not supported."));
    keUseAnimationFromObject(1, 1);
    EXPECT_TRUE(log.contains("Object ID 1 is not an animated mesh"));
}

TEST_F(ObjectsTest, RadiusIsTheBoundingSphereInTheNodeScale)
{
    ASSERT_EQ(keLoadObject(kQuad, 1), 0);
    // The radius is half the box diagonal: with half extents of 1 and 1 it is sqrt(1 + 1).
    EXPECT_NEAR(keGetObjectRadius(1), std::sqrt(2.0f), 1e-5f);
    keScaleObject(1, 200, 100, 100);
    // Setting the scale changes only the relative transform. No frame is drawn here, so the
    // absolute one has to be updated by hand before the radius is read.
    keGetObjectNode(1)->updateAbsolutePosition();
    // The radius itself is multiplied by the factor 2 of the stretched axis. Measuring a stretched
    // box with half extents of 2 and 1 would give sqrt(5) instead of 2 * sqrt(2).
    EXPECT_NEAR(keGetObjectRadius(1), 2.0f * std::sqrt(2.0f), 1e-5f);

    KeLogCapture log;
    EXPECT_FLOAT_EQ(keGetObjectRadius(8), 0.0f);
    EXPECT_TRUE(log.contains("Object ID 8 does not exist. "));
}

TEST_F(ObjectsTest, DeletingTwiceIsSilentAndFreesTheNode)
{
    ASSERT_EQ(keLoadObject(kQuad, 1), 0);
    scene::ISceneNode* forgotten = nullptr;
    // Deleting an object reports its node through this hook, so that collision data can let go of
    // it.
    keSceneContext().forgetCollision = [&](scene::ISceneNode* node) { forgotten = node; };
    scene::ISceneNode* node = keGetObjectNode(1);
    keDeleteObject(1);
    // The deleted node is compared by address only; it must not be dereferenced any more.
    EXPECT_EQ(forgotten, node);
    EXPECT_EQ(keObjectExist(1), 0);
    EXPECT_TRUE(context.scene()->getRootSceneNode()->getChildren().empty());
    KeLogCapture log;
    keDeleteObject(1);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ObjectsTest, CloneSharesTheMeshAndCopiesTheExtension)
{
    ASSERT_EQ(keLoadObject(kQuad, 1), 0);
    keSetObjectShadowOption(1, 1);
    keSetObjectSelectionMask(1, 4);
    // A value set on the source's surface before cloning lets the test see whether the surface
    // contents are copied too.
    static_cast<CKeSurfaceLightwave*>(keFindNodeExt(keGetObjectNode(1))->getSurface(0))
        ->setFloat(KE_CH_LUMINOSITY, 0.5f);
    ASSERT_EQ(keCloneObject(2, 1), 0);
    auto* source = static_cast<scene::IMeshSceneNode*>(keGetObjectNode(1));
    auto* copy = static_cast<scene::IMeshSceneNode*>(keGetObjectNode(2));
    ASSERT_NE(copy, source);
    // The mesh is shared by pointer, whereas the extension's surfaces are separate objects, as the
    // checks below show.
    EXPECT_EQ(copy->getMesh(), source->getMesh());
    ASSERT_NE(keFindNodeExt(copy), nullptr);
    EXPECT_TRUE(keFindNodeExt(copy)->getCastShadow());
    EXPECT_EQ(keFindNodeExt(copy)->getSelectionMask(), 4u);
    auto* sourceSurface = static_cast<CKeSurfaceLightwave*>(keFindNodeExt(source)->getSurface(0));
    auto* copySurface = static_cast<CKeSurfaceLightwave*>(keFindNodeExt(copy)->getSurface(0));
    ASSERT_NE(copySurface, nullptr);
    EXPECT_NE(copySurface, sourceSurface);
    EXPECT_FLOAT_EQ(copySurface->getFloat(KE_CH_LUMINOSITY), 0.5f);
    // Writing to the copy must leave the source at 0.5; a shared surface would show 1.0 there.
    copySurface->setFloat(KE_CH_LUMINOSITY, 1.0f);
    EXPECT_FLOAT_EQ(sourceSurface->getFloat(KE_CH_LUMINOSITY), 0.5f);

    KeLogCapture log;
    // A missing source must not use up the new ID, so 5 is still free afterwards. The second
    // refusal has a valid source, but its target ID is taken.
    EXPECT_EQ(keCloneObject(5, 9), -1);
    EXPECT_TRUE(log.contains("Object ID 9 does not exist"));
    EXPECT_EQ(keObjectExist(5), 0);
    EXPECT_EQ(keCloneObject(2, 1), -1);
    EXPECT_TRUE(log.contains("invalid Object ID 2 : id 2 already exist"));
}

TEST_F(ObjectsTest, ShadowOptionMakesAShadowCaster)
{
    ASSERT_EQ(keLoadObject(kQuad, 1), 0);
    ASSERT_EQ(keLoadObject(kQuad, 2), 0);
    // Only the second object is switched on, so the list must hold exactly that node and leave out
    // the first.
    keSetObjectShadowOption(2, 1);
    auto list = KeIrrPtr<CKeSceneDrawList>::adopt(new CKeSceneDrawList(context.device.get()));
    IKeSceneDrawList::NodeArray casters;
    list->getShadowCasters(casters);
    ASSERT_EQ(casters.size(), 1u);
    EXPECT_EQ(casters[0], keGetObjectNode(2));
}

TEST_F(ObjectsTest, CubeMapAndVertexTextureCommandsCheckTheirIds)
{
    ASSERT_EQ(keLoadObject(kQuad, 1), 0);
    KeLogCapture log;
    keSetObjectCubeMap(1, 12);
    EXPECT_TRUE(log.contains("CubeMap ID 12 does not exist. "));
    // The refused cube map does not block the settings that follow; they are stored in the node's
    // extension.
    keSetObjectCubeMapBlend(1, 0.25f);
    keSetObjectCubeMapBoxOn(1, 1);
    // The first three numbers after the ID are the position and the last three the scale, hence
    // (4, 5, 6) below.
    keSetObjectCubeMapBox(1, 1, 2, 3, 4, 5, 6);
    IKeSceneNodeExt* ext = keFindNodeExt(keGetObjectNode(1));
    EXPECT_FLOAT_EQ(ext->getCubeMapBlend(), 0.25f);
    EXPECT_TRUE(ext->getCubeMapBoxOn());
    core::vector3df position, scale;
    ext->getCubeMapBox(position, scale);
    EXPECT_EQ(scale, core::vector3df(4, 5, 6));

    // The command looks for an existing texture of that name. It fails until the driver has one,
    // and the same name succeeds after addTexture.
    EXPECT_EQ(keMakeObjectVertexTexture(1, "verts", 0), -1);
    EXPECT_TRUE(log.contains("Object ID 1 failed to create vertex texture"));
    context.device->getVideoDriver()->addTexture({4, 4}, "verts");
    EXPECT_EQ(keMakeObjectVertexTexture(1, "verts", 1), 0);
}

TEST_F(ObjectsTest, LockingFollowsTheActiveCamera)
{
    ASSERT_EQ(keLoadObject(kQuad, 1), 0);
    // Irrlicht makes a newly added camera the active one by default, so locking needs no further
    // setup.
    scene::ICameraSceneNode* camera = context.scene()->addCameraSceneNode();
    keLockObjectOn(1);
    EXPECT_EQ(keGetObjectNode(1)->getParent(), camera);
    // Unlocking hangs the node under the scene root again.
    keLockObjectOff(1);
    EXPECT_EQ(keGetObjectNode(1)->getParent(), context.scene()->getRootSceneNode());
}
} // namespace
