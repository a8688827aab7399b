/*
 * Tests the scene manager extension, which attaches engine data such as surfaces, flags and light
 * settings to Irrlicht nodes in the form of an animator. getNodeExt and getLightExt create that
 * animator on first use and return the same one afterwards, while keFindNodeExt only looks for it.
 * The tests follow the extension through cloning, use reference counts to pin down who owns what,
 * and check that node kinds which cannot be made give null and a log message. The last test needs
 * no scene and derives companion file names from a mesh path.
 */
#include "core/KeLog.h"
#include "render/CKeLightSceneNodeExt.h"
#include "render/CKeSceneManager.h"
#include "render/CKeSceneNodeExt.h"
#include "tests/KeLogCapture.h"
#include "tests/render/KeTestDevice.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace irr;

namespace
{

// Does just enough to satisfy the interface; the clone test looks only at its address and its
// reference count.
class TestSurface final : public IKeSurface
{
public:
    uint32_t getType() const override { return keFourCC('t', 'e', 's', 't'); }
    bool needsTangents() const override { return false; }
    bool getEffectCompileParameters(int&, SKeShaderDefine*, int&,
                                    const SKeSurfaceNodeFacts*) const override
    {
        return false;
    }
    bool setEffectTextures(CKeEffect&) const override { return true; }
    bool setEffectTextureOnMaterial(const CKeEffect&, int, int,
                                    irr::video::SMaterial&) const override
    {
        return true;
    }
    void getBaseTexture(irr::video::SMaterialLayer&) const override {}
};

class TestProbes final : public IKeProbes
{
};

class SceneManagerExtTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = keTestDevice(video::EDT_NULL);
        ASSERT_TRUE(device);
        scene = device->getSceneManager();
        ext = KeIrrPtr<CKeSceneManager>::adopt(new CKeSceneManager(device.get(), nullptr));
    }

    // Released last, because scene points into it and ext is built from it.
    KeIrrPtr<IrrlichtDevice> device;
    scene::ISceneManager* scene = nullptr;
    KeIrrPtr<CKeSceneManager> ext;
};

TEST_F(SceneManagerExtTest, NodeExtensionIsCreatedOnceAndFoundByItsAnimatorType)
{
    scene::ISceneNode* node = scene->addCubeSceneNode();
    EXPECT_EQ(keFindNodeExt(node), nullptr);
    IKeSceneNodeExt* first = ext->getNodeExt(node);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ext->getNodeExt(node), first);
    // Still one animator after two calls, so the second call found the extension and did not add
    // another.
    EXPECT_EQ(node->getAnimators().size(), 1u);
    // 4321 marks a node extension among a node's animators; a light extension uses 4322.
    EXPECT_EQ(s32((*node->getAnimators().begin())->getType()), 4321);
    EXPECT_EQ(first->getNode(), node);
    EXPECT_EQ(first->getMaterialCount(), node->getMaterialCount());
    // The node holds the only reference.
    EXPECT_EQ(first->getReferenceCount(), 1);
}

TEST_F(SceneManagerExtTest, LightExtensionStartsWithDefaultSettings)
{
    scene::ISceneNode* light = scene->addLightSceneNode();
    CKeLightSceneNodeExt* lightExt = ext->getLightExt(light);
    ASSERT_NE(lightExt, nullptr);
    EXPECT_EQ(ext->getLightExt(light), lightExt);
    EXPECT_EQ(s32(lightExt->getType()), 4322);
    EXPECT_EQ(lightExt->settings().falloff, 1);
    EXPECT_FLOAT_EQ(lightExt->settings().intensity, 1.0f);
    EXPECT_EQ(lightExt->settings().shadowMapSize, 512);
    EXPECT_FLOAT_EQ(lightExt->settings().shadowColor.a, 1.0f);
    EXPECT_FLOAT_EQ(lightExt->settings().directionalWidth, 30.0f);
}

TEST_F(SceneManagerExtTest, EffectiveRadiusFollowsTheFalloffMode)
{
    CKeLightSceneNodeExt* lightExt = ext->getLightExt(scene->addLightSceneNode());
    // For a radius of 20, mode 1 returns it unchanged, modes 4 and 5 enlarge it to 400 and 200,
    // and modes 0 and 2 give ten million.
    const std::vector<std::pair<s32, f32>> cases = {
        {1, 20.0f}, {4, 400.0f}, {5, 200.0f}, {0, 10000000.0f}, {2, 10000000.0f}};
    for (const auto& [mode, radius] : cases)
    {
        lightExt->settings().falloff = mode;
        // The tolerance scales with the expected value: 0.0002 for 20 but 100 for ten million,
        // where neighbouring floats are already 1 apart.
        EXPECT_NEAR(lightExt->effectiveRadius(20.0f), radius, radius * 1e-5f) << mode;
    }
}

TEST_F(SceneManagerExtTest, CloneCarriesTheExtensionWithItsSurfacesAndOptions)
{
    scene::ISceneNode* node = scene->addCubeSceneNode();
    IKeSceneNodeExt* nodeExt = ext->getNodeExt(node);
    auto surface = KeIrrPtr<TestSurface>::adopt(new TestSurface());
    nodeExt->setSurface(0, surface.get());
    nodeExt->setSurface(7, surface.get()); // past the material count: ignored
    nodeExt->setCastShadow(true);
    nodeExt->setSelectionMask(0x30);

    scene::ISceneNode* copy = ext->cloneSceneNode(node);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getParent(), node->getParent());
    IKeSceneNodeExt* copyExt = keFindNodeExt(copy);
    ASSERT_NE(copyExt, nullptr);
    // The copy needs an extension of its own, or a later change to one node's flags would alter
    // the other. The surface, in contrast, is shared by pointer.
    EXPECT_NE(copyExt, nodeExt);
    EXPECT_EQ(copyExt->getNode(), copy);
    EXPECT_EQ(copyExt->getSurface(0), surface.get());
    EXPECT_EQ(copyExt->getSurface(7), nullptr);
    EXPECT_TRUE(copyExt->getCastShadow());
    EXPECT_EQ(copyExt->getSelectionMask(), 0x30u);
    EXPECT_EQ(copyExt->getReferenceCount(), 1);
    // Node, clone and the test hold the surface.
    EXPECT_EQ(surface->getReferenceCount(), 3);
}

TEST_F(SceneManagerExtTest, MaterialRecordsCarryThePassUseMarker)
{
    scene::ISceneNode* node = scene->addCubeSceneNode();
    auto* nodeExt = static_cast<CKeSceneNodeExt*>(ext->getNodeExt(node));
    const SKeNodeExtMaterial* record = nodeExt->getMaterialRecord(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->magic, 0x123456u);
    EXPECT_EQ(record->node, node);
    EXPECT_EQ(record->materialIndex, 0);
    // A cube node has one material, so index 1 is past the end and gives null.
    EXPECT_EQ(nodeExt->getMaterialRecord(1), nullptr);
}

TEST_F(SceneManagerExtTest, SceneTimeAndActiveProbes)
{
    EXPECT_EQ(ext->getSceneTime(), 0);
    ext->setSceneTime(1234);
    EXPECT_EQ(ext->getSceneTime(), 1234);

    auto probes = KeIrrPtr<TestProbes>::adopt(new TestProbes());
    ext->setActiveProbes(probes.get());
    EXPECT_EQ(ext->getActiveProbes(), probes.get());
    // The extension holds its own reference next to the test's, and setting null gives it back.
    EXPECT_EQ(probes->getReferenceCount(), 2);
    ext->setActiveProbes(nullptr);
    EXPECT_EQ(ext->getActiveProbes(), nullptr);
    EXPECT_EQ(probes->getReferenceCount(), 1);
}

TEST_F(SceneManagerExtTest, NodeKindsOfThisBuildAreRefusedWithAReason)
{
    KeLogCapture log;
    // All four calls must return null; the log text is then checked for the first and the last.
    EXPECT_EQ(ext->addMDDMeshSceneNode("a.obj", "a.kmdd", nullptr, -1), nullptr);
    EXPECT_EQ(ext->addPointCloudSceneNode("a.obj", 10, 0, nullptr, -1), nullptr);
    EXPECT_EQ(ext->addParticleSystemSceneNode(nullptr, -1), nullptr);
    EXPECT_EQ(ext->createProbes("probes"), nullptr);
    EXPECT_TRUE(
        log.contains("CKeSceneManager::addMDDMeshSceneNode (point caches) is not available"));
    EXPECT_TRUE(log.contains("CKeSceneManager::createProbes (probe sets) is not available"));
}

TEST_F(SceneManagerExtTest, MeshFileGivesAStaticMeshNode)
{
    scene::ISceneNode* node =
        ext->addMeshSceneNode(KEST_TEST_DATA_DIR "/scene/model/quad.obj", nullptr, -1);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getType(), scene::ESNT_MESH);
    // A file that cannot be found gives null, not an empty node.
    EXPECT_EQ(ext->addMeshSceneNode(KEST_TEST_DATA_DIR "/scene/model/missing.obj", nullptr, -1),
              nullptr);
}

TEST_F(SceneManagerExtTest, AMeshWithAMorphMapInADottedFolderLoadsItsStaticShapeWithAWarning)
{
    KeLogCapture log;
    // The folder name contains a dot. A lookup that cut the path there would miss the morph file,
    // and the warning expected below would not appear.
    scene::ISceneNode* node =
        ext->addMeshSceneNode(KEST_TEST_DATA_DIR "/scene/model/v1.2/morphed.obj", nullptr, -1);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getType(), scene::ESNT_MESH);
    EXPECT_EQ(log.count("has morph targets; morph meshes are not available in this build"), 1)
        << log.text();
}

struct CompanionCase
{
    const char* path;
    const char* kmorph;
    const char* morph2;
};

TEST(CompanionPath, ReplacesTheExtensionOfTheFileNameOnly)
{
    // Only a dot inside the file name counts. my.scenes/ship has its dot in the folder, so the
    // suffix is appended and nothing is replaced; the leading dot of .hidden does not start an
    // extension either, which gives .hidden.kmorph. With several dots only the last part goes, so
    // ship.tar.x becomes ship.tar.kmorph.
    const CompanionCase cases[] = {
        {"obj/ship.x", "obj/ship.kmorph", "obj/ship.morph2.x"},
        {"my.scenes/v1.2/ship.x", "my.scenes/v1.2/ship.kmorph", "my.scenes/v1.2/ship.morph2.x"},
        {"my.scenes/ship", "my.scenes/ship.kmorph", "my.scenes/ship.morph2"},
        {"C:\\a.b\\ship.obj", "C:\\a.b\\ship.kmorph", "C:\\a.b\\ship.morph2.obj"},
        {"ship.tar.x", "ship.tar.kmorph", "ship.tar.morph2.x"},
        {"dir/.hidden", "dir/.hidden.kmorph", "dir/.hidden.morph2"},
    };
    for (const CompanionCase& c : cases)
    {
        EXPECT_EQ(keCompanionPath(c.path, ".kmorph"), c.kmorph);
        // Here the original extension is kept and the number goes before it: ship.x with 2 becomes
        // ship.morph2.x. A name without an extension simply ends after the number.
        EXPECT_EQ(keMorphTargetPath(c.path, 2), c.morph2);
    }
}
} // namespace
