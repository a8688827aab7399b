/*
 * Runs lists of "Create Texture" commands through keCreateRendererTextures on a real OpenGL driver
 * and looks up the resulting render targets by name. Helpers build a complete command and swap
 * single parameters, so each case spells out only what differs. Each test starts its own engine
 * with a 64 x 64 screen. Within a test the order of calls matters: a name that already exists is
 * compared with the new declaration instead of being made again.
 */
#include "render/KeRendererTextures.h"

#include "render/KeRendering.h"
#include "tests/KeLogCapture.h"
#include "tests/support/KeTestEngine.h"

#include <gtest/gtest.h>

using namespace irr;

namespace
{
SKeCommandParameter parameter(const char* name, int value)
{
    SKeCommandParameter p;
    p.name = name;
    p.kind = KE_CMD_PARAM_INT;
    p.intValue = value;
    return p;
}

// "Create Texture" of a 32 x 16 A8R8G8B8 target, then the overrides.
SKeRenderCommand createTexture(const char* target,
                               std::initializer_list<SKeCommandParameter> overrides = {})
{
    SKeRenderCommand c;
    c.name = std::string("Make ") + target;
    c.type = "Create Texture";
    SKeCommandParameter name;
    name.name = "Name";
    name.kind = KE_CMD_PARAM_STRING;
    name.text = target;
    // Name has to stay first, since a test drops it by erasing the first parameter. Size 0 means
    // that SizeWidth and SizeHeight give the size.
    c.parameters = {name,
                    parameter("ColorFormat", 4),
                    parameter("Size", 0),
                    parameter("SizeWidth", 32),
                    parameter("SizeHeight", 16),
                    parameter("OwnZBuffer", 0),
                    parameter("MipMap", 0),
                    parameter("Samples", 0),
                    parameter("DoNotReset", 0)};
    // An override replaces the whole parameter of the same name, kind included. A name that is not
    // in the list is ignored, not added.
    for (const SKeCommandParameter& o : overrides)
        for (SKeCommandParameter& p : c.parameters)
            if (p.name == o.name)
                p = o;
    return c;
}

SKeRenderCommandList list(std::initializer_list<SKeRenderCommand> commands)
{
    SKeRenderCommandList out;
    out.commands = commands;
    return out;
}

class RendererTexturesDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.start(video::EDT_OPENGL, 64, 64));
        driver = engine.device()->getVideoDriver();
    }

    // findTexture gives null for an unknown name and, unlike getTexture, does not try to load a
    // file.
    video::ITexture* find(const char* name) { return driver->findTexture(name); }

    KeTestEngine engine;
    video::IVideoDriver* driver = nullptr;
    // Constructed before SetUp runs, so it may also hold lines from the engine's start. Tests that
    // look at a single call clear the lines first.
    KeLogCapture log;
};

TEST_F(RendererTexturesDisplayTest, TargetsAreMadeOnceAndReusedWhenDeclaredAlike)
{
    ASSERT_TRUE(keCreateRendererTextures(
        list({createTexture("Acc[0]"), createTexture("Acc[1]", {parameter("ColorFormat", 7)}),
              createTexture("Half", {parameter("Size", 2)})})));
    video::ITexture* acc = find("Acc[0]");
    ASSERT_TRUE(acc);
    EXPECT_TRUE(acc->isRenderTarget());
    EXPECT_EQ(acc->getOriginalSize(), core::dimension2du(32, 16));
    EXPECT_EQ(acc->getColorFormat(), video::ECF_A8R8G8B8);
    ASSERT_TRUE(find("Acc[1]"));
    EXPECT_EQ(find("Acc[1]")->getColorFormat(), video::ECF_A16B16G16R16F);
    ASSERT_TRUE(find("Half"));
    // Size 2 halves the 64 x 64 screen and ignores the 32 x 16 in the command. Were the explicit
    // size used, the height would be 16.
    EXPECT_EQ(find("Half")->getOriginalSize(), core::dimension2du(32, 32));

    // A later list declaring the same targets alike gets the same textures.
    const u32 textures = driver->getTextureCount();
    // Cleared so that the check for an empty log covers only the second creation.
    log.lines.clear();
    ASSERT_TRUE(keCreateRendererTextures(list({createTexture("Acc[0]"), createTexture("Half", {parameter("Size", 2)})})));
    // The same pointer shows that the target was not replaced, and the unchanged count that no
    // second texture was added beside it.
    EXPECT_EQ(find("Acc[0]"), acc);
    EXPECT_EQ(driver->getTextureCount(), textures);
    EXPECT_TRUE(log.lines.empty()) << log.text();
}

TEST_F(RendererTexturesDisplayTest, ADifferentDeclarationIsRefusedWithTheFirstDifference)
{
    ASSERT_TRUE(keCreateRendererTextures(list({createTexture("Acc[0]")})));
    // An ordinary texture that takes the name before the list asks for it as a target.
    driver->addTexture({8, 8}, "Plain");
    // Most entries differ in two ways, and the message must name the one checked first. Together
    // they fix the order: colour format, dimension, own z-buffer, samples, mip maps. For example,
    // Samples 4 with MipMap 1 is reported as a difference in samples.
    const std::pair<SKeRenderCommand, const char*> refused[] = {
        {createTexture("Plain"), "Create texture 'Make Plain' failed: texture 'Plain' already "
                                 "exist but is not a render target. Use another name"},
        {createTexture("Acc[0]", {parameter("ColorFormat", 8), parameter("SizeWidth", 8)}),
         "Create texture 'Make Acc[0]' failed: texture 'Acc[0]' already exist with different "
         "color format. Restart engine may be necessary"},
        {createTexture("Acc[0]", {parameter("SizeWidth", 8), parameter("MipMap", 1)}),
         "Create texture 'Make Acc[0]' failed: texture 'Acc[0]' already exist with different "
         "dimension. Restart engine may be necessary"},
        {createTexture("Acc[0]", {parameter("OwnZBuffer", 1), parameter("Samples", 4)}),
         "Create texture 'Make Acc[0]' failed: texture 'Acc[0]' already exist with different "
         "own z-buffer.  Restart engine may be necessary"},
        {createTexture("Acc[0]", {parameter("Samples", 4), parameter("MipMap", 1)}),
         "Create texture 'Make Acc[0]' failed: texture 'Acc[0]' already exist with different "
         "number of samples.  Restart engine may be necessary"},
        {createTexture("Acc[0]", {parameter("MipMap", 1)}),
         "Create texture 'Make Acc[0]' failed: texture 'Acc[0]' already exist with different mip "
         "map configuration. Restart engine may be necessary"},
    };
    for (const auto& [command, message] : refused)
    {
        // Each refusal must log its own message, so the lines of the previous case are dropped.
        log.lines.clear();
        // The first failure stops the list: the target after it is not made.
        EXPECT_FALSE(keCreateRendererTextures(list({command, createTexture("After")})));
        EXPECT_TRUE(log.contains(message)) << message << "\n" << log.text();
        EXPECT_FALSE(find("After"));
    }
    // One sample declared as 0 or 1 is the same target.
    EXPECT_TRUE(keCreateRendererTextures(list({createTexture("Acc[0]", {parameter("Samples", 1)})})));
}

TEST_F(RendererTexturesDisplayTest, MissingParametersAndImpossibleSizesFailWithTheirMessages)
{
    SKeRenderCommand noName = createTexture("X");
    // Removes "Name", which createTexture puts first. The message can still say 'Make X', because
    // that is the command's name and not a parameter.
    noName.parameters.erase(noName.parameters.begin());
    EXPECT_FALSE(keCreateRendererTextures(list({noName})));
    EXPECT_TRUE(log.contains("Create texture 'Make X' failed : missing parameters"));
    // Zero, a negative width and 1073741824 all end in the same message; the height stays at a
    // valid 16.
    for (const int width : {0, -5, 1 << 30})
    {
        log.lines.clear();
        EXPECT_FALSE(keCreateRendererTextures(list({createTexture("Huge", {parameter("SizeWidth", width)})})));
        EXPECT_TRUE(log.contains("Create texture 'Make Huge' : failed to add render target texture 'Huge'"))
            << width << log.text();
    }
    // Several samples: made single-sampled, with a warning.
    log.lines.clear();
    EXPECT_TRUE(keCreateRendererTextures(list({createTexture("Multi", {parameter("Samples", 4)})})));
    EXPECT_TRUE(log.contains("is single-sampled, 4 samples are not available")) << log.text();
    // The target made has one sample, yet declaring 4 again is accepted, while Acc[0] declared
    // with 0 and then 4 is refused. So the comparison goes by the declared number, not by what the
    // driver provided.
    EXPECT_TRUE(keCreateRendererTextures(list({createTexture("Multi", {parameter("Samples", 4)})})));
}

TEST_F(RendererTexturesDisplayTest, FormatZeroFollowsTheBackTargetAndEngineTargetsCanBeDeclared)
{
    // Has to exist before the list runs, because ColorFormat 0 takes its format from this target.
    // Its size and format also match the later declaration: Size 1 is the full 64 x 64 screen and
    // code 7 is A16B16G16R16F.
    driver->addRenderTargetTexture({64, 64}, "BackRTT[0]", video::ECF_A16B16G16R16F);
    ASSERT_TRUE(keCreateRendererTextures(list({createTexture("Same", {parameter("ColorFormat", 0)})})));
    EXPECT_EQ(find("Same")->getColorFormat(), video::ECF_A16B16G16R16F);
    // The engine's own screen target, declared as it was made.
    EXPECT_TRUE(keCreateRendererTextures(list({createTexture(
        "BackRTT[0]", {parameter("ColorFormat", 7), parameter("Size", 1)})})));
    // Only OwnZBuffer differs from the accepted declaration, and that alone is enough for a
    // refusal.
    EXPECT_FALSE(keCreateRendererTextures(list({createTexture(
        "BackRTT[0]", {parameter("ColorFormat", 7), parameter("Size", 1), parameter("OwnZBuffer", 1)})})));
}
} // namespace
