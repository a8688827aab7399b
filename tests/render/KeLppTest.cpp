// The light pre-pass renderer's rules that need no device: which shadow map
// of the pool a light gets, which light-pass variant draws it, what effect
// a material is built with, when a view mirrors, and how wide a spot
// light's shadow view may be.
#include "render/CKeLightSceneNodeExt.h"
#include "render/CKeRenderLightBuffer.h"
#include "render/CKeRenderLightPass.h"
#include "render/CKeRenderLightVolumetric.h"
#include "render/CKeRendererLpp.h"
#include "render/KeLightView.h"
#include "tests/render/KeTestDevice.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace irr;

namespace
{

// A texture that only has a size: all the pool's rule looks at.
class CSizedTexture final : public video::ITexture
{
public:
    explicit CSizedTexture(u32 width) : ITexture("sized"), size_(width, width) {}
    void* lock(video::E_TEXTURE_LOCK_MODE, u32) override { return nullptr; }
    void unlock() override {}
    const core::dimension2du& getOriginalSize() const override { return size_; }
    const core::dimension2du& getSize() const override { return size_; }
    video::E_DRIVER_TYPE getDriverType() const override { return video::EDT_NULL; }
    video::ECOLOR_FORMAT getColorFormat() const override { return video::ECF_R32F; }
    u32 getPitch() const override { return size_.Width * 4; }
    void regenerateMipMapLevels(void*) override {}

private:
    core::dimension2du size_;
};

// The four maps sit at entries 0 to 3 in rising width, 256, 512, 512 and 1024, and no entry has a
// light yet. The pair of equal 512 maps lets the tests tell which of two matching entries is
// taken, so the expected indices depend on this order.
class ShadowPool : public ::testing::Test
{
protected:
    ShadowPool()
    {
        for (u32 width : {256u, 512u, 512u, 1024u})
        {
            // The vector keeps a reference to each map for as long as the fixture lives, while the
            // pool entry is given the plain pointer from get().
            textures.push_back(KeIrrPtr<CSizedTexture>::adopt(new CSizedTexture(width)));
            pool.push_back({textures.back().get(), nullptr});
        }
    }

    std::vector<KeIrrPtr<CSizedTexture>> textures;
    std::vector<SKeShadowTexBind> pool;
};

TEST_F(ShadowPool, ALightGetsTheMapItsSizeAsksFor)
{
    struct Case
    {
        s32 wanted;
        size_t entry;
    };
    // The two 512 maps show how ties are settled. An exact request for 512 takes the first, entry
    // 1, but 700, which has no exact match and falls back to the widest map not above it, takes
    // the second, entry 2.
    const Case cases[] = {
        {512, 1},                      // the first of exactly the width
        {2048, 3},                     // wider than any: the widest
        {300, 0},                      // between: the widest not wider
        {1024, 3}, {700, 2}, {100, 0}, // narrower than any: the narrowest
    };
    for (const Case& c : cases)
        EXPECT_EQ(CKeRenderLightPass::chooseShadowMap(pool, c.wanted), c.entry) << c.wanted;
}

// An entry counts as taken only when its light carries an extension with volumetric set. A plain
// light in an entry does not block it, so later lights can use the same map again within a frame.
TEST_F(ShadowPool, MapsOfVolumetricLightsStayReservedForTheFrame)
{
    const KeIrrPtr<IrrlichtDevice> held = keTestDevice(video::EDT_NULL, 8, 8);
    ASSERT_TRUE(held);
    IrrlichtDevice* device = held.get();
    scene::ISceneManager* smgr = device->getSceneManager();
    scene::ILightSceneNode* foggy = smgr->addLightSceneNode();
    auto ext = KeIrrPtr<CKeLightSceneNodeExt>::adopt(new CKeLightSceneNodeExt());
    ext->settings().volumetric = true;
    // The extension is attached as an animator of the light node, so a light without one, such as
    // the plain light below, counts as not volumetric.
    foggy->addAnimator(ext.get());
    scene::ILightSceneNode* plain = smgr->addLightSceneNode();

    pool[1].light = plain; // a plain light's map is free again for the next
    EXPECT_EQ(CKeRenderLightPass::chooseShadowMap(pool, 512), 1u);
    pool[1].light = foggy;
    EXPECT_EQ(CKeRenderLightPass::chooseShadowMap(pool, 512), 2u);
    pool[2].light = foggy;
    // Entries 0 and 3 are free here. The 1024 map is passed over although it is wider, because the
    // fallback for 512 takes the widest free map that does not exceed the request, which is the
    // 256 one.
    EXPECT_EQ(CKeRenderLightPass::chooseShadowMap(pool, 512), 0u) << "the widest free one";
    for (SKeShadowTexBind& entry : pool)
        entry.light = foggy;
    // With every entry held by a volumetric light the result is an empty optional, not a shared
    // map, so a caller has to test it before using it as an index.
    EXPECT_EQ(CKeRenderLightPass::chooseShadowMap(pool, 512), std::nullopt) << "none free";
    CKeRenderLightPass::clearAssignments(pool);
    EXPECT_EQ(CKeRenderLightPass::chooseShadowMap(pool, 512), 1u);
    // The scene manager owns both light nodes, so their pointers must not be used after this call.
    smgr->clear();
}

// The pairs sit on both sides of the steps at 1, 4, 16 and 32: 0.99 gives level 1 and 1 gives 2,
// 31.9 gives 6 and 32 gives 7. Level 7 is the top however large the fuzz, and a fuzz of 0 still
// gives level 1, because level 0 stands for no shadow.
TEST(LightBufferVariants, ShadowFuzzChoosesTheFilterLevel)
{
    const std::pair<f32, int> cases[] = {{0, 1},  {0.99f, 1}, {1, 2},     {3.9f, 3}, {4, 4},
                                         {15, 5}, {16, 6},    {31.9f, 6}, {32, 7},   {1000, 7}};
    for (const auto& [fuzz, level] : cases)
        EXPECT_EQ(CKeRenderLightBuffer::shadowLevel(fuzz), level) << fuzz;
}

// The slot is kind * 8 + level, with kinds 0 to 2 and levels 0 to 7, so kind 2 at level 5 gives 2
// * 8 + 5 = 21. A pair outside the table gives -1, as does kind 1 with a level other than 0. Level
// 8 has to be refused, since it would otherwise run past the eight slots of its kind.
TEST(LightBufferVariants, KindAndLevelGiveTheSlot)
{
    EXPECT_EQ(CKeRenderLightBuffer::variantIndex(0, 0), 0);
    EXPECT_EQ(CKeRenderLightBuffer::variantIndex(0, 7), 7);
    EXPECT_EQ(CKeRenderLightBuffer::variantIndex(1, 0), 8);
    EXPECT_EQ(CKeRenderLightBuffer::variantIndex(1, 3), -1) << "point lights cast no shadow";
    EXPECT_EQ(CKeRenderLightBuffer::variantIndex(2, 5), 21);
    EXPECT_EQ(CKeRenderLightBuffer::variantIndex(3, 0), -1);
    EXPECT_EQ(CKeRenderLightBuffer::variantIndex(2, 8), -1);
    // Here a level that is too large is limited instead of refused: 9 ends up as 3. The two flags
    // together add 12, so level 3 with both set gives 15.
    EXPECT_EQ(CKeRenderLightVolumetric::spotVariant(true, true, 3), 15);
    EXPECT_EQ(CKeRenderLightVolumetric::spotVariant(false, false, 9), 3);
}

TEST(LppMaterials, TransparentTypesAreDrawnForwardAndAllWriteDepth)
{
    const KeIrrPtr<IrrlichtDevice> held = keTestDevice(video::EDT_NULL, 8, 8);
    ASSERT_TRUE(held);
    IrrlichtDevice* device = held.get();
    // The effect choice is asked for before init() is called, and init() fails on this driver
    // further down, so getMaterialEffect must not depend on it.
    auto renderer = KeIrrPtr<CKeRendererLpp>::adopt(new CKeRendererLpp(device, nullptr, nullptr));
    for (int type = 0; type < 25; ++type)
    {
        core::stringc file;
        SShaderMacroList macros;
        ASSERT_TRUE(renderer->getMaterialEffect(file, macros, type));
        // In Irrlicht's material enumeration these four run from EMT_TRANSPARENT_ADD_COLOR to
        // EMT_TRANSPARENT_VERTEX_ALPHA.
        const bool forward = type >= 12 && type <= 15;
        EXPECT_EQ(file, forward ? "Forward.hlsl" : "Lpp.hlsl") << type;
        ASSERT_EQ(macros.size(), 1u);
        EXPECT_EQ(macros[0].name, "USE_OUTDEPTH");
    }
    EXPECT_FALSE(renderer->init()) << "no targets on the null driver";
    // Without surface effects every material keeps Irrlicht's own.
    renderer->useSurfaceEffects(false);
    // One type from each group is enough, 0 from the Lpp.hlsl ones and 13 from the forward ones.
    // The call still returns true, so it is the empty file name that tells a caller to keep the
    // built-in material.
    for (int type : {0, 13})
    {
        // Both outputs start filled, so the checks prove that the call empties them and does not
        // merely leave them alone.
        core::stringc file = "x";
        SShaderMacroList macros = {{"X", ""}};
        ASSERT_TRUE(renderer->getMaterialEffect(file, macros, type));
        EXPECT_TRUE(file.empty()) << type;
        EXPECT_TRUE(macros.empty()) << type;
    }
}

TEST(LppViews, AMirroredViewIsRecognised)
{
    core::matrix4 view;
    view.buildCameraLookAtMatrixLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
    EXPECT_FALSE(CKeRendererLpp::isMirrored(view));
    core::matrix4 flip;
    flip.setScale({-1, 1, 1});
    // Irrlicht applies the right-hand matrix first, so the flip negates x in view space, after the
    // camera transform. That one negative scale reverses the handedness of the view.
    EXPECT_TRUE(CKeRendererLpp::isMirrored(flip * view));
}

TEST(LppViews, AWideSpotLightsShadowViewStaysBelowAHalfTurn)
{
    const KeIrrPtr<IrrlichtDevice> held = keTestDevice(video::EDT_NULL, 8, 8);
    ASSERT_TRUE(held);
    IrrlichtDevice* device = held.get();
    scene::ILightSceneNode* spot = device->getSceneManager()->addLightSceneNode();
    spot->setLightType(video::ELT_SPOT);
    for (const f32 outer : {30.0f, 89.0f, 90.0f, 120.0f})
    {
        // The outer cone is an angle from the axis, so the view needs twice that: 30 asks for 60
        // degrees. At 90 it would be 180, where the tangent of the half angle has no finite value,
        // and at 120 it would be 240, where that tangent is negative. Hence the upper limit.
        spot->getLightData().OuterCone = outer;
        const std::optional<SKeLightView> view = keLightShadowView(spot, nullptr);
        ASSERT_TRUE(view);
        // The perspective's y scale is 1 / tan(fov / 2): finite and positive.
        const f32 fov = 2.0f * std::atan(1.0f / view->projection[5]) * core::RADTODEG;
        EXPECT_NEAR(fov, std::min(2 * outer, KE_MAX_SPOT_SHADOW_FOV), 0.01f) << outer;
        EXPECT_TRUE(view->perspective);
    }
    device->getSceneManager()->clear();
}

} // namespace
