// The render services without a GPU: what each operation says before its
// effects exist, the probe renderer's start, and node lists drawn with
// selection sets and separate alpha.
#include "render/CKeManager.h"
#include "render/CKeSceneManager.h"
#include "render/IKeSceneNodeExt.h"
#include "tests/KeLogCapture.h"
#include "tests/render/KeTestDevice.h"

#include <gtest/gtest.h>

namespace
{

using irr::video::ITexture;

class NullServices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = keTestDevice(irr::video::EDT_NULL);
        // A failed ASSERT returns from SetUp at once, so the manager is not built on a null
        // device.
        ASSERT_TRUE(device);
        manager = KeIrrPtr<CKeManager>::adopt(new CKeManager(device.get()));
        services = manager->getRenderServices();
        ASSERT_NE(services, nullptr);
    }

    // Members are destroyed in reverse order, so the manager lets go before the device it was
    // built on. services is a plain pointer obtained from the manager and must not be used after
    // it.
    KeIrrPtr<irr::IrrlichtDevice> device;
    KeIrrPtr<CKeManager> manager;
    CKeRenderServices* services = nullptr;
};

TEST_F(NullServices, StartWithoutACopyShaderAndWithoutEffects)
{
    EXPECT_TRUE(manager->succeeded());
    // A missing copy shader is not a failure: the manager succeeds and the material type stays at
    // -1.
    EXPECT_EQ(services->copyMaterialType(), -1);
    EXPECT_NE(manager->getResourceManager(), nullptr);
    // Compares addresses: both getters must hand out the same noise object, not equal copies.
    EXPECT_EQ(&manager->getResourceManager()->getCurlNoise(), &manager->getCurlNoise());

    ITexture* none = nullptr;
    // Each call gets null textures, yet the message expected is about the missing effect, or the
    // missing depth format, and not about the arguments. The seamless cube and its mip variant
    // name the same effect, so only the method name tells their messages apart.
    const struct
    {
        // Puts operations with different signatures into one table. getSharedDepthStencil returns
        // a pointer, so its entry compares with nullptr to give a bool that is false on failure.
        std::function<bool()> call;
        const char* message;
    } cases[] = {
        {[&] { return services->copyCubeMapToLatLong(none, none); },
         "CKeRenderServices::copyCubeMapToLatLong EffectCubeMapToLatLong is not initialized"},
        {[&] { return services->renderReflectionMapFilteredLatLong(none, none, false); },
         "CKeRenderServices::renderReflectionMapFilteredLatLong EffectReflectionMapFilterLatLong "
         "is not initialized"},
        {[&] { return services->renderReflectionMapFilteredCube(none, none, false); },
         "CKeRenderServices::renderReflectionMapFilteredCube EffectReflectionMapFilterCube is not "
         "initialized"},
        {[&] { return services->renderReflectionMapSeamlessCube(none, none, false); },
         "CKeRenderServices::renderReflectionMapSeamlessCube EffectReflectionMapSeamlessCubeMip is "
         "not initialized"},
        {[&] { return services->renderReflectionMapSeamlessCubeMip(none, none, 0, false); },
         "CKeRenderServices::renderReflectionMapSeamlessCubeMip EffectReflectionMapSeamlessCubeMip "
         "is not initialized"},
        {[&] { return services->renderSphericalHarmonicsProbes(none, none); },
         "CKeRenderServices::renderSphericalHarmonicsProbes EffectSphericalHarmonicsProbes is not "
         "initialized"},
        {[&] { return services->renderProbes(none, none, none, {}); },
         "CKeRenderServices::renderProbes not initialized"},
        {[&] { return services->renderProbesUV(none, none, none); },
         "CKeRenderServices::renderProbesUV not initialized"},
        {[&] { return services->getSharedDepthStencil(none) != nullptr; },
         "CKeRenderServices::getSharedDepthStencil requires Irrlicht 19B for ECF_D24S8 support"},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case, so a message logged by an earlier operation cannot satisfy
        // a later check.
        KeLogCapture log;
        EXPECT_FALSE(c.call()) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message;
    }
}

TEST_F(NullServices, ResourceLoadFailuresNameTheFile)
{
    CKeResourceManager* resources = manager->getResourceManager();
    // One capture is enough for all three loads, because each message starts with its own method
    // name.
    KeLogCapture log;
    EXPECT_FALSE(resources->initEffectCubeMapToLatLong("nowhere.hlsl"));
    EXPECT_TRUE(log.contains(
        "CKeResourceManager::initEffectCubeMapToLatLong failed to load nowhere.hlsl "));
    EXPECT_FALSE(resources->initEffectReflectionMapFilter("nowhere.hlsl"));
    EXPECT_TRUE(log.contains(
        "CKeResourceManager::initEffectReflectionMapFilter failed to load nowhere.hlsl "));
    EXPECT_FALSE(resources->initEffectSphericalHarmonicsProbes("nowhere.hlsl"));
    EXPECT_TRUE(log.contains(
        "CKeResourceManager::initEffectSphericalHarmonicsProbes failed to load nowhere.hlsl "));
}

// Lets the test choose the outcome of a start by the copy file's name. Both render methods return
// true, so a true result from the services shows that the call got through to this renderer.
class KeCountingProbes final : public IKeProbeRenderer
{
public:
    bool init(CKeEffectManager*, const char* copyFile, const char*) override
    {
        // Counted before the name is compared, so a failed start counts as well.
        ++inits;
        return std::string(copyFile) == "copy.hlsl";
    }
    bool renderProbes(ITexture*, ITexture*, ITexture*, const KeFaceRender&,
                      const IKeSceneDrawList::NodeArray&) override
    {
        return true;
    }
    bool renderProbesUV(ITexture*, ITexture*, ITexture*,
                        const IKeSceneDrawList::NodeArray&) override
    {
        return true;
    }
    int inits = 0;
};

TEST_F(NullServices, TheProbeRendererStartsOnce)
{
    auto probes = KeIrrPtr<KeCountingProbes>::adopt(new KeCountingProbes);
    // share takes a further reference, so the services can release theirs while the test still
    // reads inits. The lambda captures probes by reference, so the factory may be called only
    // while this test body runs.
    services->setProbeRendererFactory([&]
                                      { return KeIrrPtr<IKeProbeRenderer>::share(probes.get()); });
    CKeResourceManager* resources = manager->getResourceManager();
    // The copy file name makes init return false. That must leave the services open to another
    // try, which the next call makes.
    EXPECT_FALSE(resources->initRenderProbes("broken.hlsl", "uv.hlsl"));
    EXPECT_TRUE(resources->initRenderProbes("copy.hlsl", "uv.hlsl"));
    KeLogCapture log;
    EXPECT_FALSE(resources->initRenderProbes("copy.hlsl", "uv.hlsl"));
    EXPECT_TRUE(log.contains("CKeRenderServices::initRenderProbes already initialized"));
    // One failed start and one good one. The third call was refused before it reached init, or
    // this would be 3.
    EXPECT_EQ(probes->inits, 2);
    // Null textures again, but with a renderer started the call is passed on instead of reporting
    // that nothing is initialized.
    EXPECT_TRUE(services->renderProbesUV(nullptr, nullptr, nullptr));
}

// Counts its renders; the null driver draws nothing.
class KeCountingNode final : public irr::scene::ISceneNode
{
public:
    KeCountingNode(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager)
        : ISceneNode(parent, manager)
    {
    }
    void render() override { ++renders; }
    const irr::core::aabbox3df& getBoundingBox() const override { return box_; }
    int renders = 0;

private:
    irr::core::aabbox3df box_;
};

TEST_F(NullServices, NodeListsFollowTheSelectionSets)
{
    irr::scene::ISceneManager* smgr = device->getSceneManager();
    auto sceneExt =
        KeIrrPtr<CKeSceneManager>::adopt(new CKeSceneManager(device.get(), manager.get()));
    std::vector<KeIrrPtr<KeCountingNode>> nodes;
    IKeRenderServices::NodeArray list;
    // Masks 1, 2, 3 and a node without an extension.
    for (irr::u32 mask : {1u, 2u, 3u, 0u})
    {
        // adopt takes over the reference from new, and nodes keeps it, so the pointers in list
        // stay valid through all the draws.
        auto node =
            KeIrrPtr<KeCountingNode>::adopt(new KeCountingNode(smgr->getRootSceneNode(), smgr));
        if (mask)
            sceneExt->getNodeExt(node.get())->setSelectionMask(mask);
        list.push_back(node.get());
        nodes.push_back(node);
    }
    // With masks 1, 2, 3 and none, hide 1 drops the nodes with bit 1 set, the first and third.
    // Show 2 keeps the second and third. With hide 2 and show 1 the third node matches both, and
    // hiding wins. The node without an extension passes every set. The technique "depth" draws
    // nothing, though the call still succeeds.
    const struct
    {
        irr::u32 hide, show;
        const char* technique;
        std::vector<int> drawn;
    } cases[] = {
        {0, 0, nullptr, {1, 1, 1, 1}},   {1, 0, "default", {0, 1, 0, 1}},
        {0, 2, "Default", {0, 1, 1, 1}}, {2, 1, nullptr, {1, 0, 0, 1}},
        {0, 0, "depth", {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        for (auto& node : nodes)
            node->renders = 0;
        // No case can draw 99 nodes, so a matching count proves that drawNodes wrote it, even when
        // the result is 0.
        irr::u32 count = 99;
        EXPECT_TRUE(services->drawNodes(list, 8, c.technique, {}, c.hide, c.show, 0, &count));
        irr::u32 expected = 0;
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            EXPECT_EQ(nodes[i]->renders, c.drawn[i])
                << "node " << i << " hide " << c.hide << " show " << c.show;
            expected += c.drawn[i];
        }
        EXPECT_EQ(count, expected);
    }
    KeLogCapture log;
    // The count pointer may be null. An unsupported separate alpha is logged but does not make the
    // call fail.
    EXPECT_TRUE(services->drawNodes(list, 8, nullptr, {}, 0, 0, 7, nullptr));
    EXPECT_TRUE(log.contains(
        "CKeRenderServices::enableSeparateAlphaBlend  unsupported separate alpha = 7"));
    // The override material belongs to the driver and would affect later draws, so drawNodes must
    // leave it disabled.
    EXPECT_FALSE(device->getVideoDriver()->getOverrideMaterial().Enabled);
}

} // namespace
