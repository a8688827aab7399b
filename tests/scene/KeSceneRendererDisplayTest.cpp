// Scenes with a "KestRenderCommands" section on OpenGL with the light
// pre-pass: the scene's command renderer draws while the scene is shown,
// with the effects its commands name; a list the renderer refuses leaves the
// scene to the engine's renderer. The lists fill the frame with one colour,
// so the centre pixel tells which renderer drew.
#include "render/CKeManager.h"
#include "render/CKeSceneManager.h"
#include "render/KeRendering.h"
#include "render/gl/IKeVideoDriverExt.h"
#include "scene/KeEffects.h"
#include "scene/KeSceneRegistry.h"
#include "scene/KeSceneRenderer.h"
#include "tests/KeLogCapture.h"
#include "tests/overlay/KeOverlayTestSupport.h"
#include "tests/support/KeCameraEffectFiles.h"
#include "tests/support/KeTestEngine.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

using namespace irr;

namespace
{
constexpr u32 kView = 128;

// Fills the target with orange whatever it reads.
constexpr const char* kOrangeEffect = R"(// [KEST_BEGIN]
// title Orange
// [KEST_END]
)";
constexpr const char* kOrangePixelShader = R"(
float4 ps_main(float2 uv : TEXCOORD0) : COLOR
{
    return float4(1.0, 0.5, 0.0, 1.0);
}
)";

// The blue zenith is what the engine's renderer shows at the centre, so blue and orange tell the
// two apart. commands must be complete blocks, as they are followed by the braces that close the
// three open sections.
std::string sceneWith(const std::string& commands)
{
    return "{ Scene\n{ SceneInfo\nframeStart I4 0\nframeEnd I4 10\nframesPerSecond FP 30\n}\n"
           "{ BackdropInfo\nzenith FP 0 0 1\n}\n"
           "{ Cameras\n{ Camera\nposition FP 0 0 -5\nrotation FP 0 0 0\n}\n}\n"
           "{ KestRenderCommands\n{ Commands\n" +
           commands + "}\n}\n}\n";
}

// Orange.fx must match the name SetUp writes into the scratch folder.
const std::string kFillOrange =
    "{ Fill\ncmd STR \"Shader\"\n"
    "{ Outputs\n{ Color0\nvalue STR \"Display\"\n}\n}\n"
    "{ Parameters\n{ P\nname STR \"Shader\"\n"
    "{ Effect\nfilename STR \"Orange.fx\"\ncflags STR \"\"\n}\n}\n}\n}\n";

class SceneRendererDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.start(video::EDT_OPENGL, kView, kView));
        KeEngineDevice& running = *engine.running();
        SKeRendererChoice choice;
        choice.lightPrePass = true;
        choice.lightPrePass = true;
        ASSERT_TRUE(keInitRenderers(running.device.get(), running.manager.get(),
                                    running.sceneExt.get(), choice));
        ASSERT_TRUE(keAdvancedRendering()) << "the command renderer needs the advanced context";
        // The effect file is joined from its header, the shared quad vertex shader and the orange
        // pixel shader, and must exist before a loaded scene names it.
        std::ofstream(scratch.file("Orange.fx"))
            << kOrangeEffect << kKeTestQuadVertexShader << kOrangePixelShader;
    }
    // Scenes go while the engine still exists, as the fixture's members are destroyed only after
    // TearDown.
    void TearDown() override { keDeleteAllScenes(); }

    // Loads from the scratch folder so that Orange.fx is found by its relative name, and restores
    // the working directory whether the load succeeded or not, as the result is kept and returned
    // last. The tests look for renderer 4 and effect 40 because of the IDs set here.
    int load(const std::string& commands)
    {
        std::ofstream(scratch.file("cmds.lws.ini")) << sceneWith(commands);
        io::IFileSystem* files = engine.device()->getFileSystem();
        const io::path previous = files->getWorkingDirectory();
        files->changeWorkingDirectoryTo(scratch.folder().c_str());
        SKeSceneLoadIds ids;
        ids.rendererId = 4;
        ids.effectBase = 40;
        const int loaded = keLoadScene(1, "cmds.lws.ini", "cmds", ids);
        files->changeWorkingDirectoryTo(previous);
        return loaded;
    }

    video::SColor centre()
    {
        std::vector<video::SColor> pixels;
        core::dimension2du size;
        IKeVideoDriverExt* ext = engine.running()->manager->getVideoDriverExt();
        keRenderFrame([&] { ext->readPixels(pixels, size); });
        // Half the pixels, 128 * 64 = 8192, is the start of row 64, and 64 more reaches the middle
        // column. An empty read gives transparent black, which matches neither expected colour.
        return pixels.empty() ? video::SColor(0) : pixels[pixels.size() / 2 + kView / 2];
    }

    KeTestEngine engine;
    KeScratchFolder scratch;
    KeLogCapture log;
};

TEST_F(SceneRendererDisplayTest, ShownSceneDrawsThroughItsCommandsWithTheEffectsTheyName)
{
    // Adds a target and a clear of it ahead of the fill, so the list covers a resource of its own,
    // a command without an effect and a command with one.
    const std::string scratchTarget =
        "{ Target\ncmd STR \"Create Texture\"\n{ Parameters\n"
        "{ P\nname STR \"Name\"\nvalue STR \"Scratch\"\n}\n"
        "{ P\nname STR \"ColorFormat\"\nvalue I4 0\n}\n{ P\nname STR \"Size\"\nvalue I4 2\n}\n"
        "{ P\nname STR \"SizeWidth\"\nvalue I4 0\n}\n{ P\nname STR \"SizeHeight\"\nvalue I4 0\n}\n"
        "{ P\nname STR \"OwnZBuffer\"\nvalue I4 0\n}\n{ P\nname STR \"Samples\"\nvalue I4 0\n}\n"
        "{ P\nname STR \"DoNotReset\"\nvalue I4 0\n}\n}\n}\n"
        "{ Wipe\ncmd STR \"Clear\"\n{ Outputs\n{ Color0\nvalue STR \"Scratch\"\n}\n}\n}\n";
    ASSERT_EQ(load(scratchTarget + kFillOrange), 0) << log.text();
    EXPECT_TRUE(keRendererExist(4)) << log.text();
    EXPECT_NE(engine.device()->getVideoDriver()->findTexture("Scratch"), nullptr)
        << "the list's own target, made before the renderer";
    EXPECT_TRUE(keCameraEffectExist(40)) << "the command's effect at the scene's effect base";
    keShowScene(1);
    // The shader's green of 0.5 is 127.5 out of 255 and is read back as 128.
    EXPECT_EQ(centre(), video::SColor(255, 255, 128, 0));
    keHideScene(1);
    EXPECT_EQ(centre(), video::SColor(255, 0, 0, 255)) << "the engine's renderer: the backdrop";
    // Deleting the scene must also release the renderer and the effect made for it.
    keDeleteScene(1);
    EXPECT_FALSE(keRendererExist(4));
    EXPECT_FALSE(keCameraEffectExist(40));
}

TEST_F(SceneRendererDisplayTest, UnknownCommandLeavesTheSceneToTheEngineRenderer)
{
    // The unknown command refuses the whole list, even the valid fill before it, yet the load
    // itself returns 0.
    ASSERT_EQ(load(kFillOrange + "{ Odd\ncmd STR \"Sparkle\"\n}\n"), 0) << log.text();
    EXPECT_TRUE(log.contains("CKeRendererCmds command 'Sparkle' is not supported")) << log.text();
    EXPECT_TRUE(log.contains(
        "Load renderer from scene failed : Failed to create renderer, bad command list"))
        << log.text();
    EXPECT_FALSE(keRendererExist(4));
    keShowScene(1);
    // Blue means that the orange fill did not run, although the scene is shown.
    EXPECT_EQ(centre(), video::SColor(255, 0, 0, 255));
}

TEST_F(SceneRendererDisplayTest, HelloCommandsExampleDrawsThroughItsList)
{
    // The example's list ends on the antialias pass, which shows its source
    // as it is without SMAA: the frame is lit and tinted, not the backdrop.
    io::IFileSystem* files = engine.device()->getFileSystem();
    const io::path previous = files->getWorkingDirectory();
    files->changeWorkingDirectoryTo(KEST_SOURCE_DIR "/examples/hello");
    SKeSceneLoadIds ids;
    ids.objectBase = 1;
    ids.rendererId = 4;
    ids.effectBase = 40;
    const int loaded = keLoadScene(1, "commands.lws.ini", "hello", ids);
    files->changeWorkingDirectoryTo(previous);
    ASSERT_EQ(loaded, 0) << log.text();
    ASSERT_TRUE(keRendererExist(4)) << log.text();
    EXPECT_TRUE(keCameraEffectExist(40)) << "Vignette.hlsl";
    keShowScene(1);
    keAnimateScene(1, 1500);
    std::vector<video::SColor> pixels;
    core::dimension2du size;
    IKeVideoDriverExt* ext = engine.running()->manager->getVideoDriverExt();
    keRenderFrame();
    keRenderFrame([&] { ext->readPixels(pixels, size); });
    // The size check comes first, as the indexes below assume a full 128 by 128 frame.
    ASSERT_EQ(pixels.size(), size_t(kView) * kView);
    // The vignette darkens the corners against the middle of the edge; the
    // crate, lit by the warm key light, is the only warm thing in a blue
    // backdrop.
    const video::SColor corner = pixels[0];
    // Index 64 is the middle of the first row.
    const video::SColor edge = pixels[kView / 2];
    // Integer form of corner < 0.8 * edge: with an edge of 200 the corner must stay below 160.
    EXPECT_LT(corner.getBlue() * 10, edge.getBlue() * 8) << "corner " << corner.getBlue();
    bool warm = false;
    // A pixel counts as warm when red exceeds blue by more than 20. Adding to blue instead of
    // subtracting from red keeps the unsigned values from wrapping.
    for (const video::SColor& p : pixels)
        warm = warm || p.getRed() > p.getBlue() + 20;
    EXPECT_TRUE(warm) << "the lit crate";
    EXPECT_FALSE(log.contains("failed")) << log.text();
}

} // namespace
