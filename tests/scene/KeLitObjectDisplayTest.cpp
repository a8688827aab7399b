// An object loaded from a mesh file and a light made by ID, collected by the
// draw list and drawn with Irrlicht's fixed-function lighting on OpenGL.
#include "render/CKeSceneDrawList.h"
#include "tests/scene/KeSceneTestContext.h"

#include <gtest/gtest.h>

using namespace irr;

namespace
{
// Both the engine window and the render target are this many pixels on a side, so pixel
// coordinates run from 0 to 63 and the centre read by the tests is (32, 32).
constexpr u32 kSize = 64;

class LitObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.device) << "no OpenGL device";
        driver = context.device->getVideoDriver();
        target = driver->addRenderTargetTexture({kSize, kSize}, "LitTarget", video::ECF_A8R8G8B8);
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(keLoadObject(KEST_TEST_DATA_DIR "/scene/model/quad.obj", 1), 0);
        context.scene()->addCameraSceneNode(nullptr, {0, 0, -3}, {0, 0, 0});
        // With no ambient light, the colour on the object has to come from light 1; the
        // hidden-light test relies on this to see a dark centre.
        keColorAmbientLight(0);
        ASSERT_EQ(keMakeLight(1), 0);
        kePositionLight(1, 0, 0, -2);
        keColorLight(1, 1.0f, 0.0f, 0.0f);
        list = KeIrrPtr<CKeSceneDrawList>::adopt(new CKeSceneDrawList(context.device.get()));
    }

    // Draws what the draw list collected: its lights, then its solid nodes.
    void drawFrame()
    {
        driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
        driver->setRenderTarget(target, true, true, video::SColor(255, 0, 0, 0));
        list->collect();
        // Irrlicht's driver keeps dynamic lights until they are deleted. Without this, a second
        // frame in the same test would still be lit by the first frame's lights.
        driver->deleteAllDynamicLights();
        IKeSceneDrawList::NodeArray nodes;
        list->getLights(nodes);
        // Lights go first because rendering a light node hands it to the driver, and
        // fixed-function lighting applies only the lights known when a mesh is drawn.
        for (u32 i = 0; i < nodes.size(); ++i)
            nodes[i]->render();
        list->getSolidNodes(nodes);
        for (u32 i = 0; i < nodes.size(); ++i)
            nodes[i]->render();
        driver->setRenderTarget(nullptr);
        driver->endScene();
    }

    video::SColor pixel(u32 x, u32 y)
    {
        const auto* texels = static_cast<const u32*>(target->lock(video::ETLM_READ_ONLY));
        EXPECT_NE(texels, nullptr);
        // The pitch is in bytes and a texel takes four, so this gives the row length in texels,
        // which may exceed the width.
        const u32 pitch = target->getPitch() / 4;
        const video::SColor color =
            texels ? video::SColor(texels[y * pitch + x]) : video::SColor(0);
        target->unlock();
        return color;
    }

    KeSceneTestContext context{video::EDT_OPENGL, kSize, kSize};
    video::IVideoDriver* driver = nullptr;
    video::ITexture* target = nullptr;
    // Declared after the context, so it is destroyed first, while the device is still alive.
    KeIrrPtr<CKeSceneDrawList> list;
};

TEST_F(LitObjectTest, TheLightColoursTheObjectItFaces)
{
    drawFrame();
    const video::SColor centre = pixel(kSize / 2, kSize / 2);
    EXPECT_GT(centre.getRed(), 150u);
    EXPECT_LT(centre.getGreen(), 20u);
    EXPECT_LT(centre.getBlue(), 20u);
    // The quad spans two thirds of the view: the corners show the clear colour.
    EXPECT_EQ(pixel(1, 1).getRed(), 0u);
    EXPECT_EQ(pixel(kSize - 2, kSize - 2).getRed(), 0u);
}

TEST_F(LitObjectTest, AHiddenLightLeavesTheObjectDark)
{
    keHideLight(1);
    drawFrame();
    const video::SColor centre = pixel(kSize / 2, kSize / 2);
    EXPECT_LT(centre.getRed(), 20u);

    // The same light returns in another colour: low red and high green show that nothing of its
    // earlier red setting remains.
    keShowLight(1);
    keColorLight(1, 0.0f, 1.0f, 0.0f);
    drawFrame();
    const video::SColor green = pixel(kSize / 2, kSize / 2);
    EXPECT_LT(green.getRed(), 20u);
    EXPECT_GT(green.getGreen(), 150u);
}
} // namespace
