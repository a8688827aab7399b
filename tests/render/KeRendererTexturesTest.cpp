/*
 * Checks how keRendererTextureSpec turns one "Create Texture" command into a texture description,
 * with no device or driver involved. The command, the screen size and an optional back target
 * format go in; a bool and a filled spec come out. Each test starts from a complete command and
 * overrides or erases single parameters, so a changed result can be traced to that parameter.
 */
#include "render/KeRendererTextures.h"

#include <gtest/gtest.h>

using namespace irr;

namespace
{
SKeCommandParameter intParameter(const char* name, int value)
{
    SKeCommandParameter p;
    p.name = name;
    p.kind = KE_CMD_PARAM_INT;
    p.intValue = value;
    return p;
}

// A complete "Create Texture" with MipMap, then the overrides.
SKeRenderCommand createTexture(std::initializer_list<SKeCommandParameter> overrides = {})
{
    SKeRenderCommand c;
    c.name = "Make";
    c.type = "Create Texture";
    SKeCommandParameter name;
    name.name = "Name";
    name.kind = KE_CMD_PARAM_STRING;
    name.text = "Acc[0]";
    // Size 1 follows the screen, so the zero width and height are not used. A test that sets Size
    // 0 has to supply both.
    c.parameters = {name,
                    intParameter("ColorFormat", 4),
                    intParameter("Size", 1),
                    intParameter("SizeWidth", 0),
                    intParameter("SizeHeight", 0),
                    intParameter("OwnZBuffer", 0),
                    intParameter("MipMap", 0),
                    intParameter("Samples", 0),
                    intParameter("DoNotReset", 0)};
    // Overrides apply in order, so the last one for a name wins, and a name that is not in the
    // list changes nothing.
    for (const SKeCommandParameter& o : overrides)
        for (SKeCommandParameter& p : c.parameters)
            if (p.name == o.name)
                p = o;
    return c;
}

const core::dimension2du kScreen(1920, 1080);

TEST(RendererTexturesTest, FormatsFromTheirCodes)
{
    // The last two codes, 11 and -1, lie outside the known range and fall back to A8R8G8B8.
    const std::pair<int, video::ECOLOR_FORMAT> formats[] = {
        {1, video::ECF_A1R5G5B5},       {2, video::ECF_R5G6B5},   {3, video::ECF_R8G8B8},
        {4, video::ECF_A8R8G8B8},       {5, video::ECF_R16F},     {6, video::ECF_G16R16F},
        {7, video::ECF_A16B16G16R16F},  {8, video::ECF_R32F},     {9, video::ECF_G32R32F},
        {10, video::ECF_A32B32G32R32F}, {11, video::ECF_A8R8G8B8}, {-1, video::ECF_A8R8G8B8},
    };
    for (const auto& [code, format] : formats)
    {
        SKeRendererTextureSpec spec;
        // R16F is passed as the back target's format so that the fallback can be told apart: if
        // unknown codes followed the back target, 11 and -1 would give R16F.
        ASSERT_TRUE(keRendererTextureSpec(createTexture({intParameter("ColorFormat", code)}),
                                          kScreen, video::ECF_R16F, spec));
        EXPECT_EQ(spec.format, format) << code;
    }
    // 0: the back target's format, A8R8G8B8 without one.
    SKeRendererTextureSpec spec;
    ASSERT_TRUE(keRendererTextureSpec(createTexture({intParameter("ColorFormat", 0)}), kScreen,
                                      video::ECF_A16B16G16R16F, spec));
    EXPECT_EQ(spec.format, video::ECF_A16B16G16R16F);
    ASSERT_TRUE(keRendererTextureSpec(createTexture({intParameter("ColorFormat", 0)}), kScreen,
                                      std::nullopt, spec));
    EXPECT_EQ(spec.format, video::ECF_A8R8G8B8);
}

TEST(RendererTexturesTest, SizesAreExplicitOrShiftsOfTheScreen)
{
    // Codes 2 to 6 shift both sides right by the code less one, dropping the remainder. Code 5
    // shifts by 4: 1920 gives 120 and 1080 gives 67, not 67.5. Codes 7 and -2 are unknown and give
    // the full screen.
    const std::pair<int, core::dimension2du> sizes[] = {
        {1, {1920, 1080}}, {2, {960, 540}}, {3, {480, 270}}, {4, {240, 135}},
        {5, {120, 67}},    {6, {60, 33}},   {7, {1920, 1080}}, {-2, {1920, 1080}},
    };
    for (const auto& [code, size] : sizes)
    {
        SKeRendererTextureSpec spec;
        ASSERT_TRUE(keRendererTextureSpec(createTexture({intParameter("Size", code)}), kScreen,
                                          std::nullopt, spec));
        EXPECT_EQ(spec.size, size) << code;
    }
    SKeRendererTextureSpec spec;
    ASSERT_TRUE(keRendererTextureSpec(createTexture({intParameter("Size", 0),
                                                     intParameter("SizeWidth", 300),
                                                     intParameter("SizeHeight", 200)}),
                                      kScreen, std::nullopt, spec));
    EXPECT_EQ(spec.size, core::dimension2du(300, 200));
    // A tiny screen shifted keeps one texel.
    ASSERT_TRUE(keRendererTextureSpec(createTexture({intParameter("Size", 6)}), {16, 40},
                                      std::nullopt, spec));
    // Code 6 shifts by 5: 40 becomes 1, but 16 becomes 0 and has to be raised to 1.
    EXPECT_EQ(spec.size, core::dimension2du(1, 1));
}

TEST(RendererTexturesTest, FlagsAndRequiredParameters)
{
    SKeRendererTextureSpec spec;
    ASSERT_TRUE(keRendererTextureSpec(
        createTexture({intParameter("OwnZBuffer", 5), intParameter("MipMap", 1),
                       intParameter("Samples", 4), intParameter("DoNotReset", 1)}),
        kScreen, std::nullopt, spec));
    EXPECT_EQ(spec.name, "Acc[0]");
    // OwnZBuffer was 5, so a value other than 1 counts as set here, unlike MipMap below.
    EXPECT_TRUE(spec.ownZBuffer);
    EXPECT_TRUE(spec.mipMap);
    EXPECT_EQ(spec.samples, 4);
    EXPECT_TRUE(spec.doNotReset);
    // Only 1 means mip maps; a float stands for an integer.
    SKeCommandParameter floatSize;
    floatSize.name = "Size";
    floatSize.kind = KE_CMD_PARAM_FLOAT;
    // A float parameter keeps its number in value[0]. 2.0 is read as size code 2, half the screen.
    floatSize.value[0] = 2.0f;
    // spec still holds mipMap as true from the call above, so a false result also shows that old
    // values are overwritten.
    ASSERT_TRUE(keRendererTextureSpec(createTexture({intParameter("MipMap", 2), floatSize}),
                                      kScreen, std::nullopt, spec));
    EXPECT_FALSE(spec.mipMap);
    EXPECT_EQ(spec.size, core::dimension2du(960, 540));

    // MipMap is left out because it is the one optional parameter, as checked after the loop.
    for (const char* required : {"Name", "ColorFormat", "Size", "SizeWidth", "SizeHeight",
                                 "OwnZBuffer", "Samples", "DoNotReset"})
    {
        // A new complete command each time, so exactly one parameter is missing.
        SKeRenderCommand c = createTexture();
        std::erase_if(c.parameters, [&](const SKeCommandParameter& p) { return p.name == required; });
        EXPECT_FALSE(keRendererTextureSpec(c, kScreen, std::nullopt, spec)) << required;
    }
    SKeRenderCommand noMipMap = createTexture();
    std::erase_if(noMipMap.parameters, [](const SKeCommandParameter& p) { return p.name == "MipMap"; });
    EXPECT_TRUE(keRendererTextureSpec(noMipMap, kScreen, std::nullopt, spec));
    // Name is present but is an integer, which is refused just like a missing name.
    EXPECT_FALSE(keRendererTextureSpec(createTexture({intParameter("Name", 3)}), kScreen,
                                       std::nullopt, spec));
}
} // namespace
