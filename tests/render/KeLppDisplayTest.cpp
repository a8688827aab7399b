// The light pre-pass renderer on purpose-built scenes, by pixels. The camera
// looks straight down from 10 units over a white floor (albedo 1, diffuse 1,
// no ambient light), so world x runs to the right of the image and world z
// upwards, and a floor point's brightness is the light's colour times the
// cosine to the light times what reaches it: every expected value below
// follows from that and from the light's falloff rule.
#include "app/KeFrameCommands.h"
#include "effects/CKeEffectManager.h"
#include "effects/CKeSurfaceLightwave.h"
#include "render/CKeLightSceneNodeExt.h"
#include "render/CKeManager.h"
#include "render/CKeRendererLpp.h"
#include "render/CKeSceneManager.h"
#include "render/CKeSceneNodeExt.h"
#include "render/IKeRendererCtxAdv.h"
#include "render/KeRendering.h"
#include "render/KeSurfaceEffects.h"
#include "render/SKeRenderSettings.h"
#include "render/gl/IKeVideoDriverExt.h"
#include "tests/KeLogCapture.h"
#include "tests/support/KeTestEngine.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace irr;

namespace
{

constexpr u32 kSize = 128;
constexpr f32 kEyeHeight = 10.0f;
const f32 kFov = core::PI / 2.5f; // Irrlicht's default
const f32 kHalfExtent = kEyeHeight * std::tan(kFov * 0.5f);

struct SPixel
{
    int x;
    int y;
};

// The image pixel showing the floor point (x, 0, z).
SPixel floorPixel(f32 x, f32 z, u32 size = kSize)
{
    const f32 half = f32(size) * 0.5f;
    return {int(half + x / kHalfExtent * half), int(half - z / kHalfExtent * half)};
}

class LppDisplay : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { engine = std::make_unique<KeTestEngine>(); }
    static void TearDownTestSuite() { engine.reset(); }

    void SetUp() override { start(kSize, kSize); }
    // Nodes carrying effects go before the engine's effect manager does.
    void TearDown() override
    {
        if (smgr)
            smgr->clear();
    }

    void start(u32 width, u32 height, bool antialias = false)
    {
        if (!engine->running() ||
            engine->device()->getVideoDriver()->getScreenSize() !=
                core::dimension2du(width, height) ||
            antialias != engineAntialias)
        {
            engine.reset();
            engine = std::make_unique<KeTestEngine>();
            ASSERT_TRUE(engine->start(video::EDT_OPENGL, width, height))
                << "no OpenGL device (is a display available?)";
            SKeRendererChoice choice;
            choice.lightPrePass = true;
            choice.antialias = antialias;
            engineAntialias = antialias;
            KeEngineDevice& running = *engine->running();
            ASSERT_TRUE(keInitRenderers(running.device.get(), running.manager.get(),
                                        running.sceneExt.get(), choice));
        }
        ASSERT_TRUE(keAdvancedRendering());
        ASSERT_NE(dynamic_cast<IKeRendererCtxAdv*>(keRendererContext()), nullptr)
            << "the light renderers and post chain of the advanced context";
        renderer = dynamic_cast<CKeRendererLpp*>(keCurrentRenderer());
        ASSERT_NE(renderer, nullptr);
        device = engine->device();
        smgr = device->getSceneManager();
        smgr->clear();
        smgr->setAmbientLight(video::SColorf(0, 0, 0, 1));
        scene::ICameraSceneNode* camera =
            smgr->addCameraSceneNode(nullptr, {0, kEyeHeight, 0}, {0, 0, 0});
        camera->setUpVector({0, 0, 1});
        camera->setAspectRatio(f32(width) / f32(height));
        keAppRenderSettings()->background = video::SColor(255, 0, 0, 0);
        keAppRenderSettings()->antialias = {};
        keAppRenderSettings()->render = {};
        keRendererContext()->getFrameInfo().debugDisplay = 0;
        size = {width, height};
    }

    // A flat 40 x 40 floor at y = 0 facing up, with a plain surface.
    scene::ISceneNode* floor(f32 albedo = 1.0f)
    {
        scene::IMesh* mesh = smgr->getGeometryCreator()->createPlaneMesh({40, 40}, {1, 1});
        scene::IMeshSceneNode* node = smgr->addMeshSceneNode(mesh);
        mesh->drop();
        dress(node, surface(albedo));
        return node;
    }

    KeIrrPtr<CKeSurfaceLightwave> surface(f32 albedo, f32 luminosity = 0, f32 transparency = 0)
    {
        auto made = KeIrrPtr<CKeSurfaceLightwave>::adopt(new CKeSurfaceLightwave());
        made->setVector(KE_CH_BASE_COLOR, {albedo, albedo, albedo});
        made->setFloat(KE_CH_DIFFUSE, 1.0f);
        made->setFloat(KE_CH_LUMINOSITY, luminosity);
        made->setFloat(KE_CH_TRANSPARENCY, transparency);
        surfaces.push_back(made);
        return made;
    }

    CKeSceneNodeExt& dress(scene::ISceneNode* node, const KeIrrPtr<CKeSurfaceLightwave>& with,
                           bool castShadow = false)
    {
        auto ext = KeIrrPtr<CKeSceneNodeExt>::adopt(new CKeSceneNodeExt(node));
        node->addAnimator(ext.get());
        for (u32 i = 0; i < node->getMaterialCount(); ++i)
            ext->setSurface(i, with.get());
        ext->setCastShadow(castShadow);
        CKeEffectManager* effects = engine->running()->manager->getEffectManager();
        EXPECT_TRUE(keApplySurfaceEffects(*ext, effects, renderer));
        EXPECT_TRUE(ext->getEffect(0)) << effects->getLastError();
        return *ext;
    }

    // A light of the type pointing along direction, with its extension.
    scene::ILightSceneNode* light(video::E_LIGHT_TYPE type, core::vector3df position,
                                  core::vector3df direction, f32 brightness)
    {
        scene::ILightSceneNode* node = smgr->addLightSceneNode(
            nullptr, position, video::SColorf(brightness, brightness, brightness, 1), 100);
        node->setLightType(type);
        node->setRotation(direction.getHorizontalAngle());
        node->addAnimator(KeIrrPtr<CKeLightSceneNodeExt>::adopt(new CKeLightSceneNodeExt()).get());
        node->updateAbsolutePosition();
        return node;
    }

    static CKeLightSceneNodeExt& ext(scene::ILightSceneNode* node) { return *keFindLightExt(node); }

    // Draws frames until `ready` holds for the image (at most a few), and
    // keeps the last.
    void frame(const std::function<bool()>& ready = {})
    {
        IKeVideoDriverExt* driverExt = engine->running()->manager->getVideoDriverExt();
        for (int attempt = 0; attempt < 4; ++attempt)
        {
            pixels.clear();
            keRenderFrame([&] { driverExt->readPixels(pixels, readSize); });
            ASSERT_EQ(readSize, size);
            if (!ready || ready())
                return;
        }
    }

    video::SColor at(SPixel p) const { return pixels[size_t(p.y) * size.Width + size_t(p.x)]; }
    float at(const std::vector<float>& rgba, SPixel p, int channel) const
    {
        return rgba[(size_t(p.y) * size.Width + size_t(p.x)) * 4 + size_t(channel)];
    }

    // One of the geometry pass's targets (0 normal, 1 depth, 2 velocity) as
    // RGBA floats, rows top first.
    void geometryTarget(int attachment, std::vector<float>& out)
    {
        IKeVideoDriverExt* driverExt = engine->running()->manager->getVideoDriverExt();
        const SKeLppTargets& t = renderer->targets();
        core::array<video::IRenderTarget> bound;
        for (video::ITexture* texture : {t.normal, t.depth, t.velocity})
            bound.push_back(video::IRenderTarget(texture));
        ASSERT_TRUE(driverExt->setRenderTargets(bound, false, false, video::SColor(0)));
        core::dimension2du read;
        ASSERT_TRUE(driverExt->readTargetFloats(attachment, out, read));
        ASSERT_EQ(read, size);
        driverExt->setRenderTarget(nullptr, false, false, video::SColor(0));
    }
    int red(SPixel p) const { return int(at(p).getRed()); }
    int redAt(f32 x, f32 z) const { return red(floorPixel(x, z, size.Width)); }

    static inline std::unique_ptr<KeTestEngine> engine;
    static inline bool engineAntialias = false;
    IrrlichtDevice* device = nullptr;
    scene::ISceneManager* smgr = nullptr;
    CKeRendererLpp* renderer = nullptr;
    std::vector<KeIrrPtr<CKeSurfaceLightwave>> surfaces;
    std::vector<video::SColor> pixels;
    core::dimension2du size;
    core::dimension2du readSize;
};

TEST_F(LppDisplay, SpotLightLightsItsConeOnTheFloorAndNothingOutside)
{
    floor();
    // From 8 units over (2, 2), a 20 degree cone reaches 2.9 units out; the
    // inner 15 degrees (2.1 units) are fully lit. No falloff.
    scene::ILightSceneNode* spot = light(video::ELT_SPOT, {2, 8, 2}, {0, -1, 0}, 0.8f);
    spot->getLightData().InnerCone = 15;
    spot->getLightData().OuterCone = 20;
    ext(spot).settings().falloff = 0;
    frame([&] { return redAt(2, 2) > 0; });
    // Straight below the light: colour 0.8, facing the light.
    EXPECT_NEAR(redAt(2, 2), 204, 4);
    // 1 unit off the axis the cosine to the light is 8 / sqrt(65).
    EXPECT_NEAR(redAt(3, 2), int(204 * 8 / std::sqrt(65.0f)), 5);
    // Outside the cone, on every side: dark. Mirror images of the lit spot
    // would show up here.
    for (const auto& [x, z] : {std::pair{-2.f, 2.f}, {2.f, -2.f}, {-2.f, -2.f}, {5.5f, 2.f}})
        EXPECT_EQ(redAt(x, z), 0) << x << ", " << z;
}

// Falloff modes by the light's radius r and the distance d to the floor
// point: 1 fades linearly to r; 4 is r / d and 5 (r / d)^2, full inside r
// and cut at their effective radius (r / 0.05 and r / 0.1); 0 does not fade.
struct SFalloffCase
{
    const char* name;
    int mode;
    f32 radius;
    std::function<f32(f32)> reach;
};

TEST_F(LppDisplay, PointLightFallsOffWithDistanceAsItsModeSays)
{
    const SFalloffCase cases[] = {
        {"linear", 1, 6.0f, [](f32 d) { return std::max(0.0f, 1.0f - d / 6.0f); }},
        {"inverse", 4, 0.5f, [](f32 d) { return std::min(1.0f, 0.5f / d); }},
        {"inverse square", 5, 1.0f, [](f32 d) { return std::min(1.0f, 1.0f / (d * d)); }},
        {"none", 0, 6.0f, [](f32) { return 1.0f; }},
    };
    for (const SFalloffCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        start(kSize, kSize);
        floor();
        scene::ILightSceneNode* point = light(video::ELT_POINT, {0, 2, 0}, {0, -1, 0}, 1.0f);
        point->getLightData().Radius = c.radius;
        ext(point).settings().falloff = c.mode;
        frame([&] { return redAt(0, 0) > 0; });
        for (f32 x : {0.0f, 1.5f, 3.0f, 5.0f})
        {
            const f32 distance = std::sqrt(4.0f + x * x);
            const f32 expected = 255.0f * c.reach(distance) * (2.0f / distance);
            EXPECT_NEAR(redAt(x, 0), expected, 5.0f) << "x = " << x;
        }
    }
}

// However the camera stands to a light's volume, the light lands where its
// falloff says (linear, colour 0.8, straight down): drawn by the sphere's or
// cone's near faces from outside, by their far faces from inside. The long
// cone's loose bounding sphere holds the camera, but the cone lies wholly
// before it and is drawn from outside.
TEST_F(LppDisplay, LightsLandTheSameFromOutsideAndInsideTheirVolumes)
{
    struct SVolumeCase
    {
        const char* name;
        video::E_LIGHT_TYPE type;
        f32 height;
        f32 radius;
        u32 spheres, cones, fromInside;
    };
    const SVolumeCase cases[] = {
        {"point, camera outside", video::ELT_POINT, 2, 6, 1, 0, 0},
        {"point, camera inside", video::ELT_POINT, 5, 20, 1, 0, 1},
        {"spot, cone before the camera", video::ELT_SPOT, 8, 30, 0, 1, 0},
        {"spot, camera inside the cone", video::ELT_SPOT, 12, 30, 0, 1, 1},
    };
    for (const SVolumeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        start(kSize, kSize);
        renderer->setDepthBoundedLights(true);
        floor();
        scene::ILightSceneNode* lamp = light(c.type, {2, c.height, 2}, {0, -1, 0}, 0.8f);
        lamp->getLightData().Radius = c.radius;
        lamp->getLightData().InnerCone = 15;
        lamp->getLightData().OuterCone = 20;
        frame([&] { return redAt(2, 2) > 0; });
        const SKeLightBufferCounts& counts = renderer->lightBuffer()->counts();
        EXPECT_EQ(counts.spheres, c.spheres);
        EXPECT_EQ(counts.cones, c.cones);
        EXPECT_EQ(counts.fromInside, c.fromInside);
        EXPECT_EQ(counts.fullScreen, 0u);
        // Inside the spot's inner cone (15 degrees reach 2.1 units from 8
        // units up) every light lands alike.
        for (f32 offset : {0.0f, 1.0f, 2.0f})
        {
            const f32 distance = std::sqrt(c.height * c.height + offset * offset);
            const f32 expected =
                255.0f * 0.8f * (1.0f - distance / c.radius) * (c.height / distance);
            EXPECT_NEAR(redAt(2 + offset, 2), expected, 5.0f) << "offset " << offset;
        }
        if (c.type == video::ELT_SPOT)
        {
            EXPECT_EQ(redAt(2 + 0.5f * c.height, 2), 0) << "outside the cone";
        }
    }
}

TEST_F(LppDisplay, ObjectCastsItsShadowWhereTheLightSaysAndNoneWithShadowsOff)
{
    for (const bool shadows : {true, false})
    {
        SCOPED_TRACE(shadows ? "shadows on" : "shadows off");
        start(kSize, kSize);
        floor();
        // A 2-unit cube standing at the origin, lit from the upper left at
        // 45 degrees: its shadow reaches from x = 1 to x = 3 for |z| < 1.
        scene::IMeshSceneNode* cube = smgr->addCubeSceneNode(2, nullptr, -1, {0, 1, 0});
        dress(cube, surface(1.0f), true);
        scene::ILightSceneNode* sun =
            light(video::ELT_DIRECTIONAL, {0, 0, 0}, core::vector3df(1, -1, 0).normalize(), 0.8f);
        sun->enableCastShadow(shadows);
        ext(sun).settings().directionalDistance = 20;
        frame([&] { return redAt(2, 3) > 0; });
        const int lit = int(204 * std::sqrt(0.5f));
        EXPECT_NEAR(redAt(2, 3), lit, 4) << "beside the shadow";
        EXPECT_NEAR(redAt(-2, 0), lit, 4) << "on the lit side";
        EXPECT_NEAR(redAt(2, 0), shadows ? 0 : lit, 4) << "in the shadow";
    }
}

// The width in pixels of the shadow edge along the middle row: the pixels
// between 10 % and 90 % of the lit brightness.
int penumbraWidth(const std::vector<video::SColor>& pixels, u32 size, int lit)
{
    int width = 0;
    for (u32 x = 0; x < size; ++x)
    {
        const int value = int(pixels[size_t(size / 2) * size + x].getRed());
        width += value > lit / 10 && value < lit * 9 / 10 ? 1 : 0;
    }
    return width;
}

TEST_F(LppDisplay, SofterShadowLevelsWidenThePenumbra)
{
    std::vector<int> widths;
    for (const f32 fuzz : {0.0f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f})
    {
        start(kSize, kSize);
        floor();
        // A plate over the camera (which cannot see it) shades the floor's
        // left half from a light straight above.
        scene::IMeshSceneNode* plate = smgr->addCubeSceneNode(1, nullptr, -1, {-10, 12, 0});
        plate->setScale({20, 0.2f, 40});
        dress(plate, surface(1.0f), true);
        scene::ILightSceneNode* sun = light(video::ELT_DIRECTIONAL, {0, 0, 0}, {0, -1, 0}, 0.8f);
        sun->enableCastShadow(true);
        ext(sun).settings().directionalDistance = 20;
        ext(sun).settings().shadowFuzz = fuzz;
        frame([&] { return redAt(5, 0) > 0; });
        EXPECT_NEAR(redAt(5, 0), 204, 4);
        EXPECT_LE(redAt(-5, 0), 4);
        widths.push_back(penumbraWidth(pixels, kSize, 204));
    }
    SCOPED_TRACE(::testing::PrintToString(widths));
    EXPECT_LE(widths.front(), 2) << "one tap: a hard edge";
    for (size_t i = 1; i < widths.size(); ++i)
        EXPECT_GE(widths[i], widths[i - 1]) << "level " << i + 1;
    EXPECT_GT(widths.back(), widths.front() + 10);
}

TEST_F(LppDisplay, TransparentObjectBlendsOverTheLitScene)
{
    floor(0.5f);
    light(video::ELT_DIRECTIONAL, {0, 0, 0}, {0, -1, 0}, 1.0f);
    // A self-lit red pane, half transparent, over the right half.
    scene::IMesh* mesh = smgr->getGeometryCreator()->createPlaneMesh({20, 40}, {1, 1});
    scene::IMeshSceneNode* pane = smgr->addMeshSceneNode(mesh, nullptr, -1, {10, 1, 0});
    mesh->drop();
    auto glass = surface(1.0f, 1.0f, 0.5f);
    glass->setVector(KE_CH_BASE_COLOR, {1, 0, 0});
    glass->setFloat(KE_CH_DIFFUSE, 0.0f);
    dress(pane, glass);
    frame([&] { return redAt(-4, 0) > 0; });
    // The lit floor is 0.5 grey; half of it shows through the red pane.
    const video::SColor floorColour = at(floorPixel(-4, 0));
    EXPECT_NEAR(floorColour.getRed(), 128, 3);
    const video::SColor blended = at(floorPixel(4, 0));
    EXPECT_NEAR(blended.getRed(), 191, 4);
    EXPECT_NEAR(blended.getGreen(), 64, 4);
    EXPECT_NEAR(blended.getBlue(), 64, 4);
    EXPECT_EQ(renderer->lastFrame().transparent, 1u);
}

TEST_F(LppDisplay, VolumetricSpotLightBrightensTheAirInItsCone)
{
    std::vector<int> inside;
    std::vector<int> outside;
    for (const bool volumetric : {false, true})
    {
        start(kSize, kSize);
        floor(0.2f);
        scene::ILightSceneNode* spot = light(video::ELT_SPOT, {0, 8, 0}, {0, -1, 0}, 0.8f);
        spot->getLightData().InnerCone = 15;
        spot->getLightData().OuterCone = 20;
        spot->getLightData().Radius = 10;
        ext(spot).settings().volumetric = volumetric;
        frame([&] { return redAt(0, 0) > 0; });
        inside.push_back(redAt(0, 0));
        outside.push_back(redAt(5, 5));
        EXPECT_EQ(renderer->lastFrame().volumetric, volumetric ? 1u : 0u);
    }
    EXPECT_GT(inside[1], inside[0] + 20) << "the lit air adds to the floor in the cone";
    EXPECT_EQ(outside[1], outside[0]) << "nothing outside the cone";
}

// A 16 x 16 image in four coloured quadrants, projected by a spot light
// straight above the floor, seen by a camera at the light looking the same
// way: the floor shows the image as it is, whether the light casts a shadow
// (its shadow view places the image) or not (the same view, made for it).
TEST_F(LppDisplay, ASpotLightsProjectedImageColoursWhatItLights)
{
    video::IVideoDriver* driver = device->getVideoDriver();
    const auto image =
        KeIrrPtr<video::IImage>::adopt(driver->createImage(video::ECF_A8R8G8B8, {16, 16}));
    const video::SColor quadrants[2][2] = {{{255, 255, 0, 0}, {255, 0, 255, 0}},
                                           {{255, 0, 0, 255}, {255, 255, 255, 255}}};
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 16; ++x)
            image->setPixel(x, y, quadrants[y / 8][x / 8]);
    video::ITexture* slide = driver->addTexture("quadrants", image.get());
    ASSERT_TRUE(slide);
    for (const bool shadows : {false, true})
    {
        SCOPED_TRACE(shadows ? "shadowed" : "unshadowed");
        start(kSize, kSize);
        floor();
        // A small caster under the light, so a shadow map is drawn.
        scene::IMeshSceneNode* cube = smgr->addCubeSceneNode(0.5f, nullptr, -1, {0, 0.25f, 0});
        dress(cube, surface(1.0f), true);
        scene::ILightSceneNode* spot = light(video::ELT_SPOT, {0, kEyeHeight, 0}, {0, -1, 0}, 0.8f);
        spot->getLightData().InnerCone = 30;
        spot->getLightData().OuterCone = 35;
        spot->enableCastShadow(shadows);
        ext(spot).settings().falloff = 0;
        ext(spot).setProjectionImage(slide);
        frame([&] { return redAt(-2, 2) > 0; });
        EXPECT_EQ(renderer->lightBuffer()->counts().projected, 1u);
        EXPECT_EQ(renderer->lastFrame().shadowMaps, shadows ? 1u : 0u);
        // 2.8 units off the axis the cosine to the light is 10 / sqrt(108).
        const int lit = int(204 * kEyeHeight / std::sqrt(108.0f));
        const struct
        {
            f32 x, z;
            int red, green, blue;
        } probes[] = {
            {-2, 2, lit, 0, 0}, {2, 2, 0, lit, 0}, {-2, -2, 0, 0, lit}, {2, -2, lit, lit, lit}};
        for (const auto& p : probes)
        {
            const video::SColor c = at(floorPixel(p.x, p.z));
            EXPECT_NEAR(int(c.getRed()), p.red, 5) << p.x << ", " << p.z;
            EXPECT_NEAR(int(c.getGreen()), p.green, 5) << p.x << ", " << p.z;
            EXPECT_NEAR(int(c.getBlue()), p.blue, 5) << p.x << ", " << p.z;
        }
        // Without its image the light is white again.
        ext(spot).setProjectionImage(nullptr);
        frame([&] { return at(floorPixel(2, 2)).getRed() > 0; });
        EXPECT_EQ(renderer->lightBuffer()->counts().projected, 0u);
        EXPECT_NEAR(int(at(floorPixel(2, 2)).getRed()), lit, 5);
    }
    driver->removeTexture(slide);
}

// A node without a surface keeps Irrlicht's own lit material; the scene's
// ambient light (0.5 grey, no other light) reaches it from the first frame
// on: half of its white.
TEST_F(LppDisplay, IrrlichtMaterialsTakeTheScenesAmbientLightFromTheFirstFrame)
{
    smgr->setAmbientLight(video::SColorf(0.5f, 0.5f, 0.5f, 1));
    device->getVideoDriver()->setAmbientLight(video::SColorf(0, 0, 0, 1));
    smgr->addCubeSceneNode(4);
    pixels.clear();
    IKeVideoDriverExt* driverExt = engine->running()->manager->getVideoDriverExt();
    keRenderFrame([&] { driverExt->readPixels(pixels, readSize); });
    ASSERT_EQ(readSize, size);
    EXPECT_NEAR(red(floorPixel(0, 0)), 128, 3);
}

// Irrlicht's end of a frame: nodes a delete animator queued while the scene
// animated are removed; the others stay, in their order.
TEST_F(LppDisplay, NodesQueuedForDeletionAreGoneAfterTheFrame)
{
    floor();
    light(video::ELT_DIRECTIONAL, {0, 0, 0}, {0, -1, 0}, 0.8f);
    scene::IMeshSceneNode* doomed = smgr->addCubeSceneNode(2, nullptr, -1, {0, 1, 0});
    dress(doomed, surface(1.0f));
    const auto held = KeIrrPtr<scene::ISceneNode>::share(doomed);
    scene::ISceneNode* after = smgr->addEmptySceneNode();
    doomed->addAnimator(
        KeIrrPtr<scene::ISceneNodeAnimator>::adopt(smgr->createDeleteAnimator(0)).get());
    const auto topLevel = [&]
    {
        std::vector<scene::ISceneNode*> nodes;
        for (scene::ISceneNode* node : smgr->getRootSceneNode()->getChildren())
            nodes.push_back(node);
        return nodes;
    };
    const std::vector<scene::ISceneNode*> before = topLevel();
    // The animator fires once the device's clock has moved on.
    for (int i = 0; i < 20 && doomed->getParent(); ++i)
    {
        device->sleep(2);
        device->run();
        frame();
    }
    EXPECT_EQ(doomed->getParent(), nullptr);
    std::vector<scene::ISceneNode*> expected = before;
    std::erase(expected, doomed);
    const std::vector<scene::ISceneNode*> now = topLevel();
    EXPECT_EQ(now, expected);
    EXPECT_EQ(now.back(), after);
    // The cube no longer covers the floor's middle: the frame after shows
    // the lit floor there.
    frame();
    EXPECT_NEAR(redAt(0, 0), 204, 4);
}

TEST_F(LppDisplay, BlackLightsDrawNothingAndTakeNoShadowMap)
{
    floor();
    scene::IMeshSceneNode* cube = smgr->addCubeSceneNode(2, nullptr, -1, {0, 1, 0});
    dress(cube, surface(1.0f), true);
    scene::ILightSceneNode* sun = light(video::ELT_DIRECTIONAL, {0, 0, 0}, {0, -1, 0}, 0.0f);
    sun->enableCastShadow(true);
    ext(sun).settings().directionalDistance = 20;
    frame();
    EXPECT_EQ(renderer->lastFrame().shadowMaps, 0u);
    EXPECT_EQ(redAt(4, 4), 0);
    sun->getLightData().DiffuseColor = video::SColorf(0.8f, 0.8f, 0.8f);
    frame([&] { return redAt(4, 4) > 0; });
    EXPECT_EQ(renderer->lastFrame().shadowMaps, 1u);
    EXPECT_NEAR(redAt(4, 4), 204, 4);
}

TEST_F(LppDisplay, SpotConesOfAHalfTurnOrMoreAreClampedWithOneWarning)
{
    floor();
    scene::IMeshSceneNode* cube = smgr->addCubeSceneNode(1, nullptr, -1, {0, 0.5f, 0});
    dress(cube, surface(1.0f), true);
    scene::ILightSceneNode* spot = light(video::ELT_SPOT, {0, 6, 0}, {0, -1, 0}, 0.8f);
    spot->getLightData().InnerCone = 80;
    spot->getLightData().OuterCone = 100;
    spot->enableCastShadow(true);
    ext(spot).settings().falloff = 0;
    KeLogCapture log;
    frame([&] { return redAt(4, 0) > 0; });
    frame();
    EXPECT_GT(redAt(4, 0), 100) << "the floor beside the cube is lit";
    EXPECT_EQ(renderer->lastFrame().shadowMaps, 1u);
    size_t warnings = 0;
    for (const std::string& line : log.lines)
        warnings += line.find("too wide for a shadow map") != std::string::npos ? 1 : 0;
    EXPECT_EQ(warnings, 1u);
}

// The thumbnails run left to right in rows of 160 x 120: normals, depths,
// the light buffer, then (on the next row of a 512-wide frame) the pool's
// second shadow map, the 512 one a shadowed light takes by default.
TEST_F(LppDisplay, DebugViewShowsTheLightBufferAndTheShadowMap)
{
    start(512, 256);
    // A dark floor under a bright light: the frame is dark, the light
    // buffer bright. The shadow map is cleared to the far depth (1) round
    // the small cube that makes the light draw it.
    floor(0.2f);
    scene::IMeshSceneNode* cube = smgr->addCubeSceneNode(0.5f, nullptr, -1, {0, 0.25f, 0});
    dress(cube, surface(0.2f), true);
    scene::ILightSceneNode* sun = light(video::ELT_DIRECTIONAL, {0, 0, 0}, {0, -1, 0}, 0.8f);
    sun->enableCastShadow(true);
    ext(sun).settings().directionalDistance = 20;
    const SPixel lightThumbnail{400, 60};
    const SPixel shadowThumbnail{10, 130};
    frame([&] { return red(lightThumbnail) > 0; });
    EXPECT_NEAR(red(lightThumbnail), 41, 3) << "without the debug view: the floor";
    EXPECT_NEAR(red(shadowThumbnail), 41, 3) << "without the debug view: the floor";
    // What the viewer's F12 and the script's RenderSetDebug call.
    keRenderSetDebug(1);
    frame([&] { return red(lightThumbnail) > 100; });
    EXPECT_EQ(renderer->lastFrame().shadowMaps, 1u);
    EXPECT_NEAR(red(lightThumbnail), 204, 4) << "the light buffer's thumbnail";
    EXPECT_EQ(red(shadowThumbnail), 255) << "the shadow map's thumbnail";
    EXPECT_NEAR(red({256, 250}), 41, 3) << "below the thumbnails: the floor";
    keRenderSetDebug(0);
    frame([&] { return red(lightThumbnail) < 100; });
    EXPECT_NEAR(red(lightThumbnail), 41, 3) << "the debug view is off again";
}

// A luminous white square turned by 30 degrees, on black and without
// lights (so that the light buffer's filtering does not soften its edges):
// the edges are hard staircases until the frame's SMAA pass (the setup's
// antialias switch, mode 1, after gamma) or the history blend of
// jittered frames blends them; inside and outside stay as they were.
TEST_F(LppDisplay, SmaaAndJitteredHistorySoftenTheEdgesOfTheFrameOnly)
{
    start(kSize, kSize, true);
    scene::IMesh* mesh = smgr->getGeometryCreator()->createPlaneMesh({10, 10}, {1, 1});
    scene::IMeshSceneNode* square = smgr->addMeshSceneNode(mesh);
    mesh->drop();
    square->setRotation({0, 30, 0});
    dress(square, surface(1.0f, 1.0f));
    const auto inBetween = [&]
    {
        return std::count_if(pixels.begin(), pixels.end(),
                             [](video::SColor c) { return c.getRed() > 20 && c.getRed() < 235; });
    };
    frame([&] { return redAt(0, 0) > 0; });
    ASSERT_EQ(redAt(0, 0), 255);
    EXPECT_EQ(inBetween(), 0) << "without antialiasing every pixel is in or out";

    keAppRenderSettings()->antialias.smaaMode = 1;
    keAppRenderSettings()->render.antialiasStage = 1;
    frame([&] { return inBetween() > 0; });
    EXPECT_GT(inBetween(), 100) << "the four edges are blended";
    EXPECT_EQ(redAt(0, 0), 255);
    EXPECT_EQ(redAt(1.5f, 1.5f), 255);
    EXPECT_EQ(redAt(6.5f, 6.5f), 0);
    EXPECT_EQ(redAt(-6.5f, -6.5f), 0);

    // Without SMAA, two jittered samples blended by the history: the edges
    // soften over frames as well.
    keAppRenderSettings()->antialias = {};
    keAppRenderSettings()->antialias.jitterPattern = 1;
    keAppRenderSettings()->antialias.temporalMode = 1;
    // Half of each new frame goes in: after a dozen frames the history
    // holds the average of the two samples.
    for (int i = 0; i < 12; ++i)
        frame();
    EXPECT_GT(inBetween(), 100) << "jittered frames averaged";
    EXPECT_GE(redAt(0, 0), 250);
    EXPECT_LE(redAt(6.5f, 6.5f), 5);
}

// A box over the floor moves between two frames, by (+2, 0, +1): its top,
// 8 units under the camera, crosses 2 / (8 tan 36 degrees) of the image's
// half width to the right and half that upwards. The velocity target holds
// that in texture coordinates (x right, y down: +0.172, -0.086) where the
// box is, and 0 on the floor, also where the box stood. The frames are
// jittered, which must not show as motion.
TEST_F(LppDisplay, MovingBoxWritesItsMotionIntoTheVelocityTarget)
{
    keSetVelocityOutput(true, false);
    keAppRenderSettings()->antialias.jitterPattern = 2;
    floor();
    scene::IMeshSceneNode* box = smgr->addCubeSceneNode(2.0f, nullptr, -1, {-3, 1, 0});
    dress(box, surface(1.0f));
    const auto velocityAt = [&](std::vector<float>& out) { geometryTarget(2, out); };

    keRenderFrame();
    keRenderFrame();
    std::vector<float> still;
    velocityAt(still);
    ASSERT_FALSE(still.empty());
    const SPixel boxTop{64 - 22, 64 - 0};
    EXPECT_NEAR(at(still, {40, 64}, 0), 0.0f, 5e-4f) << "a still box";
    EXPECT_NEAR(at(still, boxTop, 0), 0.0f, 5e-4f) << "a still box";

    box->setPosition({-1, 1, 1});
    box->updateAbsolutePosition();
    keRenderFrame();
    std::vector<float> moved;
    velocityAt(moved);
    const f32 across = 2.0f / (8.0f * std::tan(kFov * 0.5f)) * 0.5f;
    const SPixel topCentre = {64 - 11, 64 - 11};
    EXPECT_NEAR(at(moved, topCentre, 0), across, 0.004f);
    EXPECT_NEAR(at(moved, topCentre, 1), -across * 0.5f, 0.004f);
    for (const SPixel floorPoint : {floorPixel(4, -4), floorPixel(-3, 0), floorPixel(-5, 5)})
    {
        EXPECT_NEAR(at(moved, floorPoint, 0), 0.0f, 5e-4f) << floorPoint.x << ", " << floorPoint.y;
        EXPECT_NEAR(at(moved, floorPoint, 1), 0.0f, 5e-4f) << floorPoint.x << ", " << floorPoint.y;
    }
    keSetVelocityOutput(false, false);
}

// The same motion from a half transparent box drawn forward: its velocity
// goes in with its opacity (half of it over the floor's 0), and the depth
// target keeps the floor's depth of 10 under it.
TEST_F(LppDisplay, TransparentBoxWritesItsMotionWeightedByItsOpacity)
{
    keSetVelocityOutput(false, true);
    floor();
    scene::IMeshSceneNode* box = smgr->addCubeSceneNode(2.0f, nullptr, -1, {-3, 1, 0});
    dress(box, surface(1.0f, 0.0f, 0.5f));
    keRenderFrame();
    box->setPosition({-1, 1, 1});
    box->updateAbsolutePosition();
    keRenderFrame();
    EXPECT_EQ(renderer->lastFrame().transparent, 1u);
    std::vector<float> velocity;
    geometryTarget(2, velocity);
    std::vector<float> depth;
    geometryTarget(1, depth);
    ASSERT_FALSE(velocity.empty());
    ASSERT_FALSE(depth.empty());
    const f32 across = 2.0f / (8.0f * std::tan(kFov * 0.5f)) * 0.5f;
    const SPixel topCentre = {64 - 11, 64 - 11};
    EXPECT_NEAR(at(velocity, topCentre, 0), across * 0.5f, 0.004f);
    EXPECT_NEAR(at(velocity, topCentre, 1), -across * 0.25f, 0.004f);
    EXPECT_NEAR(at(velocity, floorPixel(4, -4), 0), 0.0f, 5e-4f);
    EXPECT_NEAR(at(depth, topCentre, 0), 10.0f, 0.01f);
    keSetVelocityOutput(false, false);
}

} // namespace
