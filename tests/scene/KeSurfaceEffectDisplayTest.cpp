// An object's surface drawn with effects chosen by the surface commands, on
// OpenGL: the quad object faces the camera and fills the middle of the
// frame, so its centre pixel is the colour the effect gives it.
#include "particles/CKeParticleSystemSceneNode.h"
#include "render/IKeSceneNodeExt.h"
#include "scene/KeEffects.h"
#include "scene/KeFxEmitters.h"
#include "scene/KeSurfaceEffectCommands.h"
#include "tests/scene/KeSceneTestContext.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace irr;

namespace
{
constexpr u32 kSize = 64;

// The tint parameter, blue instead when the surface has a colour texture.
constexpr const char* kTinted = R"(// [KEST_BEGIN]
// title Tinted
// float4x4 worldViewProj : WorldViewProjection
// float4 Tint : 0,1,0,1 : pixel
// [KEST_END]
float4x4 worldViewProj;
float4 Tint;
float4 vs_main(float4 position : POSITION) : POSITION { return mul(position, worldViewProj); }
float4 ps_main() : COLOR
{
#if defined(USE_TEX_COLOR)
    return float4(0, 0, 1, 1);
#else
    return Tint;
#endif
}
)";

class SurfaceEffectDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.device) << "no OpenGL device";
        driver = context.device->getVideoDriver();
        target = driver->addRenderTargetTexture({kSize, kSize}, "SurfaceEffectTarget",
                                                video::ECF_A8R8G8B8);
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(keLoadObject(KEST_TEST_DATA_DIR "/scene/model/quad.obj", 1), 0);
        context.scene()->addCameraSceneNode(nullptr, {0, 0, -3}, {0, 0, 0});
        file = std::filesystem::temp_directory_path() /
               ("kest-surface-effect-" + std::to_string(::getpid()) + ".fx");
        std::ofstream(file) << kTinted;
    }

    void TearDown() override
    {
        keDeleteAllFxEmitters();
        keDeleteEffect(5);
        std::filesystem::remove(file);
    }

    // The centre of one frame, 0xRRGGBB.
    u32 centre()
    {
        driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
        driver->setRenderTarget(target, true, true, video::SColor(255, 0, 0, 0));
        context.scene()->drawAll();
        driver->setRenderTarget(nullptr);
        driver->endScene();
        const auto* texels = static_cast<const u32*>(target->lock(video::ETLM_READ_ONLY));
        EXPECT_NE(texels, nullptr);
        const u32 colour =
            texels ? texels[kSize / 2 * target->getPitch() / 4 + kSize / 2] & 0xFFFFFFu : 0;
        target->unlock();
        return colour;
    }

    KeSceneTestContext context{video::EDT_OPENGL, kSize, kSize};
    KeLogCapture log;
    video::IVideoDriver* driver = nullptr;
    video::ITexture* target = nullptr;
    std::filesystem::path file;
};

TEST_F(SurfaceEffectDisplayTest, TheSurfaceEffectColoursTheObject)
{
    // Unlit and without light, Irrlicht's own material leaves it black.
    EXPECT_EQ(centre(), 0x000000u);
    ASSERT_EQ(keLoadEffect(file.c_str(), 5), 0) << log.text();
    ASSERT_EQ(keSetObjectSurfaceEffect(1, 0, 5), 0) << log.text();
    EXPECT_EQ(centre(), 0x00FF00u);
    const float red[4] = {1, 0, 0, 1};
    ASSERT_EQ(keSetEffectConstantFloatN(5, "Tint", red, 4), 0);
    EXPECT_EQ(centre(), 0xFF0000u);
}

TEST_F(SurfaceEffectDisplayTest, AnEffectLoadedForTheSurfaceFollowsItsChannels)
{
    // A BaseColor texture makes the surface ask for USE_TEX_COLOR.
    video::ITexture* texture = driver->addTexture({2, 2}, "SurfaceEffectColour");
    ASSERT_EQ(keSetObjectSurfaceParamTexture(1, 0, "BaseColor", texture), 0);
    ASSERT_EQ(keLoadEffectForObjectSurface(file.c_str(), 5, 1, 0), 0) << log.text();
    ASSERT_EQ(keSetObjectSurfaceEffect(1, 0, 5), 0);
    EXPECT_EQ(centre(), 0x0000FFu);
    keDeleteEffect(5);

    ASSERT_EQ(keSetObjectSurfaceParamTexture(1, 0, "BaseColor", nullptr), 0);
    ASSERT_EQ(keLoadEffectForObjectSurface(file.c_str(), 5, 1, 0), 0) << log.text();
    ASSERT_EQ(keSetObjectSurfaceEffect(1, 0, 5), 0);
    EXPECT_EQ(centre(), 0x00FF00u);
}
TEST_F(SurfaceEffectDisplayTest, AnEmitterDrawsThroughTheEngineSpriteEffect)
{
    keHideObject(1);
    ASSERT_EQ(keMakeFxEmitterBox(3, "", 0.f, 0.f, 0.f), 0) << log.text();
    CKeParticleSystemSceneNode* node = keGetFxEmitterNode(3);
    ASSERT_NE(node, nullptr);
    CKeEffect* effect = keFindNodeExt(node)->getEffect(0);
    ASSERT_NE(effect, nullptr) << "the default sprite effect was built: " << log.text();
    keSetFxEmitterColor(3, 0x00FF0000);
    keSetFxEmitterParticleSize(3, 0.5f);
    keSetFxEmitterLifeTime(3, 10.f, 0.f);
    keSetFxEmitterBirthRate(3, 100.f);
    // Sprites born at the origin stay there: the centre turns red.
    for (u32 ms = 0; ms <= 200; ms += 20)
        node->OnAnimate(ms);
    const u32 colour = centre();
    EXPECT_GT(colour >> 16, 0xC0u) << std::hex << colour;
    EXPECT_EQ(colour & 0xFFFFu, 0u) << std::hex << colour;
    // Additive sprites need the variant built for an additive surface.
    const video::E_MATERIAL_TYPE alphaType = node->getMaterial(0).MaterialType;
    keSetFxEmitterBlendMode(3, 1);
    ASSERT_NE(keFindNodeExt(node)->getEffect(0), nullptr);
    EXPECT_NE(node->getMaterial(0).MaterialType, alphaType);
    EXPECT_TRUE(driver->getMaterialRenderer(node->getMaterial(0).MaterialType)->isTransparent());
}
} // namespace
