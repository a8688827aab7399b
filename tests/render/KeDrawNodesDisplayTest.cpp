// Node lists drawn by the render services with a named technique on GL:
// three quads side by side, left to right, whose extensions give them an
// effect with a "mask" technique, an effect without it, and no effect at
// all. Only what has the technique may show, in the technique's colour, and
// every material is as it was afterwards.
#include "effects/CKeEffectManager.h"
#include "render/CKeRenderServices.h"
#include "render/CKeSceneNodeExt.h"
#include "tests/render/gl/KeGLTestSupport.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace irr;

namespace
{

// Default technique red, "mask" green.
constexpr const char* kMasked = R"(// [KEST_BEGIN]
// title Masked
// config techniques : mask
// [KEST_END]
float4 vs_main(float4 position : POSITION) : POSITION { return position; }
float4 ps_main() : COLOR
{
#if defined(USE_TECH_MASK)
    return float4(0, 1, 0, 1);
#else
    return float4(1, 0, 0, 1);
#endif
}
)";

// Declares no techniques, so a request for "mask" finds nothing in it. Its yellow differs from
// both colours of the other effect, which tells from a pixel which effect drew it.
constexpr const char* kPlain = R"(// [KEST_BEGIN]
// title Plain
// [KEST_END]
float4 vs_main(float4 position : POSITION) : POSITION { return position; }
float4 ps_main() : COLOR { return float4(1, 1, 0, 1); }
)";

// Black is drawn by none of the effects or materials here, so a black sample means that nothing
// was drawn there.
const video::SColor kBackdrop(255, 0, 0, 0);

// Builds the three quads from left to right and fills the node list in the same order, so an index
// into the list is also a position in the picture.
class DrawNodesDisplayTest : public KeGLTest
{
protected:
    void SetUp() override
    {
        KeGLTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before the manager is used.
        if (HasFatalFailure())
            return;
        services = manager->getRenderServices();
        effects = manager->getEffectManager();
        ASSERT_TRUE(services && effects);
        // The process id keeps test processes that run side by side out of each other's directory.
        dir = std::filesystem::temp_directory_path() /
              ("kest-draw-nodes-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "Masked.fx") << kMasked;
        std::ofstream(dir / "Plain.fx") << kPlain;
        masked = effects->createEffect((dir / "Masked.fx").string(), nullptr);
        plain = effects->createEffect((dir / "Plain.fx").string(), nullptr);
        ASSERT_TRUE(masked && plain) << effects->getLastError();
        // Thirds of the frame in clip space; transforms stay identity.
        for (int third = 0; third < 3; ++third)
            nodes.push_back(
                quad(-1.f + float(third) * 2.f / 3.f, -1.f + float(third + 1) * 2.f / 3.f));
        // The third node gets an extension too, just without an effect, so all three take the same
        // path through the services.
        dress(nodes[0], masked.get());
        dress(nodes[1], plain.get());
        dress(nodes[2], nullptr);
    }

    void TearDown() override
    {
        // The list and the effects are let go while the device still exists; the base class takes
        // that down afterwards, and the files go last.
        nodes.clear();
        masked.reset();
        plain.reset();
        KeGLTest::TearDown();
        std::filesystem::remove_all(dir);
    }

    scene::ISceneNode* quad(f32 x0, f32 x1)
    {
        auto mesh = KeIrrPtr<scene::SMesh>::adopt(new scene::SMesh());
        auto buffer = KeIrrPtr<scene::SMeshBuffer>::adopt(new scene::SMeshBuffer());
        const video::SColor white(255, 255, 255, 255);
        // The corners run clockwise from the top left, already in clip space, and the indices
        // below make two triangles of them.
        for (const auto& [x, y] : {std::pair{x0, 1.f}, {x1, 1.f}, {x1, -1.f}, {x0, -1.f}})
            buffer->Vertices.push_back(video::S3DVertex(x, y, 0.5f, 0, 0, -1, white, 0, 0));
        for (u16 i : {0, 1, 2, 0, 2, 3})
            buffer->Indices.push_back(i);
        // The buffer's box has to be computed first, because the mesh builds its own from the
        // boxes of its buffers.
        buffer->recalculateBoundingBox();
        mesh->addMeshBuffer(buffer.get());
        mesh->recalculateBoundingBox();
        // The scene manager owns the node, so the plain pointer is neither adopted nor dropped.
        scene::IMeshSceneNode* node = smgr->addMeshSceneNode(mesh.get());
        // Lighting, back-face culling and visibility culling are switched off so that the vertex
        // colour arrives unchanged and neither winding nor camera can hide a quad.
        node->setMaterialFlag(video::EMF_LIGHTING, false);
        node->setMaterialFlag(video::EMF_BACK_FACE_CULLING, false);
        node->setAutomaticCulling(scene::EAC_OFF);
        return node;
    }

    void dress(scene::ISceneNode* node, CKeEffect* effect)
    {
        auto nodeExt = KeIrrPtr<CKeSceneNodeExt>::adopt(new CKeSceneNodeExt(node));
        // The node grabs its animators, so the extension lives on after the local pointer lets go
        // of it.
        node->addAnimator(nodeExt.get());
        if (effect)
        {
            ASSERT_TRUE(nodeExt->setEffect(0, effect, 0, 0));
        }
    }

    // The colour at the middle of each third, 0xRRGGBB.
    std::vector<u32> thirds(const char* technique, int pass, u32* drawn)
    {
        // The transforms are set inside the frame, right before the draw, so that no camera left
        // over from elsewhere moves the quads.
        const KeFrame out =
            frame(kBackdrop,
                  [&]
                  {
                      const core::matrix4 identity;
                      driver->setTransform(video::ETS_VIEW, identity);
                      driver->setTransform(video::ETS_PROJECTION, identity);
                      // The call must succeed even when no node has the technique; that case shows
                      // only in the count of drawn nodes.
                      EXPECT_TRUE(services->drawNodes(nodes, pass, technique, {}, 0, 0, 1, drawn));
                  });
        std::vector<u32> colours;
        // The samples sit at one, three and five sixths of the width, the middle of each third; a
        // width of 60 would give 10, 30 and 50. The mask removes the alpha.
        for (int third = 0; third < 3; ++third)
            colours.push_back(out.at(u32(kSize * (2 * third + 1) / 6), kSize / 2).color &
                              0xFFFFFFu);
        return colours;
    }

    CKeRenderServices* services = nullptr;
    CKeEffectManager* effects = nullptr;
    std::filesystem::path dir;
    KeIrrPtr<CKeEffect> masked, plain;
    // Plain pointers to nodes that the scene graph owns.
    IKeRenderServices::NodeArray nodes;
};

TEST_F(DrawNodesDisplayTest, OnlyMaterialsWithTheTechniqueDrawAndWithIt)
{
    u32 drawn = 0;
    // The effects' own choice: every node, the last with Irrlicht's material
    // (white vertices, unlit).
    EXPECT_EQ(thirds(nullptr, 8, &drawn), (std::vector<u32>{0xFF0000, 0xFFFF00, 0xFFFFFF}));
    EXPECT_EQ(drawn, 3u);
    EXPECT_EQ(thirds("Default", 8, &drawn), (std::vector<u32>{0xFF0000, 0xFFFF00, 0xFFFFFF}));

    // Only the first effect declares "mask". The other two quads must stay black and not fall back
    // to their default look.
    EXPECT_EQ(thirds("mask", 8, &drawn), (std::vector<u32>{0x00FF00, 0x000000, 0x000000}));
    EXPECT_EQ(drawn, 1u);
    // A name that no effect knows draws nothing, which is different from passing null.
    EXPECT_EQ(thirds("nowhere", 8, &drawn), (std::vector<u32>{0x000000, 0x000000, 0x000000}));
    EXPECT_EQ(drawn, 0u);
}

TEST_F(DrawNodesDisplayTest, TheNodesKeepTheirOwnTechniqueAndTypes)
{
    // Recorded before the draw, because drawing with a named technique may touch the materials
    // only for as long as it lasts.
    const video::E_MATERIAL_TYPE types[3] = {nodes[0]->getMaterial(0).MaterialType,
                                             nodes[1]->getMaterial(0).MaterialType,
                                             nodes[2]->getMaterial(0).MaterialType};
    u32 drawn = 0;
    thirds("mask", 8, &drawn);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(nodes[u32(i)]->getMaterial(0).MaterialType, types[i]) << i;
    // The technique chosen for one draw must not stick to the node: its own setting is still index
    // 0, the default.
    EXPECT_EQ(keFindNodeExt(nodes[0])->getTechnique(0), 0);
    // And the next plain draw shows the default technique again.
    EXPECT_EQ(thirds(nullptr, 8, &drawn), (std::vector<u32>{0xFF0000, 0xFFFF00, 0xFFFFFF}));
}

TEST_F(DrawNodesDisplayTest, SelectionSetsApplyToNamedTechniquesToo)
{
    // Marks the only node that could draw with "mask", so leaving it out must bring the count down
    // to zero.
    keFindNodeExt(nodes[0])->setSelectionMask(2);
    u32 drawn = 0;
    const KeFrame hidden =
        frame(kBackdrop,
              [&]
              {
                  const core::matrix4 identity;
                  driver->setTransform(video::ETS_VIEW, identity);
                  driver->setTransform(video::ETS_PROJECTION, identity);
                  // The 2 after the empty braces matches the mask set on the node and leaves it
                  // out; thirds passes 0 there, and the same node draws.
                  EXPECT_TRUE(services->drawNodes(nodes, 8, "mask", {}, 2, 0, 1, &drawn));
              });
    EXPECT_EQ(drawn, 0u);
    // Looking at the left third is enough, since the other two quads lack the technique anyway.
    EXPECT_EQ(hidden.at(kSize / 6, kSize / 2).color & 0xFFFFFFu, 0u);
}

} // namespace
