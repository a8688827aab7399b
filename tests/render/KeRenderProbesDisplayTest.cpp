// Probe faces on OpenGL: six coloured cubes around a probe, each face of the
// atlas shows the cube in its direction; a material with a "probe_render"
// technique draws with it for the probe and gets its own technique back;
// texture space draws only nodes with an extension.
#include "effects/CKeEffectManager.h"
#include "render/CKeManager.h"
#include "render/CKeRenderProbes.h"
#include "render/CKeSceneManager.h"
#include "render/gl/IKeVideoDriverExt.h"
#include "tests/KeLogCapture.h"
#include "tests/render/KeTestDevice.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace irr;

namespace
{
constexpr u32 kFace = 16;

// The vertex shader ignores the quad's position and maps its uv onto the cell of Face and Probe.
// Face 2 of a single probe runs from x = 2/6 to 3/6, in clip space from -1/3 to 0. Clip space y
// points up while the atlas rows run down, hence 1 - 2y. The max() keeps a ProbeCount of 0 from
// dividing by zero.
constexpr const char* kCopy = R"(// [KEST_BEGIN]
// title Copy into the atlas
// integer Probe : 0
// integer Face : 0
// integer ProbeCount : 1
// [KEST_END]
int Probe;
int3 ProbePad;
int Face;
int3 FacePad;
int ProbeCount;
sampler2D FaceImage : register(s0);
struct VsOut { float4 position : POSITION; float2 uv : TEXCOORD0; };
VsOut vs_main(float4 position : POSITION, float2 uv : TEXCOORD0)
{
    VsOut o;
    float x = (float(Face) + uv.x) / 6.0;
    float y = (float(Probe) + uv.y) / max(float(ProbeCount), 1.0);
    o.position = float4(x * 2.0 - 1.0, 1.0 - y * 2.0, 0.0, 1.0);
    o.uv = uv;
    return o;
}
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return tex2D(FaceImage, uv); }
)";

// Draws the node's own coordinates as clip space: whatever face draws a node
// turns green in its middle.
constexpr const char* kUv = R"(// [KEST_BEGIN]
// title Texture space
// [KEST_END]
float4 vs_main(float4 position : POSITION) : POSITION
{
    return float4(position.xy * 0.5, 0.5, 1);
}
float4 ps_main() : COLOR { return float4(0, 1, 0, 1); }
)";

// Each technique writes its own grey level, so the colour in the atlas tells which one drew: white
// for probe_render, mid grey for other, black for neither. The cube's vertex colour does not
// enter.
constexpr const char* kProbed = R"(// [KEST_BEGIN]
// title Probed
// config techniques : probe_render other
// float4x4 worldViewProj : WorldViewProjection
// [KEST_END]
float4x4 worldViewProj;
float4 vs_main(float4 position : POSITION) : POSITION { return mul(position, worldViewProj); }
float4 ps_main() : COLOR
{
#if defined(USE_TECH_PROBE_RENDER)
    return float4(1, 1, 1, 1);
#elif defined(USE_TECH_OTHER)
    return float4(0.5, 0.5, 0.5, 1);
#else
    return float4(0, 0, 0, 1);
#endif
}
)";

class RenderProbesDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(device) << "no OpenGL device";
        driver = device->getVideoDriver();
        smgr = device->getSceneManager();
        engine = KeIrrPtr<CKeManager>::adopt(new CKeManager(device.get()));
        ext = engine->getVideoDriverExt();
        effects = KeIrrPtr<CKeEffectManager>::adopt(
            new CKeEffectManager(engine->getGPUProgrammingServices(), driver, ext));
        dir = std::filesystem::temp_directory_path() / "kest-render-probes";
        std::filesystem::create_directories(dir);
        for (const auto& [name, text] : {std::pair{"Copy.fx", kCopy}, std::pair{"Uv.fx", kUv},
                                         std::pair{"Probed.fx", kProbed}})
            std::ofstream(dir / name) << text;
        effects->techniqueLookup().registerTechnique("uv");
        mainCamera = smgr->addCameraSceneNode(nullptr, {0, 0, -50}, {0, 0, 0});
        probes = KeIrrPtr<CKeRenderProbes>::adopt(
            new CKeRenderProbes(device.get(), ext, &effects->techniqueLookup()));
        ASSERT_TRUE(probes->init(effects.get(), (dir / "Copy.fx").c_str(), (dir / "Uv.fx").c_str()))
            << log.text();
        // +X red, -X green, +Y blue, -Y yellow, +Z magenta, -Z cyan.
        const std::pair<core::vector3df, video::SColor> cubes[] = {
            {{5, 0, 0}, {255, 255, 0, 0}},   {{-5, 0, 0}, {255, 0, 255, 0}},
            {{0, 5, 0}, {255, 0, 0, 255}},   {{0, -5, 0}, {255, 255, 255, 0}},
            {{0, 0, 5}, {255, 255, 0, 255}}, {{0, 0, -5}, {255, 0, 255, 255}}};
        // The cubes come in the atlas's face order, so nodes[2] is the +Y cube and belongs to cell
        // 2. Each is 2 wide and 5 out, its near side 4 units from the origin, and a ray along one
        // axis meets that cube alone.
        for (const auto& [position, colour] : cubes)
        {
            scene::IMeshSceneNode* cube = smgr->addCubeSceneNode(2, nullptr, -1, position);
            // The scene has no light. Unlit, the vertex colours reach the atlas unchanged and can
            // be compared exactly.
            cube->setMaterialFlag(video::EMF_LIGHTING, false);
            smgr->getMeshManipulator()->setVertexColors(cube->getMesh(), colour);
            nodes.push_back(cube);
        }
        scratch = driver->addRenderTargetTexture({kFace, kFace}, "ProbeScratch");
        atlas = driver->addRenderTargetTexture({6 * kFace, kFace}, "ProbeAtlas");
        ASSERT_TRUE(scratch && atlas);
    }

    void TearDown() override
    {
        probes.reset();
        // GoogleTest runs TearDown() even after a fatal failure in SetUp(). Without a device, smgr
        // is still null and there is nothing to clear.
        if (!smgr)
            return;
        // The device outlives the test, so nodes and textures are removed here, or the next test
        // would find these cubes still in its scene.
        smgr->clear();
        driver->removeAllTextures();
        std::filesystem::remove_all(dir);
    }

    // The atlas cell centres, face by face, 0xRRGGBB.
    std::vector<u32> cells()
    {
        ext->setRenderTarget(atlas, false, false, video::SColor(0));
        std::vector<video::SColor> pixels;
        core::dimension2du size;
        ext->readPixels(pixels, size);
        ext->setRenderTarget(nullptr, false, false, video::SColor(0));
        std::vector<u32> out;
        // A failed or wrongly sized read gives an empty list instead of an index past the pixels.
        // The centre of face 2 is pixel 8 * 96 + 2 * 16 + 8 = 808, and the mask drops alpha.
        for (u32 face = 0; face < 6 && size.Width == 6 * kFace; ++face)
            out.push_back(pixels[kFace / 2 * size.Width + face * kFace + kFace / 2].color &
                          0xFFFFFFu);
        return out;
    }

    bool drawScene(video::ITexture* target)
    {
        ext->setRenderTarget(target, true, true, video::SColor(255, 0, 0, 0));
        smgr->drawAll();
        return true;
    }

    KeLogCapture log;
    // One device for the suite: repeated GL devices in a process are not
    // reliably made under a virtual display.
    static KeIrrPtr<IrrlichtDevice> sharedDevice()
    {
        // Made on the first call and kept until the process ends. A null result is kept too, so
        // later tests then stop at the first assertion in SetUp().
        static const KeIrrPtr<IrrlichtDevice> device = keTestDevice(video::EDT_OPENGL);
        return device;
    }

    KeIrrPtr<IrrlichtDevice> device = sharedDevice();
    video::IVideoDriver* driver = nullptr;
    scene::ISceneManager* smgr = nullptr;
    KeIrrPtr<CKeManager> engine;
    IKeVideoDriverExt* ext = nullptr;
    KeIrrPtr<CKeEffectManager> effects;
    std::filesystem::path dir;
    scene::ICameraSceneNode* mainCamera = nullptr;
    KeIrrPtr<CKeRenderProbes> probes;
    CKeRenderProbes::NodeArray nodes;
    video::ITexture* scratch = nullptr;
    video::ITexture* atlas = nullptr;
};

TEST_F(RenderProbesDisplayTest, EachFaceSeesTheCubeInItsDirection)
{
    driver->beginScene(true, true, video::SColor(0));
    // drawAll() uses the active camera and drawScene() sets none, so the six views must come from
    // renderProbes().
    const KeProbeSceneRender render = [&](video::ITexture* t) { return drawScene(t); };
    ASSERT_TRUE(probes->renderProbes(atlas, scratch, {{0, 0, 0}}, render, nodes));
    EXPECT_EQ(cells(),
              (std::vector<u32>{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF}));
    driver->endScene();
    EXPECT_EQ(smgr->getActiveCamera(), mainCamera) << "the scene's camera is active again";
}

TEST_F(RenderProbesDisplayTest, AProbeTechniqueIsUsedForTheProbeAndTheOwnOneRestored)
{
    const KeIrrPtr<CKeEffect> effect = effects->createEffect((dir / "Probed.fx").string(), nullptr);
    ASSERT_TRUE(effect) << effects->getLastError() << log.text();
    const int other = effect->getTechniqueByName("other");
    ASSERT_GE(other, 0);
    video::SMaterial& material = nodes[2]->getMaterial(0); // the +Y cube
    effect->getPassMaterial(other, 0, material, false);
    // Read after getPassMaterial() has put "other" into the material, since this is the type that
    // must be back after the render.
    const video::E_MATERIAL_TYPE ownType = material.MaterialType;
    SKePassUse use;
    use.effect = effect.get();
    use.technique = other;
    use.node = nodes[2];
    ASSERT_TRUE(keAttachPassUse(material, &use));

    driver->beginScene(true, true, video::SColor(0));
    // The effect's matrix for the face being drawn (no engine bind sets it).
    const KeProbeSceneRender render = [&](video::ITexture* t)
    {
        // camera->render() hands this face's projection and view to the driver; without it the
        // transforms read next would still be the ones set before. The product applies world, then
        // view, then projection, and has to be set before drawScene() draws.
        scene::ICameraSceneNode* camera = smgr->getActiveCamera();
        camera->render();
        core::matrix4 m = driver->getTransform(video::ETS_PROJECTION);
        m *= driver->getTransform(video::ETS_VIEW);
        m *= nodes[2]->getAbsoluteTransformation();
        effect->setMatrixByName("worldViewProj", m);
        return drawScene(t);
    };
    ASSERT_TRUE(probes->renderProbes(atlas, scratch, {{0, 0, 0}}, render, nodes));
    EXPECT_EQ(cells()[2], 0xFFFFFFu) << "drawn with probe_render";
    driver->endScene();
    EXPECT_EQ(use.technique, other);
    EXPECT_EQ(material.MaterialType, ownType);
    // The pass use is a local variable, while the cube stays in the scene until TearDown(), so the
    // two are parted before the test returns.
    keDetachPassUse(material);
}

TEST_F(RenderProbesDisplayTest, TextureSpaceDrawsOnlyNodesWithAnExtension)
{
    const auto draw = [&]
    {
        driver->beginScene(true, true, video::SColor(0));
        EXPECT_TRUE(probes->renderProbesUV(atlas, scratch, {{0, 0, 0}}, nodes));
        const std::vector<u32> seen = cells();
        driver->endScene();
        return seen;
    };
    EXPECT_EQ(draw(), std::vector<u32>(6, 0u)) << "no node has an extension";
    const auto sceneExt =
        KeIrrPtr<CKeSceneManager>::adopt(new CKeSceneManager(device.get(), engine.get()));
    // Called for its side effect: asking for the extension creates it, and from here on nodes[0]
    // is drawn.
    sceneExt->getNodeExt(nodes[0]);
    // The shader uses the node's own coordinates and no camera, so the +X cube turns up in all six
    // faces. Its corners at -1 and 1 are halved to -0.5 and 0.5, which covers texels 4 to 11 of
    // the 16 and with them the sampled one, 8.
    EXPECT_EQ(draw(), std::vector<u32>(6, 0x00FF00u)) << "one has\n" << log.text();
}
} // namespace
