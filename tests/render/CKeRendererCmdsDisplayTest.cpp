// The command renderer under a real driver, by pixels. Most lists here draw
// flat colours (clears, copies and the gamma pass, which raises each channel
// to 1 / 2.2), so every expected value is a colour or its gamma; the first
// test compares a light pre-pass list against the light pre-pass renderer
// itself on a lit scene.
#include "effects/CKeEffectManager.h"
#include "effects/CKeSurfaceLightwave.h"
#include "render/CKeLightSceneNodeExt.h"
#include "render/CKeManager.h"
#include "render/CKeRendererCmds.h"
#include "render/CKeRendererCtxAdv.h"
#include "render/CKeRendererManager.h"
#include "render/CKeSceneManager.h"
#include "render/CKeSceneNodeExt.h"
#include "render/KeRendering.h"
#include "render/KeSurfaceEffects.h"
#include "render/gl/IKeVideoDriverExt.h"
#include "tests/KeLogCapture.h"
#include "tests/support/KeTestEngine.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace irr;

namespace
{

// Turns lists of commands written as records into renderers, draws them on a 128 by 128 OpenGL
// screen and checks the pixels read back. Free helpers make parameters and commands; the fixture
// builds a list into a renderer, fills the named textures it reads, and draws a frame on the
// screen or into an image. A test fills its textures first, then builds and selects the renderer,
// then draws. Tests of the first fixture share one engine and its textures, so SetUp and TearDown
// reset scene, settings and selection; the antialias fixture starts an engine per test.
constexpr u32 kSize = 128;

// Records as a scene's section would give them.
SKeCommandParameter intParam(const char* name, int value)
{
    // The kind names the field that holds the value, so the two have to be set together; the other
    // value fields keep their defaults.
    SKeCommandParameter p;
    p.name = name;
    p.kind = KE_CMD_PARAM_INT;
    p.intValue = value;
    return p;
}

SKeCommandParameter textParam(const char* name, const char* value)
{
    // As for integers, but the value sits in the text field and the kind says so.
    SKeCommandParameter p;
    p.name = name;
    p.kind = KE_CMD_PARAM_STRING;
    p.text = value;
    return p;
}

SKeCommandParameter colorParam(video::SColor c)
{
    // Scales each byte channel to the range 0 to 1, so 255 becomes 1.0 and 51 becomes 0.2. Alpha
    // is dropped, as the parameter has three floats.
    SKeCommandParameter p;
    p.name = "ClearColor";
    p.kind = KE_CMD_PARAM_FLOAT3;
    p.value[0] = f32(c.getRed()) / 255.0f;
    p.value[1] = f32(c.getGreen()) / 255.0f;
    p.value[2] = f32(c.getBlue()) / 255.0f;
    return p;
}

SKeRenderCommand command(const char* name, const char* type, std::vector<SKeCommandConnect> inputs,
                         std::vector<SKeCommandConnect> outputs,
                         std::vector<SKeCommandParameter> parameters = {})
{
    // The lists arrive by value and are moved into the record, so callers can write them in place
    // as brace lists.
    return {name, type, std::move(inputs), std::move(outputs), std::move(parameters)};
}

SKeRenderCommand clear(const char* name, const char* target, video::SColor color,
                       std::vector<SKeCommandParameter> extra = {})
{
    // Adds the clear settings after the caller's extra parameters, so one helper makes both plain
    // clears and clears with a switch such as DisabledWhenBaking. The name is passed on unchanged,
    // which lets a test put an "#if" condition into it.
    extra.push_back(intParam("ClearTarget", 1));
    extra.push_back(intParam("ClearZBuffer", 1));
    extra.push_back(colorParam(color));
    return command(name, "Clear", {}, {{"Color0", target}}, std::move(extra));
}

// A gamma pass that its settings switch off: a plain copy of the source.
SKeRenderCommand show(const char* source)
{
    // With "When" at 1 the pass follows the gamma setting, which SetUp has put back to its
    // default. The source colour then reaches the display unchanged, and tests can compare it
    // without applying the curve.
    return command("Show", "Gamma", {{"Source", source}}, {{"Color0", "Display"}},
                   {intParam("When", 1)});
}

// The light pre-pass renderer's frame with post effects off, as commands.
std::vector<SKeRenderCommand> lightPrePassList()
{
    // The order carries the data flow. Normals and depths are drawn before the light pass, whose
    // record names no input, so its place in the list is what guarantees them. The light buffer is
    // filled before the shading step, and transparent objects and volumetric light are added over
    // the shaded image. The last record brings BackRTT[0] to the display; without it the frame
    // would stay in the texture.
    return {
        command(
            "Clear colour", "Clear", {}, {{"Color0", "BackRTT[0]"}},
            {intParam("ClearTarget", 1), intParam("ClearZBuffer", 1), intParam("UseBgColor", 1)}),
        command("Clear normals", "Clear", {}, {{"Color0", "NormalRTT"}},
                {intParam("ClearTarget", 1)}),
        command("Clear depths", "Clear", {}, {{"Color0", "DepthRTT"}},
                {intParam("ClearTarget", 1)}),
        command("Geometry", "Render Objects", {}, {{"Color0", "NormalRTT"}, {"Color1", "DepthRTT"}},
                {intParam("RenderList", 1), textParam("Technique", "depth")}),
        command("Lights", "Light Pass", {}, {{"Color0", "LightRTT"}}),
        command("Shading", "Render Objects", {}, {{"Color0", "BackRTT[0]"}, {"Color1", "DepthRTT"}},
                {intParam("RenderList", 1), intParam("ZBuffer", 2)}),
        command("Transparent", "Render Objects", {}, {{"Color0", "BackRTT[0]"}},
                {intParam("RenderList", 2), intParam("RenderPass", 1), intParam("ZWrite", 2),
                 intParam("SeparateAlpha", 1)}),
        command("Volumetric", "Light Volumetric", {}, {{"Color0", "BackRTT[0]"}}),
        show("BackRTT[0]"),
    };
}

// Shares one device among its tests, so textures found by name outlive the test that made them. A
// test therefore fills the textures it reads instead of counting on their earlier contents.
class CmdsDisplay : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // On a failed start the early return leaves "started" false. Nothing is asserted here;
        // each test's SetUp reports the failure instead. The flag turns true only if the renderers
        // were initialised and advanced rendering is on.
        engine = std::make_unique<KeTestEngine>();
        if (!engine->start(video::EDT_OPENGL, kSize, kSize))
            return;
        SKeRendererChoice choice;
        choice.lightPrePass = true;
        choice.lightPrePass = true;
        KeEngineDevice& running = *engine->running();
        started = keInitRenderers(running.device.get(), running.manager.get(),
                                  running.sceneExt.get(), choice) &&
                  keAdvancedRendering();
    }
    static void TearDownTestSuite() { engine.reset(); }

    void SetUp() override
    {
        // A failed assertion leaves SetUp before the pointers below are set, which is why TearDown
        // tests smgr before using it.
        ASSERT_TRUE(started)
            << "no OpenGL device with the light pre-pass (is a display available?)";
        device = engine->device();
        driver = device->getVideoDriver();
        driverExt = engine->running()->manager->getVideoDriverExt();
        smgr = device->getSceneManager();
        // Scene and settings belong to the shared engine, so they start again here: an empty scene
        // with no ambient light, one camera, a black background, and antialias and render settings
        // at their defaults. The gamma expectations depend on those defaults.
        smgr->clear();
        smgr->setAmbientLight(video::SColorf(0, 0, 0, 1));
        smgr->addCameraSceneNode(nullptr, {0, 10, -6}, {0, 0, 0});
        keAppRenderSettings()->background = video::SColor(255, 0, 0, 0);
        keAppRenderSettings()->antialias = {};
        keAppRenderSettings()->render = {};
    }
    void TearDown() override
    {
        // Goes back to the engine's own renderer. The light pre-pass comparison draws its
        // reference frame without selecting anything, so a command renderer left selected here
        // would supply the wrong reference.
        keSelectRenderer(nullptr);
        if (smgr)
            smgr->clear();
    }

    KeIrrPtr<IKeRenderer> build(const std::vector<SKeRenderCommand>& list)
    {
        // The cast reaches createRendererCommands on the concrete manager. The result is null when
        // the list is refused, so callers check it before selecting it.
        auto* manager = static_cast<CKeRendererManager*>(keRendererManager());
        return manager->createRendererCommands(keRendererContext(), list, {}, {});
    }

    // A target of the screen's size cleared to a colour.
    video::ITexture* target(const char* name, video::SColor color)
    {
        // Looks the name up first, so a second call clears the existing texture again instead of
        // adding another. This also reaches targets that a renderer created, such as BackRTT[0];
        // an existing texture keeps its own size and format. The pointer isn't the caller's to
        // drop.
        video::ITexture* texture = driver->findTexture(name);
        if (!texture)
            texture = driver->addRenderTargetTexture({kSize, kSize}, name, video::ECF_A8R8G8B8);
        // The clear happens outside a normal frame, so it needs its own begin and end. The second
        // setRenderTarget call goes back to the screen without clearing it.
        keBeginRendering();
        driverExt->setRenderTarget(texture, true, true, color);
        driverExt->setRenderTarget(nullptr, false, false, video::SColor(0));
        keEndRendering();
        return texture;
    }

    std::vector<video::SColor> frame()
    {
        // Draws one frame with the selected renderer, or with the engine's own when none is
        // selected, and reads the pixels inside the frame's callback. A call advances state kept
        // between frames, such as flip-flop indices, so a test that wants several pixels of one
        // image keeps the returned vector.
        std::vector<video::SColor> pixels;
        core::dimension2du size;
        keRenderFrame([&] { driverExt->readPixels(pixels, size); });
        EXPECT_EQ(size, core::dimension2du(kSize, kSize));
        return pixels;
    }

    // Draws a whole new frame for this one pixel, at index 64 * 128 + 64 = 8256. Two calls in a
    // row look at two different frames.
    video::SColor centre() { return frame()[size_t(kSize / 2) * kSize + kSize / 2]; }

    // The same renderer drawing into an image: the baking frame.
    video::SColor baked(IKeRenderer& renderer)
    {
        // Fills the image with a dark grey that no baking case expects, so a renderer that draws
        // nothing can't pass by accident.
        video::ITexture* image = target("Baked", video::SColor(255, 9, 9, 9));
        std::vector<video::SColor> pixels;
        core::dimension2du size;
        // The callback ignores the renderer handed to it and draws the one under test into the
        // image. The image is then bound again without a clear, so that readPixels reads it and
        // not the screen.
        keRenderIntoTarget(
            [&](IKeRenderer&)
            {
                renderer.render(image);
                driverExt->setRenderTarget(image, false, false, video::SColor(0));
                driverExt->readPixels(pixels, size);
            });
        keEndRendering();
        // Half the pixel count is the start of the middle row, so for 128 by 128 this is 8192 +
        // 64, the same pixel centre() uses.
        return pixels.empty() ? video::SColor(0) : pixels[pixels.size() / 2 + kSize / 2];
    }

    static inline std::unique_ptr<KeTestEngine> engine;
    static inline bool started = false;
    IrrlichtDevice* device = nullptr;
    video::IVideoDriver* driver = nullptr;
    IKeVideoDriverExt* driverExt = nullptr;
    scene::ISceneManager* smgr = nullptr;
};

int gammaOf(int channel)
{
    // Computes the expected byte after one gamma pass. 64 gives 136, and feeding results back in
    // gives 192 and then 224. Rounding after each pass mirrors storage in an 8-bit texture.
    return int(std::lround(std::pow(channel / 255.0, 1.0 / 2.2) * 255.0));
}

TEST_F(CmdsDisplay, LightPrePassListDrawsWhatTheLightPrePassRendererDraws)
{
    // A floor, shadow-casting boxes, a shadowed spot light and a point
    // light, with LightWave surfaces through the renderer's material effects.
    auto surface = KeIrrPtr<CKeSurfaceLightwave>::adopt(new CKeSurfaceLightwave());
    // One surface is shared by the floor and the boxes, so both renderers are compared on the same
    // material values.
    surface->setVector(KE_CH_BASE_COLOR, {0.8f, 0.7f, 0.6f});
    surface->setFloat(KE_CH_DIFFUSE, 1.0f);
    surface->setFloat(KE_CH_SPECULARITY, 0.3f);
    CKeEffectManager* effects = engine->running()->manager->getEffectManager();
    const auto dress = [&](scene::ISceneNode* node, bool caster)
    {
        // The node's animator list holds its own reference to the extension, so it lives on when
        // the local pointer goes. The surface has to be set before the effects are applied, since
        // they are made from it. A failed assertion leaves this lambda only, not the whole test.
        auto ext = KeIrrPtr<CKeSceneNodeExt>::adopt(new CKeSceneNodeExt(node));
        node->addAnimator(ext.get());
        ext->setSurface(0, surface.get());
        ext->setCastShadow(caster);
        ASSERT_TRUE(keApplySurfaceEffects(*ext, effects, keCurrentRenderer()));
    };
    scene::IMesh* plane = smgr->getGeometryCreator()->createPlaneMesh({30, 30}, {1, 1});
    dress(smgr->addMeshSceneNode(plane), false);
    // Gives up the reference from createPlaneMesh; the scene node holds its own.
    plane->drop();
    // Places boxes of side 1.5 at x = -4, -1.5, 1 and 3.5. Their centres are at y = 0.75, so they
    // stand exactly on the floor.
    for (int i = 0; i < 4; ++i)
        dress(smgr->addCubeSceneNode(1.5f, nullptr, -1, {f32(i) * 2.5f - 4.0f, 0.75f, 0}), true);
    const auto light = [&](video::E_LIGHT_TYPE type, core::vector3df at, bool shadow)
    {
        scene::ILightSceneNode* node =
            smgr->addLightSceneNode(nullptr, at, video::SColorf(0.7f, 0.7f, 0.7f), 30);
        node->setLightType(type);
        // Turns a direction, mostly downwards, into the rotation the node needs. It matters for
        // the spot light; a point light shines in all directions.
        node->setRotation(core::vector3df(0.3f, -1, 0.2f).normalize().getHorizontalAngle());
        node->getLightData().InnerCone = 30;
        node->getLightData().OuterCone = 45;
        node->enableCastShadow(shadow);
        node->addAnimator(KeIrrPtr<CKeLightSceneNodeExt>::adopt(new CKeLightSceneNodeExt()).get());
    };
    light(video::ELT_SPOT, {-3, 8, -2}, true);
    light(video::ELT_POINT, {4, 2, -2}, false);

    frame(); // the first frame builds the GL programs
    const std::vector<video::SColor> expected = frame();
    // Nothing the light pre-pass renderer left in the shared targets may
    // stand in for what the commands draw.
    for (const char* name : {"BackRTT[0]", "NormalRTT", "DepthRTT", "LightRTT"})
        target(name, video::SColor(255, 90, 160, 30));
    KeIrrPtr<IKeRenderer> commands = build(lightPrePassList());
    ASSERT_TRUE(commands);
    // From here frame() draws the command list; the reference above was drawn with nothing
    // selected.
    keSelectRenderer(commands.get());
    const std::vector<video::SColor> drawn = frame();
    ASSERT_EQ(drawn.size(), expected.size());
    int lit = 0;
    int worst = 0;
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        // Counts lit pixels in the reference image, not in the drawn one. More than 16384 / 10 =
        // 1638 are needed, as two black images would agree as well.
        lit += expected[i].getRed() > 40 ? 1 : 0;
        // Keeps the largest difference of a single channel over the whole image, not an average,
        // so one wrong pixel is enough to fail the limit of 2.
        worst = std::max({worst, std::abs(int(drawn[i].getRed()) - int(expected[i].getRed())),
                          std::abs(int(drawn[i].getGreen()) - int(expected[i].getGreen())),
                          std::abs(int(drawn[i].getBlue()) - int(expected[i].getBlue()))});
    }
    EXPECT_GT(lit, int(kSize * kSize / 10))
        << "the scene must be lit for the comparison to mean much";
    EXPECT_LE(worst, 2);
}

TEST_F(CmdsDisplay, FlipFlopSetAlternatesAcrossFramesOnlyWhenItKeepsItsIndex)
{
    // Each frame: "Acc[]" → gamma → "Acc[]" (reads the current texture,
    // writes the other, which becomes current), then shows the current one.
    // Kept from frame to frame, the gamma compounds; reset, each frame
    // starts again from Acc[0].
    const int start = 64;
    // From 64 the three values are 136, 192 and 224, far enough apart that the tolerance of 3
    // below can't mistake one for another.
    const int once = gammaOf(start);
    const int twice = gammaOf(once);
    const int thrice = gammaOf(twice);
    // Switched off by its settings ("When" with gamma off), the step leaves
    // the set where it is: it already holds the image.
    struct SCase
    {
        // "shown" holds the red expected on screen in each frame and "current" the index of the
        // set after that frame. Both have three entries, and the length of "shown" sets the number
        // of frames.
        const char* what;
        bool doNotReset;
        int when;
        std::vector<int> shown;
        std::vector<int> current;
    };
    for (const SCase& c : {SCase{"DoNotReset", true, 0, {once, twice, thrice}, {1, 0, 1}},
                           SCase{"reset each frame", false, 0, {once, once, once}, {1, 1, 1}},
                           SCase{"switched off", true, 1, {start, start, start}, {0, 0, 0}}})
    {
        SCOPED_TRACE(c.what);
        // Both textures are filled again for each case, because the case before has written into
        // them: the first one leaves 192 in Acc[0] and 224 in Acc[1].
        target("Acc[0]", video::SColor(255, start, start, start));
        target("Acc[1]", video::SColor(255, 0, 0, 0));
        std::vector<SKeRenderCommand> list = {
            command("Keep", "Create Texture", {}, {},
                    {textParam("Name", "Acc"), intParam("DoNotReset", c.doNotReset ? 1 : 0)}),
            command("Step", "Gamma", {{"Source", "Acc[]"}}, {{"Color0", "Acc[]"}},
                    {intParam("When", c.when)}),
            show("Acc[]"),
        };
        KeIrrPtr<IKeRenderer> renderer = build(list);
        ASSERT_TRUE(renderer);
        keSelectRenderer(renderer.get());
        const auto* cmds = static_cast<CKeRendererCmds*>(renderer.get());
        for (size_t f = 0; f < c.shown.size(); ++f)
        {
            // The call to centre() draws the frame, so it has to come before the check of the
            // index. With DoNotReset, frame 0 reads Acc[0] and writes 136 to Acc[1], frame 1
            // writes 192 back to Acc[0], and frame 2 writes 224 to Acc[1], giving the indices 1,
            // 0, 1.
            EXPECT_NEAR(centre().getRed(), c.shown[f], 3) << "frame " << f;
            EXPECT_EQ(cmds->flipFlops().at(0).current, c.current[f]) << "frame " << f;
        }
    }
}

TEST_F(CmdsDisplay, RotatingSetMovesOnEveryPeriodOfShownFrames)
{
    // The name "Rot[0-2%2]" used below means textures 0 to 2, with each shown for two frames
    // before the next takes over.
    const std::vector<video::SColor> colours = {video::SColor(255, 200, 0, 0),
                                                video::SColor(255, 0, 200, 0),
                                                video::SColor(255, 0, 0, 200)};
    for (size_t i = 0; i < colours.size(); ++i)
        target(("Rot[" + std::to_string(i) + "]").c_str(), colours[i]);
    KeIrrPtr<IKeRenderer> renderer = build({show("Rot[0-2%2]")});
    ASSERT_TRUE(renderer);
    keSelectRenderer(renderer.get());
    IKeLastFrameInfo* info = keRendererManager()->getLastFrameInfo();
    for (int f = 0; f < 7; ++f)
    {
        // Reads the count before drawing, as this is the value the frame's choice depends on, and
        // doesn't assume that it begins at zero. After 5 frames the index is (5 / 2) % 3 = 2,
        // blue; after 6 it wraps to 0, red. Seven frames cover the full cycle of six and one step
        // more.
        const u32 shownBefore = info->getFrameCount();
        EXPECT_EQ(centre(), colours[(shownBefore / 2) % 3]) << "after " << shownBefore << " frames";
    }
}

TEST_F(CmdsDisplay, SwitchesAndConditionsChooseBetweenBakingAndDisplay)
{
    const video::SColor black(255, 0, 0, 0);
    const video::SColor red(255, 255, 0, 0);
    const video::SColor blue(255, 0, 0, 255);
    const video::SColor green(255, 0, 255, 0);
    struct SCase
    {
        // Each case is one list with two expected colours, one for a shown frame and one for a
        // baked one. The black "Base" clear comes first, so black means that the later clears were
        // skipped.
        const char* what;
        std::vector<SKeRenderCommand> list;
        video::SColor display;
        video::SColor baking;
    };
    const std::vector<SCase> cases = {
        {"DisabledWhenBaking / DisabledWhenDisplay",
         {clear("Base", "Display", black),
          clear("Shown", "Display", red, {intParam("DisabledWhenBaking", 1)}),
          clear("Baked", "Display", blue, {intParam("DisabledWhenDisplay", 1)})},
         red,
         blue},
        {"a block on baking, with nested blocks skipped whole",
         {clear("Base", "Display", black), command("Bake #if baking", "BeginBlock", {}, {}),
          clear("Inside", "Display", green), command("Inner", "BeginBlock", {}, {}),
          command("Inner end", "EndBlock", {}, {}), command("End", "EndBlock", {}, {})},
         black,
         green},
        {"a condition up to the trailing number",
         {clear("Base", "Display", black), clear("Glow #if !baking (3)", "Display", red)},
         red,
         black},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        KeIrrPtr<IKeRenderer> renderer = build(c.list);
        ASSERT_TRUE(renderer);
        keSelectRenderer(renderer.get());
        EXPECT_EQ(centre(), c.display);
        // Draws the same renderer again, now into an image. The records still name "Display",
        // which in this frame means the image, so the choice between the colours comes from the
        // baking state alone.
        EXPECT_EQ(baked(*renderer), c.baking);
    }
}

TEST_F(CmdsDisplay, MirroredViewShowsTheSceneUpsideDownWithItsFacesKept)
{
    // An unlit red square facing the camera, from y = 0.5 to 1.5 at 5 units:
    // the camera sees 3.63 units up and down, so the square fills rows 38 to
    // 55; mirrored (Y negated) rows 72 to 89. Its back faces are culled, so
    // without the culling turned the mirrored square would vanish.
    smgr->clear();
    // Replaces the camera from SetUp, which the clear above removed, with one looking straight
    // along z, so that rows map simply to heights.
    smgr->addCameraSceneNode(nullptr, {0, 0, -5}, {0, 0, 0});
    scene::IMesh* plane = smgr->getGeometryCreator()->createPlaneMesh({1, 1}, {1, 1});
    smgr->getMeshManipulator()->setVertexColors(plane, video::SColor(255, 255, 0, 0));
    // The plane mesh lies flat and faces up; the turn of -90 degrees about x makes it face -z,
    // towards the camera. Its centre at y = 1 puts the edges at 0.5 and 1.5.
    scene::IMeshSceneNode* square =
        smgr->addMeshSceneNode(plane, nullptr, -1, {0, 1, 0}, {-90, 0, 0});
    plane->drop();
    square->setMaterialFlag(video::EMF_LIGHTING, false);
    square->setMaterialFlag(video::EMF_BACK_FACE_CULLING, true);
    const video::SColor red(255, 255, 0, 0);
    const video::SColor black(255, 0, 0, 0);
    for (int view : {0, 1})
    {
        SCOPED_TRACE(view);
        KeIrrPtr<IKeRenderer> renderer =
            build({clear("Base", "Display", black),
                   command("Square", "Render Objects", {}, {{"Color0", "Display"}},
                           {intParam("RenderList", 0), intParam("View", view)})});
        ASSERT_TRUE(renderer);
        keSelectRenderer(renderer.get());
        const std::vector<video::SColor> pixels = frame();
        // Row 46 lies near the middle of the upright square and row 82 near the middle of the
        // mirrored one, well away from the edges. Checking both rows in both views shows that the
        // square moved and wasn't just drawn twice.
        EXPECT_EQ(pixels[46 * kSize + kSize / 2], view == 0 ? red : black);
        EXPECT_EQ(pixels[82 * kSize + kSize / 2], view == 0 ? black : red);
    }
}

TEST_F(CmdsDisplay, BadListsAreRefusedWithTheirMessage)
{
    // Gives the records a real texture to name, so that a case fails for its own mistake and not
    // for a missing target.
    target("Plain", video::SColor(255, 0, 0, 0));
    struct SCase
    {
        SKeRenderCommand record;
        const char* message;
    };
    // Each record carries one mistake, and its text is the part of the log to look for, trailing
    // space included where there is one. The last case shows that a condition using "==" doesn't
    // compile.
    const std::vector<SCase> cases = {
        {command("Objects", "Render Objects", {}, {{"Color0", "Plain"}}),
         "Missing node list of command 'Objects' "},
        {command("Odd", "Sparkle", {}, {}), "CKeRendererCmds command 'Sparkle' is not supported"},
        {command("ToScreen", "Copy", {{"Source", "Plain"}}, {{"Color0", "Display"}}),
         "Error: Copy Node 'ToScreen' does not support output to Screen Display"},
        {command("G", "Gamma", {{"Source", "Plain"}}, {}), "Missing output for command 'G' "},
        {command("G", "Gamma", {}, {{"Color0", "Plain"}}), "Missing input for command 'G' "},
        {command("S", "Shader", {{"t0", "Plain"}}, {{"Color0", "Plain"}}),
         "Invalid name of input 't0' of command 'S' "},
        {command("S", "Shader", {}, {{"Color5", "Plain"}}),
         "Invalid name of output 'Color5' of command 'S' "},
        {command("A", "Copy", {{"Source", "Missing"}}, {{"Color0", "Plain"}}),
         "failed find texture 'Missing' for input 'Source' of command 'A' "},
        {command("A", "Copy", {{"Source", "Nope[]"}}, {{"Color0", "Plain"}}),
         "Failed to find flip flop textures 'Nope[]' for input 'Source' of command 'A' "},
        {command("AA", "Antialias", {{"Source", "Plain"}, {"Work", "Plain"}, {"History", "Plain"}},
                 {{"Color0", "Display"}}),
         "CKeRenderCmd_Antialias command 'AA' : Failed. Use flipflop texture([]) as input when "
         "output is Display"},
        {command("P", "Post Processing", {{"Source", "Plain"}}, {{"Color0", "Plain"}}),
         "CKeRenderCmd_PostProc command 'P' : Failed. when source=target need to use a work "
         "texture"},
        {command("Glow #if baking == 0", "Clear", {}, {{"Color0", "Plain"}}),
         "when compiling expression of command 'Glow #if baking == 0' : Expr = 'baking == 0' "},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.message);
        KeLogCapture log;
        // A valid clear goes before the bad record, so the check also shows that one bad command
        // refuses the whole list.
        EXPECT_FALSE(build({clear("Fine", "Plain", video::SColor(0)), c.record}));
        EXPECT_TRUE(log.contains(c.message)) << log.text();
    }
}

// The antialias command on a context made with SMAA, running the history
// blend alone (mode 1, level 2: half the new frame, half the history) from a
// flip-flop source to the display.
class CmdsAntialiasDisplay : public ::testing::Test
{
protected:
    // Antialiasing is chosen when the renderers are initialised, so this fixture can't use the
    // other one's engine. The assertions check the context's type before the static cast relies on
    // it.
    void SetUp() override
    {
        ASSERT_TRUE(engine.start(video::EDT_OPENGL, kSize, kSize)) << "no OpenGL device";
        KeEngineDevice& running = *engine.running();
        SKeRendererChoice choice;
        choice.lightPrePass = true;
        choice.lightPrePass = true;
        choice.antialias = true;
        ASSERT_TRUE(keInitRenderers(running.device.get(), running.manager.get(),
                                    running.sceneExt.get(), choice));
        ASSERT_NE(dynamic_cast<CKeRendererCtxAdv*>(keRendererContext()), nullptr);
        ASSERT_TRUE(static_cast<CKeRendererCtxAdv*>(keRendererContext())->isSmaaEnabled());
        driverExt = running.manager->getVideoDriverExt();
        running.device->getSceneManager()->addCameraSceneNode(nullptr, {0, 0, -5}, {0, 0, 0});
    }
    void TearDown() override { keSelectRenderer(nullptr); }

    void fill(const char* name, int red)
    {
        // Clears the named texture to a shade of red, creating it on first use. A later call
        // changes the contents in place, so a renderer already built on the texture sees the new
        // colour.
        video::IVideoDriver* driver = engine.device()->getVideoDriver();
        video::ITexture* texture = driver->findTexture(name);
        if (!texture)
            texture = driver->addRenderTargetTexture({kSize, kSize}, name, video::ECF_A8R8G8B8);
        keBeginRendering();
        driverExt->setRenderTarget(texture, true, true, video::SColor(255, red, 0, 0));
        driverExt->setRenderTarget(nullptr, false, false, video::SColor(0));
        keEndRendering();
    }

    int shownRed()
    {
        // Draws one frame and returns the red of its middle pixel, or -1 when nothing was read, a
        // value no expectation accepts. A call also moves the history on by one frame.
        std::vector<video::SColor> pixels;
        core::dimension2du size;
        keRenderFrame([&] { driverExt->readPixels(pixels, size); });
        return pixels.empty() ? -1 : int(pixels[pixels.size() / 2 + kSize / 2].getRed());
    }

    KeTestEngine engine;
    IKeVideoDriverExt* driverExt = nullptr;
};

TEST_F(CmdsAntialiasDisplay, HistoryBlendMixesEachFrameWithTheLastOneShown)
{
    // The textures have to exist before the build, since a list naming an unknown texture is
    // refused.
    for (const char* name : {"Src[0]", "Src[1]", "Work", "Hist"})
        fill(name, 0);
    // Holds a reference to the live settings, so the change near the end acts on the renderer
    // already built.
    SKeAntialiasSettings& aa = keAppRenderSettings()->antialias;
    aa = {};
    aa.temporalMode = 1;
    aa.historyBlend = 2;
    auto* manager = static_cast<CKeRendererManager*>(keRendererManager());
    KeIrrPtr<IKeRenderer> renderer = manager->createRendererCommands(
        keRendererContext(),
        {command("AA", "Antialias", {{"Source", "Src[]"}, {"Work", "Work"}, {"History", "Hist"}},
                 {{"Color0", "Display"}})},
        {}, {});
    ASSERT_TRUE(renderer);
    keSelectRenderer(renderer.get());
    // The first frame after a cut starts the history afresh.
    keRendererManager()->getLastFrameInfo()->forceCut();
    fill("Src[0]", 200);
    // Without the cut the black history would be mixed in and give 100 instead of 200.
    EXPECT_NEAR(shownRed(), 200, 2);
    fill("Src[0]", 100);
    // The history holds the last shown value, so the result is (100 + 200) / 2 = 150. The next
    // frame keeps the same source and gives (100 + 150) / 2 = 125.
    EXPECT_NEAR(shownRed(), 150, 3);
    EXPECT_NEAR(shownRed(), 125, 3);
    // Without the blend the source passes as it is.
    aa.temporalMode = 0;
    // With the blend still on, this frame would give about 112, outside the tolerance.
    EXPECT_NEAR(shownRed(), 100, 2);
}

} // namespace
