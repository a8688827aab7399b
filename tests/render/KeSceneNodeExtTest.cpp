// A node's materials drawn with the engine's material effect: the record a
// material names, refused passes, the technique switch renderers make and
// undo, and the tangent mesh a normal map asks for. Effects are built
// headless (shaders compiled, nothing drawn).
#include "core/KeLog.h"
#include "effects/CKeEffectManager.h"
#include "effects/CKeSurfaceLightwave.h"
#include "render/CKeSceneNodeExt.h"
#include "shader/CKeCompileOnlyShaderBackend.h"
#include "shader/CKeGPUProgrammingServices.h"
#include "tests/KeLogCapture.h"
#include "tests/render/KeTestDevice.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace irr;

namespace
{

const std::string kForward = std::string(KEST_SOURCE_DIR) + "/data/shaders/Forward.hlsl";

// Fixture that compiles effects without drawing and gives each test a mesh node to put them on.
// forward builds an effect from Forward.hlsl with a set of macros, and meshNode makes the node
// together with its extension; a test then joins the two through setEffect.
class NodeExtTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = keTestDevice(video::EDT_NULL);
        ASSERT_TRUE(device);
        // The order follows the dependencies: the services need the device, and the effect manager
        // needs the services.
        services = KeIrrPtr<CKeGPUProgrammingServices>::adopt(new CKeGPUProgrammingServices(
            device.get(), KeIrrPtr<IKeShaderBackend>::adopt(new CKeCompileOnlyShaderBackend())));
        effects = KeIrrPtr<CKeEffectManager>::adopt(
            new CKeEffectManager(services.get(), device->getVideoDriver(), nullptr));
        texture = device->getVideoDriver()->addTexture(core::dimension2du(4, 4), "texel");
    }

    // Each name becomes a macro without a value. A failed build is recorded as a test failure here
    // but still returns null, so a caller that goes on to use the effect asserts on it first.
    KeIrrPtr<CKeEffect> forward(const std::vector<const char*>& names = {})
    {
        std::vector<SKeShaderDefine> macros;
        for (const char* name : names)
            macros.push_back({name, nullptr});
        // The pair of nulls ends the list; createEffect is given a bare pointer and no count.
        macros.push_back({nullptr, nullptr});
        KeIrrPtr<CKeEffect> effect = effects->createEffect(kForward, macros.data());
        EXPECT_TRUE(effect) << effects->getLastError();
        return effect;
    }

    // A static mesh node with one material and its extension.
    KeIrrPtr<CKeSceneNodeExt> meshNode()
    {
        scene::ISceneManager* scene = device->getSceneManager();
        scene::IMesh* cube = scene->getGeometryCreator()->createCubeMesh();
        // Each call overwrites node, so it belongs to the most recent call; earlier nodes stay in
        // the scene.
        node = scene->addMeshSceneNode(cube);
        // The scene node holds its own reference to the mesh, so the creator's can be dropped.
        cube->drop();
        auto ext = KeIrrPtr<CKeSceneNodeExt>::adopt(new CKeSceneNodeExt(node));
        // The node takes a reference as well, so the extension is shared between the node and the
        // returned pointer.
        node->addAnimator(ext.get());
        return ext;
    }

    // Members are destroyed in reverse order: effects first, then the services they use, and the
    // device last.
    KeIrrPtr<IrrlichtDevice> device;
    KeIrrPtr<CKeGPUProgrammingServices> services;
    KeIrrPtr<CKeEffectManager> effects;
    video::ITexture* texture = nullptr;
    scene::ISceneNode* node = nullptr;
};

// Adds an explicit comparison of MaterialTypeParam2 to Irrlicht's own equality, so that a
// difference in that parameter is sure to count.
bool sameMaterial(const video::SMaterial& a, const video::SMaterial& b)
{
    return a == b && a.MaterialTypeParam2 == b.MaterialTypeParam2;
}

TEST_F(NodeExtTest, ForwardBuildsForEverySurfaceMacro)
{
    for (const char* name : keSurfaceMacroNames)
        EXPECT_TRUE(forward({name})) << name;
    // Macros that compile alone can still clash when combined, so several sets are built too. On
    // failure the message prints the first name and how many others were in the set.
    const std::vector<std::vector<const char*>> combinations = {
        {"USE_TEX_REFLECIMG", "USE_TEX_REFLECCUBE", "USE_TEX_REFLECTIVITY"},
        {"USE_TEX_NORMAL", "USE_COMPTANGENT"},
        {"USE_TEX_NORMAL", "USE_UV2", "USE_UV2_TEX_NORMAL"},
        {"USE_TEX_COLOR", "USE_TEX_TRANSPARENCY", "USE_TRANSPARENT", "USE_UV2", "USE_UV2_TEX_COLOR",
         "USE_UV2_TEX_TRANSPARENCY"},
        {"USE_TEX_COLOR", "USE_TEX_NORMAL", "USE_TEX_SPECULAR", "USE_TEX_TRANSPARENCY",
         "USE_TEX_LUMINOSITY", "USE_TEX_DIFFUSE", "USE_TEX_GLOSSINESS", "USE_TRANSPARENT",
         "USE_TRANSLUCENCY"},
        {"USE_OUTDEPTH", "USE_TEX_COLOR"},
    };
    for (const auto& macros : combinations)
        EXPECT_TRUE(forward(macros)) << macros.front() << " + " << macros.size() - 1;
    const KeIrrPtr<CKeEffect> effect = forward();
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->getTechniqueForLookup(0), 1) << "the depth technique";
}

TEST_F(NodeExtTest, MaterialNamesItsRecordAfterSetEffect)
{
    KeIrrPtr<CKeSceneNodeExt> ext = meshNode();
    KeIrrPtr<CKeEffect> effect = forward();
    ASSERT_TRUE(effect);
    ASSERT_TRUE(ext->setEffect(0, effect.get(), 1, 0));
    // Starts from the material alone, so this checks the link from the material to the record as
    // well as the record's contents.
    const SKePassUse* use = keFindPassUse(node->getMaterial(0));
    ASSERT_NE(use, nullptr);
    EXPECT_EQ(use->magic, 0x123456u);
    EXPECT_EQ(use->effect, effect.get());
    EXPECT_EQ(use->technique, 1);
    EXPECT_EQ(use->pass, 0);
    EXPECT_EQ(use->node, node);
    EXPECT_EQ(use->materialIndex, 0);
    // The material type is taken from the chosen pass, which is how the technique and pass numbers
    // decide what the node is drawn with.
    EXPECT_EQ(node->getMaterial(0).MaterialType, effect->getPass(1, 0)->material.MaterialType);
    // One reference is the test's and the other the extension's; clearEffect below must give the
    // latter back.
    EXPECT_EQ(effect->getReferenceCount(), 2);

    ext->clearEffect(0);
    EXPECT_EQ(node->getMaterial(0).MaterialType, video::EMT_SOLID);
    EXPECT_EQ(ext->getEffect(0), nullptr);
    EXPECT_EQ(effect->getReferenceCount(), 1);
    // Clearing removes the effect but keeps the link, so the material still leads to its record.
    EXPECT_EQ(keFindPassUse(node->getMaterial(0)), ext->getMaterialRecord(0));
}

TEST_F(NodeExtTest, MissingPassesAreRefusedAndTheRecordStays)
{
    KeIrrPtr<CKeSceneNodeExt> ext = meshNode();
    KeIrrPtr<CKeEffect> effect = forward();
    KeIrrPtr<CKeEffect> other = forward({"USE_TRANSPARENT"});
    ASSERT_TRUE(effect && other);
    ASSERT_TRUE(ext->setEffect(0, effect.get(), 0, 0));
    // A copy, so that any change made to the live material by the refused calls shows up in the
    // comparison.
    const video::SMaterial before = node->getMaterial(0);
    KeLogCapture log;
    // Techniques 0 and 1 exist in this effect, so 2 is just past the end. The next two calls try a
    // second pass that technique 0 lacks and a negative index.
    EXPECT_FALSE(ext->setTechniquePass(0, 2, 0));
    EXPECT_FALSE(ext->setTechniquePass(0, 0, 1));
    EXPECT_FALSE(ext->setTechniquePass(0, -1, 0));
    // The refusal must come before anything is stored: other keeps a count of 1, and the old
    // effect, technique and material remain.
    EXPECT_FALSE(ext->setEffect(0, other.get(), 0, 3));
    EXPECT_FALSE(ext->setTechniquePass(1, 0, 0)) << "past the materials";
    EXPECT_EQ(ext->getEffect(0), effect.get());
    EXPECT_EQ(ext->getTechnique(0), 0);
    EXPECT_TRUE(sameMaterial(node->getMaterial(0), before));
    EXPECT_EQ(other->getReferenceCount(), 1);
    EXPECT_TRUE(log.contains("CKeSceneNodeExt::setTechniquePass"));
}

TEST_F(NodeExtTest, DepthTechniqueAndBackKeepsTheMaterialExactly)
{
    KeIrrPtr<CKeSceneNodeExt> ext = meshNode();
    auto surface = KeIrrPtr<CKeSurfaceLightwave>::adopt(new CKeSurfaceLightwave());
    surface->setTexture(KE_CH_BASE_COLOR, texture);
    surface->setTextureFlags(KE_CH_BASE_COLOR, KE_SURFACE_TEXTURE_CLAMP);
    // The surface is attached before the effect is set, so that setEffect can fill the texture
    // layers from it. The clamp flag then arrives in the material as ETC_CLAMP_TO_EDGE.
    ext->setSurface(0, surface.get());
    KeIrrPtr<CKeEffect> effect = forward({"USE_TEX_COLOR"});
    ASSERT_TRUE(effect);
    ASSERT_TRUE(ext->setEffect(0, effect.get(), 0, 0));
    EXPECT_EQ(node->getMaterial(0).TextureLayer[0].Texture, texture) << "the surface's texture";
    EXPECT_EQ(node->getMaterial(0).TextureLayer[0].TextureWrapU, video::ETC_CLAMP_TO_EDGE);
    const video::SMaterial drawn = node->getMaterial(0);

    std::vector<SKeNodeExtSavedEffect> saved;
    ext->saveEffects(saved);
    // Restoring does not use the list up: it is applied again further down, and its reference to
    // the effect is released only when the list is cleared.
    ext->restoreEffects(saved);
    EXPECT_TRUE(sameMaterial(node->getMaterial(0), drawn)) << "restoring an unchanged node";

    EXPECT_EQ(ext->setTechniqueForLookup(0), 1u);
    EXPECT_EQ(ext->getTechnique(0), 1);
    EXPECT_NE(node->getMaterial(0).MaterialType, drawn.MaterialType);
    EXPECT_EQ(ext->setTechniqueForLookup(1), 0u) << "no shadow technique: left alone";
    // Technique 1 from the first lookup is still set at this point, so this restore has a real
    // switch to undo.
    ext->restoreEffects(saved);
    EXPECT_EQ(ext->getTechnique(0), 0);
    EXPECT_TRUE(sameMaterial(node->getMaterial(0), drawn));
    EXPECT_EQ(effect->getReferenceCount(), 3) << "the test, the node and the saved list";
    saved.clear();
    EXPECT_EQ(effect->getReferenceCount(), 2);
}

TEST_F(NodeExtTest, TangentMeshFollowsTheModeAndTheSurfaces)
{
    struct SCase
    {
        KeTangentMode mode;
        bool bump;
        bool tangents;
    };
    // Automatic mode follows the surface and wants tangents only with a bump texture. The other
    // two modes are each paired with the surface for which automatic mode would answer the
    // opposite, so a mode that was ignored would fail.
    const SCase cases[] = {
        {KE_TANGENTS_AUTOMATIC, false, false},
        {KE_TANGENTS_AUTOMATIC, true, true},
        {KE_TANGENTS_NEVER, true, false},
        {KE_TANGENTS_ALWAYS, false, true},
    };
    for (const SCase& c : cases)
    {
        // A new node for each case, so a tangent mesh made for one cannot carry over into the
        // next.
        KeIrrPtr<CKeSceneNodeExt> ext = meshNode();
        auto surface = KeIrrPtr<CKeSurfaceLightwave>::adopt(new CKeSurfaceLightwave());
        if (c.bump)
            surface->setTexture(KE_CH_BUMP, texture);
        ext->setSurface(0, surface.get());
        ext->setTangentMode(c.mode);
        EXPECT_EQ(ext->needTangents(), c.tangents) << c.mode << c.bump;
        // needTangents only tells what is wanted; after prepare, getBufferInfo tells what the mesh
        // in use really has, and the two must agree.
        ASSERT_TRUE(ext->prepare());
        bool tangents = false;
        bool secondSet = false;
        ASSERT_TRUE(ext->getBufferInfo(0, tangents, secondSet));
        EXPECT_EQ(tangents, c.tangents) << c.mode << c.bump;
        EXPECT_EQ(ext->getSurfaceFacts(0).meshHasTangents, c.tangents);
        EXPECT_EQ(keFindPassUse(node->getMaterial(0)), ext->getMaterialRecord(0))
            << "the new mesh's material names the record again";
    }
}

TEST_F(NodeExtTest, CloneCarriesEffectsToTheNewNode)
{
    KeIrrPtr<CKeSceneNodeExt> ext = meshNode();
    KeIrrPtr<CKeEffect> effect = forward();
    ASSERT_TRUE(effect);
    ASSERT_TRUE(ext->setEffect(0, effect.get(), 1, 0));
    ext->setSecondSetFlags(0, KE_UV2_COLOR);
    // This is Irrlicht's own clone, which copies a node's animators by asking each for a clone of
    // itself. The extension has to travel that way, with its effect, technique and flags.
    scene::ISceneNode* copy = node->clone();
    ASSERT_NE(copy, nullptr);
    auto* copyExt = static_cast<CKeSceneNodeExt*>(keFindNodeExt(copy));
    ASSERT_NE(copyExt, nullptr);
    ASSERT_NE(copyExt, ext.get());
    EXPECT_EQ(copyExt->getEffect(0), effect.get());
    EXPECT_EQ(copyExt->getTechnique(0), 1);
    EXPECT_EQ(copyExt->getSecondSetFlags(0), u32(KE_UV2_COLOR));
    // Animating the copy runs its extension before the record is read. The copy's material has to
    // lead to the copy's own record, not to the one belonging to the node it was made from.
    copy->OnAnimate(0);
    const SKePassUse* use = keFindPassUse(copy->getMaterial(0));
    ASSERT_NE(use, nullptr);
    EXPECT_EQ(use->node, copy);
    // The original must still lead to its own record, so cloning has not redirected it.
    EXPECT_EQ(keFindPassUse(node->getMaterial(0))->node, node);
}

} // namespace
