/*
 * Tests how the draw list files scene nodes into passes, sorts them and walks the scene. Some
 * tests register nodes by hand; others call collect, which lets the nodes register themselves, and
 * then read a pass back through a getter into a NodeArray. The tests for visible nodes and shadow
 * casters query the scene without a collect before them. The fixture makes a new null-driver
 * device, draw list and scene manager extension for each test, so nothing registered in one test
 * reaches another.
 */
#include "render/CKeSceneDrawList.h"
#include "render/CKeSceneManager.h"
#include "render/IKeSceneNodeExt.h"
#include "tests/render/KeTestDevice.h"

#include <gtest/gtest.h>
#include <vector>

using namespace irr;

namespace
{
using NodeArray = IKeSceneDrawList::NodeArray;

// Gives a std::vector, so that a whole expected order can be written as one braced list and
// compared in one expectation.
std::vector<scene::ISceneNode*> toVector(const NodeArray& nodes)
{
    std::vector<scene::ISceneNode*> out;
    for (u32 i = 0; i < nodes.size(); ++i)
        out.push_back(nodes[i]);
    return out;
}

// Takes a copy of the child list, which can then be compared with the live list after a collect
// has worked on it.
std::vector<scene::ISceneNode*> children(scene::ISceneNode* node)
{
    std::vector<scene::ISceneNode*> out;
    for (scene::ISceneNode* child : node->getChildren())
        out.push_back(child);
    return out;
}

// A node that always asks for the transparent pass, as effect and sprite
// nodes do.
class TransparentNode final : public scene::ISceneNode
{
public:
    TransparentNode(scene::ISceneNode* parent, scene::ISceneManager* manager)
        : ISceneNode(parent, manager)
    {
    }
    void OnRegisterSceneNode() override
    {
        // SceneManager is whichever manager the node holds at this moment, so the call reaches the
        // draw list when that has been put in place of the real one.
        if (IsVisible)
            SceneManager->registerNodeForRendering(this, scene::ESNRP_TRANSPARENT);
        // The base class passes the call on to the children; without it they would never register.
        ISceneNode::OnRegisterSceneNode();
    }
    void render() override {}
    const core::aabbox3df& getBoundingBox() const override { return box_; }

private:
    core::aabbox3df box_{-1, -1, -1, 1, 1, 1};
};

// Counts animation calls, so a test can see which nodes collect animated.
class CountingAnimator final : public scene::ISceneNodeAnimator
{
public:
    void animateNode(scene::ISceneNode*, u32) override { ++calls; }
    scene::ISceneNodeAnimator* createClone(scene::ISceneNode*, scene::ISceneManager*) override
    {
        return nullptr;
    }
    int calls = 0;
};

class DrawListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = keTestDevice(video::EDT_NULL);
        ASSERT_TRUE(device);
        scene = device->getSceneManager();
        list = KeIrrPtr<CKeSceneDrawList>::adopt(new CKeSceneDrawList(device.get()));
        ext = KeIrrPtr<CKeSceneManager>::adopt(new CKeSceneManager(device.get(), nullptr));
    }

    scene::IMeshSceneNode* addCube(const core::vector3df& at, video::ITexture* texture = nullptr)
    {
        scene::IMeshSceneNode* node = scene->addCubeSceneNode(1.0f, nullptr, -1, at);
        node->setMaterialTexture(0, texture);
        node->updateAbsolutePosition();
        return node;
    }

    scene::ISceneNode* addTransparent(const core::vector3df& at)
    {
        auto node =
            KeIrrPtr<TransparentNode>::adopt(new TransparentNode(scene->getRootSceneNode(), scene));
        node->setPosition(at);
        // setPosition changes only the relative translation; this brings the absolute one into
        // line.
        node->updateAbsolutePosition();
        // The parent took its own reference in the constructor, so the node survives the smart
        // pointer and the raw pointer stays good while the node is in the scene.
        return node.get();
    }

    // Declared first so that it is released last: scene is a plain pointer into the device, and
    // list and ext are built from it.
    KeIrrPtr<IrrlichtDevice> device;
    scene::ISceneManager* scene = nullptr;
    KeIrrPtr<CKeSceneDrawList> list;
    KeIrrPtr<CKeSceneManager> ext;
};

TEST_F(DrawListTest, CameraPassKeepsOneEntryPerNodeWhileLightsRepeat)
{
    scene::ISceneNode* camera = scene->addCameraSceneNode();
    scene::ISceneNode* light = scene->addLightSceneNode();
    EXPECT_EQ(list->registerNodeForRendering(camera, scene::ESNRP_CAMERA), 1u);
    // The answer is 1 again although no entry is added: it says that the node is taken, not that
    // the list grew.
    EXPECT_EQ(list->registerNodeForRendering(camera, scene::ESNRP_CAMERA), 1u);
    list->registerNodeForRendering(light, scene::ESNRP_LIGHT);
    list->registerNodeForRendering(light, scene::ESNRP_LIGHT);

    NodeArray out;
    list->getCameras(out);
    EXPECT_EQ(out.size(), 1u);
    // out still holds the camera. The size of 2 expected next also shows that a getter replaces
    // the contents, since appending would give 3.
    list->getLights(out);
    EXPECT_EQ(out.size(), 2u);
}

struct AutomaticCase
{
    // Becomes part of the generated test's name, so it must be unique and use only letters, digits
    // and underscores.
    const char* name;
    std::vector<video::E_MATERIAL_TYPE> materials;
    bool transparent;
};

class AutomaticPassTest : public DrawListTest, public ::testing::WithParamInterface<AutomaticCase>
{
};

TEST_P(AutomaticPassTest, FilesByFirstTransparentMaterial)
{
    // Two buffers give the node two materials.
    scene::IMesh* cube = scene->getGeometryCreator()->createCubeMesh();
    auto mesh = KeIrrPtr<scene::SMesh>::adopt(new scene::SMesh());
    // The same buffer can be added repeatedly, because the scene node keeps a material for each
    // buffer index and not for each distinct buffer.
    for (size_t i = 0; i < GetParam().materials.size(); ++i)
        mesh->addMeshBuffer(cube->getMeshBuffer(0));
    // The mesh holds its own reference to the buffer, so the cube can go.
    cube->drop();
    scene::IMeshSceneNode* node = scene->addMeshSceneNode(mesh.get());
    // In the first case only the second material is transparent, so a check of material 0 alone
    // would file the node as solid.
    for (u32 i = 0; i < GetParam().materials.size(); ++i)
        node->getMaterial(i).MaterialType = GetParam().materials[i];

    EXPECT_EQ(list->registerNodeForRendering(node, scene::ESNRP_AUTOMATIC), 1u);
    NodeArray solid, transparent;
    list->getSolidNodes(solid);
    list->getTransparentNodes(transparent);
    // Both lists are checked, so a node filed in both passes, or in neither, fails.
    EXPECT_EQ(transparent.size(), GetParam().transparent ? 1u : 0u);
    EXPECT_EQ(solid.size(), GetParam().transparent ? 0u : 1u);
}

// The alpha reference material counts as solid: its pixels are either drawn or dropped by an alpha
// test, without blending, so it does not need back-to-front order.
INSTANTIATE_TEST_SUITE_P(
    Materials, AutomaticPassTest,
    ::testing::Values(
        AutomaticCase{"SolidThenAlphaChannel",
                      {video::EMT_SOLID, video::EMT_TRANSPARENT_ALPHA_CHANNEL},
                      true},
        AutomaticCase{"AlphaReferenceOnly", {video::EMT_TRANSPARENT_ALPHA_CHANNEL_REF}, false},
        AutomaticCase{"AddColour", {video::EMT_TRANSPARENT_ADD_COLOR}, true},
        AutomaticCase{"VertexAlpha", {video::EMT_TRANSPARENT_VERTEX_ALPHA}, true},
        AutomaticCase{"Reflection", {video::EMT_TRANSPARENT_REFLECTION_2_LAYER}, true},
        AutomaticCase{"SolidOnly", {video::EMT_SOLID, video::EMT_LIGHTMAP}, false}),
    [](const ::testing::TestParamInfo<AutomaticCase>& param)
    { return std::string(param.param.name); });

TEST_F(DrawListTest, UnknownPassIsNotTaken)
{
    scene::ISceneNode* node = addCube({0, 0, 0});
    // 0 means the pass was refused. Refusal is separate from culling, so the node must not be
    // reported as culled either.
    EXPECT_EQ(list->registerNodeForRendering(node, scene::E_SCENE_NODE_RENDER_PASS(128)), 0u);
    EXPECT_FALSE(list->isCulled(node));
}

TEST_F(DrawListTest, SolidNodesSharingATextureEndUpTogetherInKeyOrder)
{
    video::ITexture* a = device->getVideoDriver()->addTexture({4, 4}, "a");
    video::ITexture* b = device->getVideoDriver()->addTexture({4, 4}, "b");
    ASSERT_TRUE(a && b);
    // The textures alternate in the scene, so any grouping in the result comes from the sort.
    addCube({0, 0, 1}, a);
    addCube({0, 0, 2}, b);
    addCube({0, 0, 3}, a);
    addCube({0, 0, 4}, b);
    list->collect();

    NodeArray solid;
    list->getSolidNodes(solid);
    ASSERT_EQ(solid.size(), 4u);
    std::vector<const void*> keys;
    for (u32 i = 0; i < solid.size(); ++i)
        keys.push_back(solid[i]->getMaterial(0).getTexture(0));
    // The keys are texture addresses, and which of a and b is lower can differ between runs. So
    // the test asks only for ascending order with equal keys side by side, and std::less gives a
    // total order even for unrelated pointers.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end(), std::less<const void*>()));
    EXPECT_EQ(keys[0], keys[1]);
    EXPECT_EQ(keys[2], keys[3]);
}

TEST_F(DrawListTest, TransparentNodesFarthestFirstFromTheActiveCamera)
{
    // From z = 10 the distances are 2 for near, 30 for far and 10 for middle. Measured from the
    // origin they would be 8, 20 and 0, giving the order far, near, middle, so the test fails if
    // the camera is ignored.
    scene->addCameraSceneNode(nullptr, {0, 0, 10}, {0, 0, 0});
    scene::ISceneNode* near = addTransparent({0, 0, 8});
    scene::ISceneNode* far = addTransparent({0, 0, -20});
    scene::ISceneNode* middle = addTransparent({0, 0, 0});
    list->collect();

    NodeArray out;
    list->getTransparentNodes(out);
    EXPECT_EQ(toVector(out), (std::vector<scene::ISceneNode*>{far, middle, near}));
    EXPECT_EQ(list->getCameraPosition(), core::vector3df(0, 0, 10));
}

TEST_F(DrawListTest, WithoutACameraDistancesAreFromTheOrigin)
{
    scene::ISceneNode* near = addTransparent({0, 0, 1});
    // At distance 5 but with z = 0, so sorting by depth along z instead of by distance would put
    // it after near.
    scene::ISceneNode* far = addTransparent({0, 5, 0});
    list->collect();

    NodeArray out;
    list->getTransparentNodes(out);
    EXPECT_EQ(toVector(out), (std::vector<scene::ISceneNode*>{far, near}));
    EXPECT_EQ(list->getCameraPosition(), core::vector3df(0, 0, 0));
}

TEST_F(DrawListTest, LightsNearestFirst)
{
    // There is no camera, so the distances are from the origin: 50, 2 and 10. Lights sort the
    // opposite way to transparent nodes.
    scene::ISceneNode* far = scene->addLightSceneNode(nullptr, {0, 0, 50});
    scene::ISceneNode* near = scene->addLightSceneNode(nullptr, {0, 0, 2});
    scene::ISceneNode* middle = scene->addLightSceneNode(nullptr, {0, 0, 10});
    list->collect();

    NodeArray out;
    list->getLights(out);
    EXPECT_EQ(toVector(out), (std::vector<scene::ISceneNode*>{near, middle, far}));
}

TEST_F(DrawListTest, CollectReturnsEveryTopLevelNodeToTheRealRootInOrder)
{
    // The light is created under the root and then moved below the cube by addChild. The root
    // therefore ends up with three children: the cube, the transparent node and the second light.
    addCube({0, 0, 0})->addChild(scene->addLightSceneNode());
    addTransparent({1, 0, 0});
    scene->addLightSceneNode();
    const std::vector<scene::ISceneNode*> before = children(scene->getRootSceneNode());
    list->collect();

    EXPECT_EQ(children(scene->getRootSceneNode()), before);
    for (scene::ISceneNode* node : before)
    {
        // A node still bound to the draw list would send its next ordinary registration there
        // instead of to the scene.
        EXPECT_EQ(node->getSceneManager(), scene);
        for (scene::ISceneNode* child : node->getChildren())
            EXPECT_EQ(child->getSceneManager(), scene);
    }
    // The child light registered too, through the draw list.
    NodeArray lights;
    list->getLights(lights);
    EXPECT_EQ(lights.size(), 2u);
}

TEST_F(DrawListTest, CollectEmptiesTheListsEachTime)
{
    addCube({0, 0, 0});
    list->collect();
    // If the lists were not emptied first, this second pass would leave the cube in them twice.
    list->collect();
    NodeArray solid;
    list->getSolidNodes(solid);
    EXPECT_EQ(solid.size(), 1u);
    list->clear();
    list->getSolidNodes(solid);
    EXPECT_EQ(solid.size(), 0u);
}

TEST_F(DrawListTest, CollectAnimatesTheNodesThatAreTopLevelNow)
{
    // Runs on an empty scene, so a list of nodes remembered from this call would miss the cube
    // added next.
    list->collect();
    // Added after the previous collection: still animated by the next one.
    scene::ISceneNode* late = addCube({0, 0, 0});
    auto counter = KeIrrPtr<CountingAnimator>::adopt(new CountingAnimator());
    late->addAnimator(counter.get());
    // Deleted since the previous collection: must not be touched.
    scene::ISceneNode* gone = addCube({1, 0, 0});
    list->collect();
    // remove drops the parent's reference, so gone must not be used from here on.
    gone->remove();
    list->collect();
    // The animated cube was present for the second and third of the three collects.
    EXPECT_EQ(counter->calls, 2);
}

TEST_F(DrawListTest, HiddenSubtreesAndLightsAreNotVisibleNodes)
{
    scene::ISceneNode* hidden = addCube({0, 0, 0});
    scene::ISceneNode* hiddenChild = addCube({0, 0, 0});
    hidden->addChild(hiddenChild);
    hidden->setVisible(false);

    scene::ISceneNode* light = scene->addLightSceneNode();
    scene::ISceneNode* underLight = addCube({0, 0, 0});
    light->addChild(underLight);

    scene::ISceneNode* shown = addCube({0, 0, 0});
    scene::ISceneNode* nestedLight = scene->addLightSceneNode(shown);
    nestedLight->addChild(addCube({0, 0, 0}));

    NodeArray out;
    list->getVisibleNodes(out);
    // The walk passes through a light to its children but stops at a node it lists. underLight
    // appears although its parent does not, while the cube below nestedLight is left out because
    // shown, above it, is already listed.
    EXPECT_EQ(toVector(out), (std::vector<scene::ISceneNode*>{underLight, shown}));
}

TEST_F(DrawListTest, ShadowCastersAreNodesWhoseExtensionCastsShadows)
{
    scene::ISceneNode* caster = addCube({0, 0, 0});
    scene::ISceneNode* plain = addCube({0, 0, 0});
    scene::ISceneNode* noExtension = addCube({0, 0, 0});
    ext->getNodeExt(caster)->setCastShadow(true);
    // Asking for the extension attaches one, so plain has an extension with shadow casting left
    // off, while noExtension has none. Neither may be listed.
    ext->getNodeExt(plain);

    NodeArray out;
    list->getShadowCasters(out);
    EXPECT_EQ(toVector(out), (std::vector<scene::ISceneNode*>{caster}));

    NodeArray given;
    given.push_back(noExtension);
    given.push_back(caster);
    given.push_back(plain);
    given.push_back(caster);
    list->filterShadowCasters(out, given);
    // Duplicates in the input are kept, so caster comes out twice. The entry left in out by the
    // earlier query is replaced; appending would give three.
    EXPECT_EQ(toVector(out), (std::vector<scene::ISceneNode*>{caster, caster}));
}
} // namespace
