// LightWave surfaces drawn by Irrlicht's scene manager with the engine's
// forward material effect: a quad over the whole frame, its node given the
// surface's effect the way a scene load gives it, pixels read back along the
// middle row. The scene values the shader reads (transforms, eye, light) come
// from a semantic map, so every expected pixel follows from the shading
// formula: the quad lies in clip space (transforms are identity), faces the
// eye at z = -1.5 and is lit by one distant light.
#include "core/KeLog.h"
#include "effects/CKeEffectManager.h"
#include "effects/CKeSurfaceLightwave.h"
#include "render/CKeManager.h"
#include "render/CKeRendererSimple.h"
#include "render/CKeSceneNodeExt.h"
#include "render/KeSurfaceEffects.h"
#include "render/gl/IKeVideoDriverExt.h"
#include "tests/render/KeTestDevice.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace irr;
using video::SColor;

namespace
{

// The window size, the readback check and the row cut in draw() share this value. Pixel x has its
// centre at clip x = (x + 0.5) / 32 - 1, so pixel 32 lies just right of the middle.
constexpr u32 kSize = 64;
// The eye looks at the quad (at z = 0.5) from two units away.
constexpr f32 kEyeZ = -1.5f;
const SColor kBackdrop(255, 0, 0, 255);

// By default full ambient and a black distant light are sent, so a white surface shows its base
// colour unshaded. lightDirection points the way the light travels: (0, 0, 1) runs from the eye's
// side onto the quad.
struct SScene
{
    core::vector3df lightDirection{0, 0, 1};
    core::vector3df lightColor{0, 0, 0};
    core::vector3df ambient{1, 1, 1};
};

class SurfaceDisplay : public ::testing::Test
{
protected:
    // The static is built on the first call and kept, so one window serves the whole fixture, and
    // whatever a test adds to the scene or the texture list must be removed in TearDown. A failed
    // creation is kept too.
    static KeIrrPtr<IrrlichtDevice> sharedDevice()
    {
        static const KeIrrPtr<IrrlichtDevice> device =
            keTestDevice(video::EDT_OPENGL, kSize, kSize);
        return device;
    }

    void SetUp() override
    {
        device = sharedDevice();
        ASSERT_TRUE(device) << "no OpenGL device (is a display available?)";
        driver = device->getVideoDriver();
        engine = KeIrrPtr<CKeManager>::adopt(new CKeManager(device.get()));
        effects = KeIrrPtr<CKeEffectManager>::adopt(new CKeEffectManager(
            engine->getGPUProgrammingServices(), driver, engine->getVideoDriverExt()));
        effects->addIncludeDirectory(KEST_SOURCE_DIR "/data/shaders");
        values = effects->createSemanticMap();
        // Each name is registered with its type before a value is set for it. The transforms and
        // the eye are sent once here; draw() sends the rest for each frame.
        const std::pair<const char*, EKeFxType> semantics[] = {
            {"WorldViewProjectionTranspose", EKeFxType::Float4x4},
            {"WorldTranspose", EKeFxType::Float4x4},
            {"WorldViewTranspose", EKeFxType::Float4x4},
            {"ViewPosition", EKeFxType::Float4},
            {"LightAmbient", EKeFxType::Float4},
            {"LightDir0", EKeFxType::Float3},
            {"LightDiffuse0", EKeFxType::Float4},
            {"LW_BaseColor", EKeFxType::Float3},
        };
        for (const auto& [name, type] : semantics)
            ASSERT_TRUE(values->addSemantic(name, type)) << name;
        for (const char* channel : kFloatChannels)
            ASSERT_TRUE(values->addSemantic(std::string("LW_") + channel, EKeFxType::Float));
        const core::matrix4 identity;
        for (const char* name :
             {"WorldViewProjectionTranspose", "WorldTranspose", "WorldViewTranspose"})
            values->setSemanticValue(name, identity.pointer(), sizeof(float) * 16);
        const float eye[4] = {0, 0, kEyeZ, 1};
        values->setSemanticValue("ViewPosition", eye, sizeof eye);
        renderer = KeIrrPtr<CKeRendererSimple>::adopt(new CKeRendererSimple(device.get(), nullptr));
        renderer->useSurfaceEffects(true);
        device->getSceneManager()->addCameraSceneNode();
    }

    void TearDown() override
    {
        // A failed assertion in SetUp skips the test body but still runs TearDown, which then has
        // no device or driver to clean.
        if (!device)
            return;
        // Irrlicht materials hold plain texture pointers, so the nodes go before the textures they
        // name.
        device->getSceneManager()->clear();
        driver->removeAllTextures();
    }

    // A texture of texels in a row, point-sampled by the surface.
    video::ITexture* row(const char* name, std::vector<SColor> texels)
    {
        video::IImage* image =
            driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(u32(texels.size()), 1));
        for (u32 x = 0; x < texels.size(); ++x)
            image->setPixel(x, 0, texels[x]);
        // The driver owns the texture until removeAllTextures, so callers must not drop it. The
        // image is ours from createImage and is released once the texture is made.
        video::ITexture* texture = driver->addTexture(name, image);
        image->drop();
        return texture;
    }

    // The whole-frame quad, with the second set (when asked) running 0 to 1
    // left to right and the first set stuck at the left edge.
    scene::IMeshSceneNode* quad(bool secondSet = false)
    {
        auto mesh = KeIrrPtr<scene::SMesh>::adopt(new scene::SMesh());
        const f32 corners[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}, {-1, -1, 0, 1}};
        const u16 indices[] = {0, 1, 2, 0, 2, 3};
        const SColor white(255, 255, 255, 255);
        if (secondSet)
        {
            auto buffer =
                KeIrrPtr<scene::SMeshBufferLightMap>::adopt(new scene::SMeshBufferLightMap());
            for (const auto& c : corners)
                buffer->Vertices.push_back(video::S3DVertex2TCoords(c[0], c[1], 0.5f, 0, 0, -1,
                                                                    white, 0, c[3], c[2], c[3]));
            buffer->Indices.set_used(0);
            for (u16 i : indices)
                buffer->Indices.push_back(i);
            buffer->recalculateBoundingBox();
            mesh->addMeshBuffer(buffer.get());
        }
        else
        {
            auto buffer = KeIrrPtr<scene::SMeshBuffer>::adopt(new scene::SMeshBuffer());
            for (const auto& c : corners)
                buffer->Vertices.push_back(
                    video::S3DVertex(c[0], c[1], 0.5f, 0, 0, -1, white, c[2], c[3]));
            for (u16 i : indices)
                buffer->Indices.push_back(i);
            buffer->recalculateBoundingBox();
            mesh->addMeshBuffer(buffer.get());
        }
        mesh->recalculateBoundingBox();
        // The node takes a reference to the mesh, and the mesh to its buffer, so the geometry
        // survives the local pointers. The scene manager owns the node, which is valid until the
        // scene is cleared.
        scene::IMeshSceneNode* node = device->getSceneManager()->addMeshSceneNode(mesh.get());
        // Culling would test the box against the camera, while the shader places the quad by the
        // identity matrices.
        node->setAutomaticCulling(scene::EAC_OFF);
        node->getMaterial(0).BackfaceCulling = false;
        return node;
    }

    // Gives the node its surface and effect as a scene load does.
    CKeSceneNodeExt& dress(scene::ISceneNode* node, CKeSurfaceLightwave& surface,
                           uint32_t secondSetFlags = 0,
                           KeTangentMode tangents = KE_TANGENTS_AUTOMATIC)
    {
        // The node keeps the extension as an animator, so the returned reference is good while the
        // node lives. Surface, flags and tangent mode are stored before keApplySurfaceEffects,
        // which gets them through the extension alone.
        auto ext = KeIrrPtr<CKeSceneNodeExt>::adopt(new CKeSceneNodeExt(node));
        node->addAnimator(ext.get());
        ext->setSurface(0, &surface);
        ext->setSecondSetFlags(0, secondSetFlags);
        ext->setTangentMode(tangents);
        EXPECT_TRUE(keApplySurfaceEffects(*ext, effects.get(), renderer.get()));
        EXPECT_TRUE(ext->getEffect(0)) << effects->getLastError();
        return *ext;
    }

    // One frame; the middle row of pixels.
    std::vector<SColor> draw(const CKeSurfaceLightwave& surface, const SScene& scene = {})
    {
        // The shader reads its values during drawAll, so light, base colour and float channels are
        // sent first on every call. A test can thus change the surface after dress() and see it in
        // the next frame.
        const core::vector3df d = scene.lightDirection;
        values->setSemanticValue("LightDir0", &d.X, sizeof(float) * 3);
        const float light[4] = {scene.lightColor.X, scene.lightColor.Y, scene.lightColor.Z, 1};
        values->setSemanticValue("LightDiffuse0", light, sizeof light);
        const float ambient[4] = {scene.ambient.X, scene.ambient.Y, scene.ambient.Z, 1};
        values->setSemanticValue("LightAmbient", ambient, sizeof ambient);
        // What the LightWave bind would send from the drawn surface.
        const core::vector3df color = surface.getVector(KE_CH_BASE_COLOR);
        values->setSemanticValue("LW_BaseColor", &color.X, sizeof(float) * 3);
        for (size_t i = 0; i < std::size(kFloatChannels); ++i)
        {
            const float v = surface.getFloat(kFloatChannelIndices[i]);
            values->setSemanticValue(std::string("LW_") + kFloatChannels[i], &v, sizeof v);
        }
        std::vector<SColor> pixels;
        core::dimension2du size;
        driver->beginScene(true, true, kBackdrop);
        device->getSceneManager()->drawAll();
        // Pixels are read before endScene presents the frame, since OpenGL leaves the back buffer
        // undefined after a swap.
        EXPECT_TRUE(engine->getVideoDriverExt()->readPixels(pixels, size));
        driver->endScene();
        EXPECT_EQ(size, core::dimension2du(kSize, kSize));
        // Row 32 covers pixels 2048 up to, but not including, 2112. It lies half a pixel from the
        // centre line, whichever end the rows start from.
        return std::vector<SColor>(pixels.begin() + kSize * (kSize / 2),
                                   pixels.begin() + kSize * (kSize / 2 + 1));
    }

    // Entry i here names the channel that entry i of kFloatChannelIndices reads, so the two must
    // change together, or one channel's value is sent under another's name. SetUp registers the
    // same names behind "LW_".
    static constexpr const char* kFloatChannels[] = {"Luminosity",  "Diffuse",      "Specularity",
                                                     "Glossiness",  "Reflectivity", "Transparency",
                                                     "Translucency"};
    static constexpr int kFloatChannelIndices[] = {
        KE_CH_LUMINOSITY,   KE_CH_DIFFUSE,      KE_CH_SPECULARITY, KE_CH_GLOSSINESS,
        KE_CH_REFLECTIVITY, KE_CH_TRANSPARENCY, KE_CH_TRANSLUCENCY};

    // Members are destroyed in reverse order, so the effect manager goes before the engine whose
    // services it was given. The driver pointer is borrowed from the device and never dropped
    // here.
    KeIrrPtr<IrrlichtDevice> device;
    video::IVideoDriver* driver = nullptr;
    KeIrrPtr<CKeManager> engine;
    KeIrrPtr<CKeEffectManager> effects;
    KeIrrPtr<CKeEffectBindSemanticMap> values;
    KeIrrPtr<CKeRendererSimple> renderer;
};

// Base colour and diffuse of 1 leave the light unchanged, so a pixel reads as light times 255:
// ambient 1 gives 255, ambient 0.2 gives 51.
KeIrrPtr<CKeSurfaceLightwave> whiteSurface()
{
    auto surface = KeIrrPtr<CKeSurfaceLightwave>::adopt(new CKeSurfaceLightwave());
    surface->setVector(KE_CH_BASE_COLOR, {1, 1, 1});
    surface->setFloat(KE_CH_DIFFUSE, 1.0f);
    return surface;
}

void expectColor(SColor actual, int r, int g, int b, const char* where, int tolerance = 3)
{
    EXPECT_NEAR(actual.getRed(), r, tolerance) << where;
    EXPECT_NEAR(actual.getGreen(), g, tolerance) << where;
    EXPECT_NEAR(actual.getBlue(), b, tolerance) << where;
}

// Pixel 8 samples u = 8.5 / 64 = 0.13 and pixel 56 u = 0.88, each well inside its half of the
// two-texel row.
TEST_F(SurfaceDisplay, BaseColorTextureIsMapped)
{
    auto surface = whiteSurface();
    surface->setTexture(KE_CH_BASE_COLOR,
                        row("halves", {SColor(255, 255, 0, 0), SColor(255, 0, 255, 0)}));
    surface->setTextureFlags(KE_CH_BASE_COLOR, KE_SURFACE_TEXTURE_POINT | KE_SURFACE_TEXTURE_CLAMP);
    dress(quad(), *surface);
    const std::vector<SColor> middle = draw(*surface);
    expectColor(middle[8], 255, 0, 0, "left half: the texture's left texel");
    expectColor(middle[kSize - 8], 0, 255, 0, "right half: its right texel");
}

TEST_F(SurfaceDisplay, TransparentSurfaceBlendsOverTheBackdrop)
{
    auto surface = whiteSurface();
    surface->setFloat(KE_CH_TRANSPARENCY, 0.75f);
    CKeSceneNodeExt& ext = dress(quad(), *surface);
    EXPECT_EQ(ext.getNode()->getMaterial(0).MaterialType,
              ext.getEffect(0)->getPass(0, 0)->material.MaterialType);
    // White at a quarter over blue.
    expectColor(draw(*surface)[kSize / 2], 64, 64, 255, "blended");
    surface->setFloat(KE_CH_TRANSPARENCY, 0.0f);
    // The node is drawn again without another dress(): the new transparency reaches the shader
    // through draw() alone.
    expectColor(draw(*surface)[kSize / 2], 255, 255, 255, "opaque once transparency is 0");
}

// Where the highlight of the row is: the centre of the pixels brighter than
// half the brightest, in pixel centres.
float highlightCentre(const std::vector<SColor>& pixels)
{
    // The half-peak cut leaves out the dim skirt of the highlight, and the remaining pixels are
    // weighted by red. Equal values in pixels 31 and 32 give (31.5 + 32.5) / 2 = 32.
    u32 peak = 0;
    for (const SColor& p : pixels)
        peak = std::max(peak, p.getRed());
    float sum = 0;
    float weight = 0;
    for (u32 x = 0; x < pixels.size(); ++x)
        if (pixels[x].getRed() * 2 > peak)
        {
            sum += (float(x) + 0.5f) * float(pixels[x].getRed());
            weight += float(pixels[x].getRed());
        }
    // A black row has no pixel above the cut. The -1 avoids a division by zero and lies outside
    // the row, so a position check fails.
    return weight > 0 ? sum / weight : -1.0f;
}

TEST_F(SurfaceDisplay, SpecularHighlightMovesWithTheLight)
{
    auto surface = KeIrrPtr<CKeSurfaceLightwave>::adopt(new CKeSurfaceLightwave());
    surface->setFloat(KE_CH_SPECULARITY, 0.8f);
    surface->setFloat(KE_CH_GLOSSINESS, 0.8f);
    dress(quad(), *surface);
    SScene scene;
    scene.ambient = {0, 0, 0};
    scene.lightColor = {1, 1, 1};
    // Straight on: the highlight sits where the eye looks at the quad.
    const std::vector<SColor> onAxis = draw(*surface, scene);
    EXPECT_NEAR(highlightCentre(onAxis), kSize / 2.0f, 1.5f);
    EXPECT_NEAR(onAxis[kSize / 2].getRed(), 204, 4) << "specularity 0.8 at the peak";
    EXPECT_LT(onAxis[8].getRed(), 20) << "away from the highlight";
    // Light tilted toward +x by 0.3: the mirror point moves to x = 2 * 0.3.
    scene.lightDirection = core::vector3df(-0.3f, 0, 1).normalize();
    const std::vector<SColor> tilted = draw(*surface, scene);
    // Light travelling along (-0.3, 0, 1) reflects to (-0.3, 0, -1) and, over the 2 units to the
    // eye, moves 0.6 sideways, so it must leave the quad at x = 0.6. That is pixel 1.6 / 2 * 64 =
    // 51.2.
    EXPECT_NEAR(highlightCentre(tilted), (0.6f + 1.0f) * 0.5f * kSize, 1.5f);
    EXPECT_LT(tilted[kSize / 2].getRed(), 20) << "the highlight left the middle";
}

TEST_F(SurfaceDisplay, NormalMapChangesTheShading)
{
    // Left half: the flat normal; right half: a normal along the surface's u
    // direction. Four texels each, so the probes read one kind however the
    // layer filters.
    const SColor flat(255, 128, 128, 255);
    const SColor along(255, 255, 128, 128);
    const std::vector<SColor> normals = {flat, flat, flat, flat, along, along, along, along};
    SScene scene;
    scene.ambient = {0.2f, 0.2f, 0.2f};
    scene.lightColor = {0.8f, 0.8f, 0.8f};
    // Both modes must give the same pixels, whether the tangents come with the mesh or are worked
    // out in the shader.
    for (const KeTangentMode mode : {KE_TANGENTS_AUTOMATIC, KE_TANGENTS_NEVER})
    {
        // This removes the previous pass's quad, which would lie at the same depth as the new one.
        // It also removes the camera, so one is added again.
        device->getSceneManager()->clear();
        device->getSceneManager()->addCameraSceneNode();
        auto surface = whiteSurface();
        surface->setTexture(KE_CH_BUMP, row("normals", normals));
        surface->setTextureFlags(KE_CH_BUMP, KE_SURFACE_TEXTURE_POINT | KE_SURFACE_TEXTURE_CLAMP);
        CKeSceneNodeExt& ext = dress(quad(), *surface, 0, mode);
        bool tangents = false;
        bool secondSet = false;
        ext.getBufferInfo(0, tangents, secondSet);
        EXPECT_EQ(tangents, mode == KE_TANGENTS_AUTOMATIC)
            << "a tangent mesh, or tangents in the shader";
        const std::vector<SColor> middle = draw(*surface, scene);
        // The flat normal meets the light head on: 0.2 + 0.8 * 1 = 1, or 255. On the right the
        // normal is at right angles to the light, so 0.2 + 0.8 * 0 leaves 51.
        expectColor(middle[8], 255, 255, 255, "flat normal: fully lit", 4);
        expectColor(middle[kSize - 8], 51, 51, 51, "normal across the light: ambient only", 4);
        // The next pass adds its own texture under the same name. The old node still exists here
        // but is cleared before anything is drawn.
        driver->removeAllTextures();
    }
}

TEST_F(SurfaceDisplay, SecondSetIsUsedWhereItsFlagSays)
{
    const std::vector<SColor> halves = {SColor(255, 255, 0, 0), SColor(255, 0, 255, 0)};
    for (const bool flagged : {false, true})
    {
        device->getSceneManager()->clear();
        device->getSceneManager()->addCameraSceneNode();
        auto surface = whiteSurface();
        surface->setTexture(KE_CH_BASE_COLOR, row(flagged ? "uv2" : "uv1", halves));
        surface->setTextureFlags(KE_CH_BASE_COLOR,
                                 KE_SURFACE_TEXTURE_POINT | KE_SURFACE_TEXTURE_CLAMP);
        // The mesh carries both sets in either pass, and only the flag differs. At pixel 56 the
        // second set gives u = 0.88, the green texel, while the first still gives u = 0, the red
        // one.
        dress(quad(true), *surface, flagged ? uint32_t(KE_UV2_COLOR) : 0u);
        const std::vector<SColor> middle = draw(*surface);
        expectColor(middle[8], 255, 0, 0, flagged ? "second set, left" : "first set, left");
        // The first set stays at the left edge; the second runs across.
        if (flagged)
            expectColor(middle[kSize - 8], 0, 255, 0, "second set, right");
        else
            expectColor(middle[kSize - 8], 255, 0, 0, "first set, right");
    }
}

} // namespace
