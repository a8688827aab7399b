// Macros and base materials of a pass.
#include "effects/KeFxMacros.h"

#include "tests/KeLogCapture.h"

#include <gtest/gtest.h>
#include <irrlicht/EMaterialTypes.h>
#include <irrlicht/SMaterial.h>
#include <irrlicht/irrMath.h>

namespace
{

using Def = CKeEffectDef;

// Irrlicht keeps the packed blend function's bits in a float.
int packed(irr::f32 blendFunction)
{
    // IR reinterprets the bits. A plain cast of the float would convert its numeric value and lose
    // the packed fields.
    return static_cast<int>(irr::core::IR(blendFunction));
}

Def::SPass passWithAnnotation(const char* baseMaterial)
{
    Def::SPass pass;
    keSetFxAnnotation(pass.annotations, "baseMaterial", baseMaterial);
    return pass;
}

// Covers the annotation path, which applies when the pass does not enable blending through its
// states.
TEST(KeFxMacros, BaseMaterialAnnotations)
{
    struct SCase
    {
        const char* value;
        int materialType;
        int blend;
    };
    using namespace irr::video;
    // Names match in any case. The last two have no Irrlicht material type of their own, so they
    // become EMT_ONETEXTURE_BLEND with a packed blend function; the others leave blend at 0.
    const SCase cases[] = {
        {"solid", EMT_SOLID, 0},
        {"TRANSPARENT", EMT_TRANSPARENT_ALPHA_CHANNEL, 0},
        {"transparent_add_color", EMT_TRANSPARENT_ADD_COLOR, 0},
        {"Transparent_Vertex_Alpha", EMT_TRANSPARENT_VERTEX_ALPHA, 0},
        {"transparent_alpha_channel", EMT_TRANSPARENT_ALPHA_CHANNEL, 0},
        {"transparent_alpha_channel_ref", EMT_TRANSPARENT_ALPHA_CHANNEL_REF, 0},
        {"transparent_one_one", EMT_ONETEXTURE_BLEND,
         packed(pack_textureBlendFunc(EBF_ONE, EBF_ONE, EMFN_MODULATE_1X, EAS_NONE))},
        {"transparent_sub_color", EMT_ONETEXTURE_BLEND,
         packed(
             pack_textureBlendFunc(EBF_ZERO, EBF_ONE_MINUS_SRC_COLOR, EMFN_MODULATE_1X, EAS_NONE))},
    };
    for (const SCase& c : cases)
    {
        // No case expects -2, so an output that was left unset shows up as a mismatch.
        int material = -2;
        int blend = -2;
        std::string error;
        ASSERT_TRUE(keGetPassBaseMaterial(passWithAnnotation(c.value), material, blend, error))
            << c.value;
        EXPECT_EQ(material, c.materialType) << c.value;
        EXPECT_EQ(blend, c.blend) << c.value;
    }

    // Both start with values that the call must replace. A pass without an annotation is no error:
    // it gives material -1 and blend 0, whereas an unknown name fails and is quoted in the
    // message.
    int material = 0;
    int blend = 7;
    std::string error;
    EXPECT_TRUE(keGetPassBaseMaterial(Def::SPass{}, material, blend, error));
    EXPECT_EQ(material, -1);
    EXPECT_EQ(blend, 0);
    EXPECT_FALSE(keGetPassBaseMaterial(passWithAnnotation("glass"), material, blend, error));
    EXPECT_EQ(error, "Invalid base material annotation glass");
}

TEST(KeFxMacros, BlendStatesWinOverTheAnnotation)
{
    using namespace irr::video;
    // The annotation is invalid on purpose. The call can succeed only if enabled blending keeps it
    // from being evaluated.
    Def::SPass pass = passWithAnnotation("glass");
    keSetFxState(pass.states, "blend_enable", "TRUE");
    keSetFxState(pass.states, "blend_equation", "FUNC_ADD");
    keSetFxState(pass.states, "blend_func src", "src_alpha");
    keSetFxState(pass.states, "blend_func dest", "ONE_MINUS_SRC_ALPHA");
    int material = 0;
    int blend = 0;
    std::string error;
    ASSERT_TRUE(keGetPassBaseMaterial(pass, material, blend, error));
    EXPECT_EQ(material, EMT_ONETEXTURE_BLEND);
    // Irrlicht packs four bits per field: 2 for alpha from the texture, 1 for modulate 1x, 6 for
    // source alpha and 7 for one minus source alpha.
    EXPECT_EQ(blend, 0x2167);
    EXPECT_EQ(blend, packed(pack_textureBlendFunc(EBF_SRC_ALPHA, EBF_ONE_MINUS_SRC_ALPHA,
                                                  EMFN_MODULATE_1X, EAS_TEXTURE)));

    // Missing factors are ONE and ZERO; unknown names ONE.
    Def::SPass bare;
    keSetFxState(bare.states, "blend_enable", "true");
    ASSERT_TRUE(keGetPassBaseMaterial(bare, material, blend, error));
    // With no factors given, the last two digits are source ONE (1) and destination ZERO (0).
    EXPECT_EQ(blend, 0x2110);
    keSetFxState(bare.states, "blend_func dest", "NOT_A_FACTOR");
    ASSERT_TRUE(keGetPassBaseMaterial(bare, material, blend, error));
    // The unknown destination name reads as ONE, not as the ZERO used when the state is missing,
    // so the last digit turns from 0 to 1.
    EXPECT_EQ(blend, 0x2111);

    // Blending off: the annotation decides.
    keSetFxState(pass.states, "blend_enable", "false");
    // The pass still carries the glass annotation, so turning blending off brings its error back.
    EXPECT_FALSE(keGetPassBaseMaterial(pass, material, blend, error));
}

TEST(KeFxMacros, BlendFactorNames)
{
    using namespace irr::video;
    // The effect names say DEST where Irrlicht says DST. One lower-case entry checks that case is
    // ignored, and the empty name falls back to ONE.
    const std::pair<const char*, E_BLEND_FACTOR> factors[] = {
        {"ZERO", EBF_ZERO},
        {"ONE", EBF_ONE},
        {"DEST_COLOR", EBF_DST_COLOR},
        {"ONE_MINUS_DEST_COLOR", EBF_ONE_MINUS_DST_COLOR},
        {"SRC_COLOR", EBF_SRC_COLOR},
        {"one_minus_src_color", EBF_ONE_MINUS_SRC_COLOR},
        {"SRC_ALPHA", EBF_SRC_ALPHA},
        {"ONE_MINUS_SRC_ALPHA", EBF_ONE_MINUS_SRC_ALPHA},
        {"DEST_ALPHA", EBF_DST_ALPHA},
        {"ONE_MINUS_DEST_ALPHA", EBF_ONE_MINUS_DST_ALPHA},
        {"SRC_ALPHA_SATURATE", EBF_SRC_ALPHA_SATURATE},
        {"", EBF_ONE},
    };
    for (const auto& [name, factor] : factors)
        EXPECT_EQ(keFxBlendFactor(name), static_cast<int>(factor)) << name;
}

// Each define is a line of source text that is split into a name and a value.
TEST(KeFxMacros, StageDefines)
{
    Def::SShader shader;
    // Text before #define is skipped, even a comment sign. Blanks around the name are dropped but
    // those inside the value stay, so USE_B gets "2 3".
    shader.defines = {"#define USE_A", "  #define\tUSE_B  \t 2 3", "// x #define USE_C 1"};
    SShaderMacroList macros;
    std::string error;
    ASSERT_TRUE(keGetStageMacros(shader, macros, error));
    EXPECT_EQ(macros, (SShaderMacroList{{"USE_A", ""}, {"USE_B", "2 3"}, {"USE_C", "1"}}));

    // The two failures have separate messages: the line has no #define at all, or nothing but
    // blanks follows it.
    const std::pair<const char*, const char*> bad[] = {
        {"USE_A 1", "Invalid source inline : no #define"},
        {"#define  \t", "Invalid source inline : malformed after #define"},
    };
    for (const auto& [text, message] : bad)
    {
        Def::SShader broken;
        broken.defines = {text};
        EXPECT_FALSE(keGetStageMacros(broken, macros, error)) << text;
        EXPECT_EQ(error, message);
    }
}

// The macros of a pass are the requested ones followed by those of its stages, each name once.
TEST(KeFxMacros, PassMacrosKeepTheRequestsValue)
{
    Def::SPass pass;
    pass.shaders.resize(2);
    pass.shaders[0].defines = {"#define USE_FOO 2", "#define USE_TECH_NDFLT"};
    pass.shaders[1].defines = {"#define USE_TECH_NDFLT", "#define USE_BAR"};
    const SKeShaderDefine request[] = {
        {"USE_FOO", "1"}, {"USE_LIGHT", nullptr}, {nullptr, nullptr}};
    KeLogCapture log;
    std::string error;
    const std::optional<SShaderMacroList> macros = keGetPassMacros(request, pass, error);
    ASSERT_TRUE(macros);
    // USE_FOO keeps the request's 1 although the first stage says 2, and that conflict is logged.
    // Null definitions become empty strings, and USE_TECH_NDFLT appears once although both stages
    // define it.
    EXPECT_EQ(*macros,
              (SShaderMacroList{
                  {"USE_FOO", "1"}, {"USE_LIGHT", ""}, {"USE_TECH_NDFLT", ""}, {"USE_BAR", ""}}));
    EXPECT_EQ(log.count("Warning: when merging macros, duplicate USE_FOO with different "
                        "definitions '1' and '2' "),
              1);
    // The identical define of the second stage is no conflict.
    EXPECT_EQ(log.count("duplicate"), 1);

    const std::vector<SKeShaderDefine> table = keMacroTable(*macros);
    // Four macros and the null entry that ends the table.
    ASSERT_EQ(table.size(), 5u);
    EXPECT_STREQ(table[0].name, "USE_FOO");
    EXPECT_STREQ(table[0].definition, "1");
    EXPECT_STREQ(table[2].name, "USE_TECH_NDFLT");
    // Empty definitions turn back into null, the form in which a request gives a macro without a
    // value.
    EXPECT_EQ(table[2].definition, nullptr);
    EXPECT_EQ(table[4].name, nullptr);
    EXPECT_EQ(table[4].definition, nullptr);

    // One malformed define in a later stage fails the whole merge, although the request and the
    // first stage are still valid.
    pass.shaders[1].defines.emplace_back("USE_BAD");
    EXPECT_FALSE(keGetPassMacros(request, pass, error));
    EXPECT_EQ(error, "Invalid source inline : no #define");
}

} // namespace
