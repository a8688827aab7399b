// Deforming meshes drawn on OpenGL (Xvfb + Mesa): a scene object with a
// point cache at two scene times and past its end with and without looping.
// The quad is unlit, so it shows its vertex colour (the OBJ default diffuse,
// 0.8 → 204) over a black background.
#include "deform/KeDeformNodes.h"
#include "render/CKeSceneDrawList.h"
#include "scene/KeSceneRegistry.h"
#include "tests/deform/KeDeformTestFiles.h"
#include "tests/scene/KeSceneTestContext.h"

#include <cstdio>
#include <gtest/gtest.h>

using namespace irr;

namespace
{
constexpr u32 kSize = 64;

class DeformDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.device) << "no OpenGL device";
        driver = context.device->getVideoDriver();
        target =
            driver->addRenderTargetTexture({kSize, kSize}, "DeformTarget", video::ECF_A8R8G8B8);
        ASSERT_NE(target, nullptr);
        context.scene()->addCameraSceneNode(nullptr, {0, 0, -3}, {0, 0, 0});
        list = KeIrrPtr<CKeSceneDrawList>::adopt(new CKeSceneDrawList(context.device.get()));
    }

    void TearDown() override { keDeleteAllScenes(); }

    void drawFrame()
    {
        driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
        driver->setRenderTarget(target, true, true, video::SColor(255, 0, 0, 0));
        list->collect();
        IKeSceneDrawList::NodeArray nodes;
        list->getSolidNodes(nodes);
        for (u32 i = 0; i < nodes.size(); ++i)
            nodes[i]->render();
        driver->setRenderTarget(nullptr);
        driver->endScene();
    }

    u32 red(u32 x, u32 y)
    {
        const auto* texels = static_cast<const u32*>(target->lock(video::ETLM_READ_ONLY));
        EXPECT_NE(texels, nullptr);
        const u32 pitch = target->getPitch() / 4;
        const u32 value = texels ? video::SColor(texels[y * pitch + x]).getRed() : 0;
        target->unlock();
        return value;
    }

    // Which of the three places (left, centre, right) the quad covers; the
    // camera's 72° view puts x = ±1.2 at 3 units about 18 pixels off centre.
    std::string covered()
    {
        std::string out;
        for (const u32 x : {kSize / 2 - 18, kSize / 2, kSize / 2 + 18})
            out += red(x, kSize / 2) > 150 ? '#' : '.';
        return out;
    }

    // A scene of one object that carries the sliding-quad cache: cache time
    // w = scene seconds, its frames at 0, 1 and 2 s, a total length of 3 s.
    void loadScene(int postBehavior)
    {
        folder.writeSlidingQuad();
        folder.writeText("cloth.lws.ini",
                         "{ Scene\n { SceneInfo\n  framesPerSecond FP 1\n  frameEnd I4 3\n }\n"
                         " { Cameras\n  { Camera\n   position FP 0 0 -3\n  }\n }\n"
                         " { Objects\n  { Object\n   kfilename STR \"" +
                             folder.path("quad.obj") + "\"\n   { MDD\n    filename STR \"" +
                             folder.path("quad.kmdd") +
                             "\"\n    applyCacheTo I4 1\n    mddTotalTime FP 3\n"
                             "    times FP_C DAT 4 0 1 2 3\n    postBehavior I4 " +
                             std::to_string(postBehavior) + "\n   }\n  }\n }\n}\n");
        SKeSceneLoadIds ids;
        ids.objectBase = 20;
        ASSERT_EQ(keLoadScene(1, folder.path("cloth.lws.ini").c_str(), "cloth", ids), 0);
        scene::ISceneNode* node = keGetObjectNode(20);
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->getType(), scene::ESCENE_NODE_TYPE(MAKE_IRR_ID('m', 'd', 'd', 'm')));
        node->setMaterialFlag(video::EMF_LIGHTING, false);
        keShowObject(20);
    }

    std::string at(int ms)
    {
        keAnimateSceneObject(1, ms, 20);
        drawFrame();
        return covered();
    }

    // A small quad (±0.4) at the centre with two morph targets: the first
    // moves it 1.2 to the left, the second 1.2 to the right (OBJ x is
    // mirrored on load).
    void loadMorphingQuad()
    {
        const auto quad = [](float dx)
        {
            std::string text;
            for (const char* corner : {"-1 -1", "1 -1", "1 1", "-1 1"})
            {
                float x = 0, y = 0;
                std::sscanf(corner, "%f %f", &x, &y);
                text +=
                    "v " + std::to_string(0.4f * x + dx) + " " + std::to_string(0.4f * y) + " 0\n";
            }
            return text + "vn 0 0 -1\nf 1//1 4//1 3//1\nf 1//1 3//1 2//1\n";
        };
        folder.writeText("small.obj", quad(0));
        folder.writeText("small.morph1.obj", quad(1.2f));
        folder.writeText("small.morph2.obj", quad(-1.2f));
        ASSERT_EQ(keLoadObject(folder.path("small.obj").c_str(), 30), 0);
        ASSERT_EQ(keGetObjectMorphCount(30), 2);
        keGetObjectNode(30)->setMaterialFlag(video::EMF_LIGHTING, false);
    }

    std::string withMorphs(std::vector<int> indices, std::vector<float> weights)
    {
        keSetObjectMorph(30, int(indices.size()), indices.data(), weights.data());
        drawFrame();
        return covered();
    }

    KeSceneTestContext context{video::EDT_OPENGL, kSize, kSize};
    KeDeformTestFolder folder;
    video::IVideoDriver* driver = nullptr;
    video::ITexture* target = nullptr;
    KeIrrPtr<CKeSceneDrawList> list;
};

TEST_F(DeformDisplayTest, APointCacheShowsItsBakedShapeAtTheSceneTime)
{
    loadScene(0);
    EXPECT_EQ(at(0), "#..");
    EXPECT_EQ(at(1000), ".#.");
    EXPECT_EQ(at(2000), "..#");
    // Past the last frame the cache holds it.
    EXPECT_EQ(at(2500), "..#");
}

TEST_F(DeformDisplayTest, APointCacheThatLoopsBlendsItsLastFrameIntoItsFirst)
{
    loadScene(1);
    EXPECT_EQ(at(0), "#..");
    // Halfway from the last frame (right) back to the first (left).
    EXPECT_EQ(at(2500), ".#.");
}

TEST_F(DeformDisplayTest, AMorphMeshBlendsBetweenItsTargets)
{
    loadMorphingQuad();
    EXPECT_EQ(withMorphs({}, {}), ".#.");
    EXPECT_EQ(withMorphs({1}, {1.0f}), "#..");
    EXPECT_EQ(withMorphs({2}, {1.0f}), "..#");
    // Halfway towards the first target: the quad lies between the left
    // probe and the centre (x = -0.6, about 9 pixels left of the centre).
    EXPECT_EQ(withMorphs({1}, {0.5f}), "...");
    EXPECT_GT(red(kSize / 2 - 9, kSize / 2), 150u);
    // Both targets at once add up to no move at all.
    EXPECT_EQ(withMorphs({1, 2}, {1.0f, 1.0f}), ".#.");
}

TEST_F(DeformDisplayTest, APointCloudDrawsPointsOnTheMeshSurface)
{
    const auto litPixels = [&](int id, u32 from, u32 to)
    {
        drawFrame();
        u32 lit = 0;
        for (u32 y = 0; y < kSize; ++y)
            for (u32 x = 0; x < kSize; ++x)
            {
                const bool inside = x >= from && x < to && y >= from && y < to;
                if (red(x, y) > 150)
                    lit += inside ? 1 : 1000;
            }
        keDeleteObject(id);
        return lit;
    };
    // The unit quad covers about pixels 18 ... 46; points drawn one pixel
    // each never leave it and light no more pixels than there are points.
    const char* quad = KEST_TEST_DATA_DIR "/scene/model/quad.obj";
    ASSERT_EQ(keLoadObjectAsPointCloud(quad, 40, 60, 0), 0);
    keGetObjectNode(40)->setMaterialFlag(video::EMF_LIGHTING, false);
    const u32 few = litPixels(40, 16, 48);
    EXPECT_GT(few, 30u);
    EXPECT_LE(few, 60u);
    ASSERT_EQ(keLoadObjectAsPointCloud(quad, 41, 6000, 1), 0);
    keGetObjectNode(41)->setMaterialFlag(video::EMF_LIGHTING, false);
    const u32 many = litPixels(41, 16, 48);
    EXPECT_GT(many, 500u);
    EXPECT_LT(many, 1000u);
}
} // namespace
