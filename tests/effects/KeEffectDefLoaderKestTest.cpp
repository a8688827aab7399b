// The engine's effect header: what each kind of line makes of a definition,
// the techniques and conditional lines, includes, and every failure text.
#include "KeFxTestSupport.h"
#include "effects/KeFxDump.h"

namespace
{

using Def = CKeEffectDef;

// The helpers rely on the loader's order inside a pass: shader 0 is the vertex shader and shader 1
// the pixel shader. Using at() makes a missing technique, pass or shader throw, which GoogleTest
// reports as a failure of that test.
const Def::SShader& vertexOf(const Def& definition, size_t technique = 0)
{
    return definition.techniques.at(technique).passes.at(0).shaders.at(0);
}

const Def::SShader& pixelOf(const Def& definition, size_t technique = 0)
{
    return definition.techniques.at(technique).passes.at(0).shaders.at(1);
}

// Joins each bind as symbol=paramRef and keeps the order of the list, so a comparison with the
// result also fails when binds are merely reordered.
std::vector<std::string> bindNames(const Def::SShader& shader)
{
    std::vector<std::string> names;
    for (const Def::SBind& bind : shader.binds)
        names.push_back(bind.symbol + "=" + bind.paramRef);
    return names;
}

using KestLoader = KeFxFileTest;

TEST_F(KestLoader, FileWithoutHeaderIsOneDefaultTechnique)
{
    // The file has no [KEST_BEGIN] and defines ps_main alone, yet a vertex entry vs_main is
    // expected below. The entry names are defaults, not the result of a search through the shader
    // source.
    const std::string path = write("plain.hlsl", "float4 ps_main() : COLOR { return 1; }\n");
    const SKeFxLoad load = loadPath(path);
    ASSERT_EQ(load.error, "");
    const Def& def = *load.definition;
    EXPECT_TRUE(def.parameters.empty());
    // ASSERT rather than EXPECT, because the next line indexes the list and must not run when it
    // is empty.
    ASSERT_EQ(def.techniques.size(), 1u);
    EXPECT_EQ(def.techniques[0].name, "");
    EXPECT_EQ(def.filePath, path);
    EXPECT_EQ(vertexOf(def).entry, "vs_main");
    EXPECT_EQ(vertexOf(def).target, EKeFxTarget::Vs30);
    EXPECT_EQ(vertexOf(def).stage, EKeFxStage::Vertex);
    EXPECT_EQ(vertexOf(def).source, path);
    EXPECT_EQ(pixelOf(def).entry, "ps_main");
    EXPECT_EQ(pixelOf(def).target, EKeFxTarget::Ps30);
    EXPECT_EQ(pixelOf(def).stage, EKeFxStage::Fragment);
}

// The extension is what follows the last dot of the file name, compared without regard to case and
// as a whole: .fxh does not pass as .fx. In "a.fx/b" the dot belongs to the directory, "fx" has no
// dot, and "a." has nothing behind it.
TEST_F(KestLoader, ExtensionsOfTheFormat)
{
    CKeEffectDefLoaderKest loader;
    for (const char* path : {"a.hlsl", "dir/b.FX", "c.osl", "d.Hlsl"})
        EXPECT_TRUE(loader.isLoadableFileExtension(path)) << path;
    for (const char* path : {"a.dae", "fx", "a.fx/b", "a.fxh", "a."})
        EXPECT_FALSE(loader.isLoadableFileExtension(path)) << path;
}

TEST_F(KestLoader, OnlyLinesBetweenBeginAndEndCount)
{
    // The markers are found inside a line: the begin marker stands in a block comment and the end
    // marker has words after it. Of the three float lines just the middle one lies between them,
    // so one parameter is left.
    const std::string path = write("effect.fx", "// float before : 1\n"
                                                "/* [KEST_BEGIN] */\n"
                                                "// float inside : 2\n"
                                                "// [KEST_END] and more\n"
                                                "// float after : 3\n");
    const SKeFxLoad load = loadPath(path);
    ASSERT_EQ(load.error, "");
    ASSERT_EQ(load.definition->parameters.size(), 1u);
    EXPECT_EQ(load.definition->parameters[0].name, "inside");
}

TEST_F(KestLoader, AssetLinesAndFunctions)
{
    // Free text runs to the end of its line, so the double blank in the title, the colon in the
    // subject and the semicolon in the comments survive. Keywords and stage names match in either
    // case, as the FUNCTION PIXELMAIN line shows, and a function line for another stage is passed
    // over without an error.
    const SKeFxLoad load = loadHeader("// title Glass  bowl\n"
                                      "// subject A: test\n"
                                      "// comments x ; y\n"
                                      "// function vertexMain : vsGlass\n"
                                      "// FUNCTION PIXELMAIN : psGlass\n"
                                      "// function geometryMain : ignored\n");
    ASSERT_EQ(load.error, "");
    const Def& def = *load.definition;
    EXPECT_EQ(def.title, "Glass  bowl");
    EXPECT_EQ(def.subject, "A: test");
    EXPECT_EQ(def.comments, "x ; y");
    EXPECT_EQ(vertexOf(def).entry, "vsGlass");
    EXPECT_EQ(pixelOf(def).entry, "psGlass");
}

TEST_F(KestLoader, LinesThatAreNoHeaderLinesAreIgnored)
{
    // Not starting with "//", a character below '0' after the slashes, an
    // unknown type: none of them is an error.
    const SKeFxLoad load = loadHeader("float a : 1\n"
                                      "//  *float b : 2\n"
                                      "// vector c : 3\n"
                                      "//\n"
                                      "// float d : 4");
    ASSERT_EQ(load.error, "");
    // Four unusable lines come first and d is still found, so skipping a line does not end the
    // header.
    ASSERT_EQ(load.definition->parameters.size(), 1u);
    EXPECT_EQ(load.definition->parameters[0].name, "d");
}

// The header is read once for the unnamed default technique and again for each technique listed in
// the config line, each time with that technique's macros. Reading shadow defines USE_TECH_NDFLT
// and USE_TECH_SHADOW, and these satisfy the TECH_NDFLT and TECH_SHADOW prefixes.
TEST_F(KestLoader, TechniquesAnnotationAddsTechniquesWithTheirMacros)
{
    const SKeFxLoad load = loadHeader("// config techniques : depth   shadow\n"
                                      "// float always : 1\n"
                                      "//KEST_PP:D:TECH_SHADOW:// float onlyShadow : 2\n"
                                      "//KEST_PP:D:TECH_NDFLT:// float notDefault : 3 : pixel\n"
                                      "// texture : tex.png\n");
    ASSERT_EQ(load.error, "");
    const Def& def = *load.definition;
    ASSERT_EQ(def.techniques.size(), 3u);
    EXPECT_EQ(def.techniques[0].name, "");
    EXPECT_EQ(def.techniques[1].name, "depth");
    EXPECT_EQ(def.techniques[2].name, "shadow");
    // The run of blanks between the two names is reduced to one in the stored annotation.
    EXPECT_EQ(*keFindFxAnnotation(def.techniques[0].annotations, "techniques"), "depth shadow");

    EXPECT_TRUE(vertexOf(def, 0).defines.empty());
    const std::vector<std::string> shadowDefines{"#define USE_TECH_NDFLT",
                                                 "#define USE_TECH_SHADOW"};
    // The order of the defines is part of the expectation: the shared non-default macro comes
    // first, then the one made from the technique's name in capitals. Vertex and pixel shader get
    // the same list.
    EXPECT_EQ(vertexOf(def, 2).defines, shadowDefines);
    EXPECT_EQ(pixelOf(def, 2).defines, shadowDefines);
    EXPECT_EQ(pixelOf(def, 1).defines,
              (std::vector<std::string>{"#define USE_TECH_NDFLT", "#define USE_TECH_DEPTH"}));

    // Without a stage flag a parameter is bound to the vertex shader. The default technique
    // therefore has just always, while shadow adds onlyShadow.
    EXPECT_EQ(bindNames(vertexOf(def, 0)), (std::vector<std::string>{"always=always"}));
    EXPECT_EQ(bindNames(vertexOf(def, 1)), (std::vector<std::string>{"always=always"}));
    EXPECT_EQ(bindNames(vertexOf(def, 2)),
              (std::vector<std::string>{"always=always", "onlyShadow=onlyShadow"}));
    // The pixel flag moves notDefault to the pixel shader. The unnamed texture does not show up
    // here because it reaches the pass as a texture state, not as a bind.
    EXPECT_EQ(bindNames(pixelOf(def, 1)), (std::vector<std::string>{"notDefault=notDefault"}));

    // One parameter per name; numbered textures are per technique.
    std::vector<std::string> names;
    for (const Def::SParameter& parameter : def.parameters)
        names.push_back(parameter.name);
    // The order follows the successive readings: default gives always and Tex__0, depth adds
    // notDefault and Tex_depth_0, and shadow adds onlyShadow and Tex_shadow_0. In the third
    // reading always and notDefault already exist and are not added again, although onlyShadow
    // stands before notDefault in the header.
    EXPECT_EQ(names, (std::vector<std::string>{"always", "Tex__0", "notDefault", "Tex_depth_0",
                                               "onlyShadow", "Tex_shadow_0"}));
}

// A listed technique called default is still added as a second technique, but it counts as the
// default one. Neither TECH_NDFLT nor TECH_DEFAULT is defined for it, so both conditional lines
// drop out and no parameter is left.
TEST_F(KestLoader, DefaultTechniqueGetsNoTechniqueMacros)
{
    const SKeFxLoad load = loadHeader("// config techniques : default\n"
                                      "//KEST_PP:D:TECH_NDFLT:// float a : 1\n"
                                      "//KEST_PP:D:TECH_DEFAULT:// float b : 1\n");
    ASSERT_EQ(load.error, "");
    ASSERT_EQ(load.definition->techniques.size(), 2u);
    EXPECT_TRUE(vertexOf(*load.definition, 1).defines.empty());
    EXPECT_TRUE(load.definition->parameters.empty());
}

TEST_F(KestLoader, ConditionalPrefixesFollowTheRequestMacros)
{
    // D keeps a line when the macro is defined and U when it is not; two prefixes in a row must
    // both hold. Names are case sensitive, and a prefix with another letter or without its closing
    // colon drops the line without an error. The last line has over forty segments where 32 are
    // allowed, but its condition is false, so the segments are not counted.
    const std::string header = "//KEST_PP:D:FOO:// float whenFoo : 1\n"
                               "//KEST_PP:U:FOO:// float unlessFoo : 1\n"
                               "//KEST_PP:D:FOO://KEST_PP:D:BAR:// float fooAndBar : 1\n"
                               "//KEST_PP:D:foo:// float caseMatters : 1\n"
                               "//KEST_PP:X:FOO:// float malformed : 1\n"
                               "//KEST_PP:D:FOO// float noColon : 1\n"
                               // Beyond the segment limit, but never applied.
                               "//KEST_PP:D:NOPE:// float overLimit " +
                               std::string(40, ':') + "\n";
    auto names = [](const SKeFxLoad& load)
    {
        std::vector<std::string> out;
        for (const Def::SParameter& parameter : load.definition->parameters)
            out.push_back(parameter.name);
        return out;
    };
    // The request says USE_FOO while the header asks for FOO: the USE_ prefix is bridged when the
    // condition is tested.
    const SKeFxLoad withFoo = loadHeader(header, {"USE_FOO"});
    ASSERT_EQ(withFoo.error, "");
    EXPECT_EQ(names(withFoo), (std::vector<std::string>{"whenFoo"}));
    // BAR is given without USE_ and satisfies the condition just as well. unlessFoo disappears in
    // both requests that define FOO.
    const SKeFxLoad withBoth = loadHeader(header, {"USE_FOO", "BAR"});
    EXPECT_EQ(names(withBoth), (std::vector<std::string>{"whenFoo", "fooAndBar"}));
    const SKeFxLoad without = loadHeader(header);
    EXPECT_EQ(names(without), (std::vector<std::string>{"unlessFoo"}));
}

// The extra technique makes the loader read the header twice. If the second reading collected
// flags as well, the list would hold four entries instead of two.
TEST_F(KestLoader, CflagsComeFromTheFirstParseOnly)
{
    const SKeFxLoad load =
        loadHeader("// config techniques : depth\n// cflag NORMALMAP\n// cflag FOG\n");
    ASSERT_EQ(load.error, "");
    ASSERT_EQ(load.definition->cflags.size(), 2u);
    EXPECT_EQ(load.definition->cflags[0].name, "cflag");
    // The stored value carries the USE_ prefix, the same form that request macros take.
    EXPECT_EQ(load.definition->cflags[0].value, "USE_NORMALMAP");
    EXPECT_EQ(load.definition->cflags[1].value, "USE_FOG");
}

TEST_F(KestLoader, ConfigKeys)
{
    // The keys end up in three places: render, rendertarget and tangents on the technique,
    // baseMaterial on the pass, and the depth and point size keys as pass states. Keys match in
    // either case and are stored in their own spelling, and an unknown key is skipped without an
    // error.
    const SKeFxLoad load = loadHeader("// config baseMaterial : transparent\n"
                                      "// config RENDER : glow\n"
                                      "// config rendertarget : GlowRTT\n"
                                      "// config tangents\n"
                                      "// config point_size_enable\n"
                                      "// config depth_test_enable : false\n"
                                      "// config depth_mask : true\n"
                                      "// config depth_func : LEQUAL\n"
                                      "// config depth_func : GREATER\n"
                                      "// config depth_mask\n"
                                      "// config unknown : 1\n");
    ASSERT_EQ(load.error, "");
    // A key without a value, such as tangents, reads as "true". A repeated state replaces the
    // earlier value and keeps its place: depth_func ends as GREATER, with no second entry for
    // LEQUAL. The dump writes targets as numbers, here 3 for the default vertex target and 6 for
    // the pixel one.
    EXPECT_EQ(keDumpEffectDef(*load.definition), "title \"\"\n"
                                                 "subject \"\"\n"
                                                 "comments \"\"\n"
                                                 "technique \"\"\n"
                                                 "  annotation render \"glow\"\n"
                                                 "  annotation rendertarget \"GlowRTT\"\n"
                                                 "  annotation tangents \"true\"\n"
                                                 "  pass\n"
                                                 "    annotation baseMaterial \"transparent\"\n"
                                                 "    state point_size_enable \"true\"\n"
                                                 "    state depth_test_enable \"false\"\n"
                                                 "    state depth_mask \"true\"\n"
                                                 "    state depth_func \"GREATER\"\n"
                                                 "    shader vertex entry vs_main target 3\n"
                                                 "    shader pixel entry ps_main target 6\n");
}

TEST_F(KestLoader, ParameterSemanticsDefaultsAndFlags)
{
    // The second segment is a default when it holds numbers and a semantic when it is a word.
    // Commas and blanks both separate numbers, so "1, 0,0 ,1" gives four. The third segment holds
    // flags, and of two that contradict each other the later wins here: "both pixel" binds to the
    // pixel shader alone, and "divider divafter" gives the divider after.
    const SKeFxLoad load =
        loadHeader("// float4 tint : 1, 0,0 ,1 : color pixel\n"
                   "// float4x4 view : View\n"
                   "// float4x4 viewT : viewtranspose : both\n"
                   "// float rough : Surface_Roughness : pixel percent\n"
                   "// float3 base : surface_basecolor : vertex divider divafter\n"
                   "// float vn : Surface_VertexNormal\n"
                   "// floatN size : ParticleSize\n"
                   "// integer count : -3\n"
                   "// bool on : 1 : both pixel\n"
                   "// float custom : MySemantic\n"
                   "// float tint : Again\n");
    ASSERT_EQ(load.error, "");
    // The name tint is declared twice. The first declaration keeps its type, default and
    // annotation, and the second adds no parameter and no semantic. Its bind is still made,
    // though, so tint appears in the vertex shader through the second line and in the pixel shader
    // through the first.
    EXPECT_EQ(keDumpEffectDef(*load.definition),
              "title \"\"\n"
              "subject \"\"\n"
              "comments \"\"\n"
              "param tint type 5 semantic \"\" default \"1  0  0  1  \"\n"
              "  annotation UIWidget \"Color\"\n"
              "param view type 6 semantic \"ViewTranspose\" default \"\"\n"
              "param viewT type 6 semantic \"View\" default \"\"\n"
              "param rough type 2 semantic \"LW_Roughness\" default \"\"\n"
              "  annotation UIWidget \"Percent\"\n"
              "param base type 4 semantic \"LW_BaseColor\" default \"\"\n"
              "  annotation UIDivider \"after\"\n"
              "param vn type 2 semantic \"LW_VertexNormal\" default \"\"\n"
              "param size type 2 semantic \"LWHV_Size\" default \"\"\n"
              "param count type 7 semantic \"\" default \"-3  \"\n"
              "param on type 1 semantic \"\" default \"1  \"\n"
              "param custom type 2 semantic \"MySemantic\" default \"\"\n"
              "technique \"\"\n"
              "  pass\n"
              "    shader vertex entry vs_main target 3\n"
              "      bind view view\n"
              "      bind viewT viewT\n"
              "      bind base base\n"
              "      bind vn vn\n"
              "      bind size size\n"
              "      bind count count\n"
              "      bind custom custom\n"
              "      bind tint tint\n"
              "    shader pixel entry ps_main target 6\n"
              "      bind tint tint\n"
              "      bind viewT viewT\n"
              "      bind rough rough\n"
              "      bind on on\n");
}

// For the matrix semantics the transposed form is stored: Projection gains Transpose, and
// PrevViewInverseTranspose loses it. Names are recognised in either case and stored in their
// proper spelling. ViewPosition is no matrix and stays as it is, and a Surface_ name without a
// translation is kept as written.
TEST_F(KestLoader, SemanticTranslationTable)
{
    struct SCase
    {
        const char* written;
        const char* stored;
    };
    const SCase cases[] = {
        {"Projection", "ProjectionTranspose"},
        {"PrevViewInverseTranspose", "PrevViewInverse"},
        {"ViewInversePrevViewProjection", "ViewInversePrevViewProjectionTranspose"},
        {"WORLDVIEWPROJECTION", "WorldViewProjectionTranspose"},
        {"ViewPosition", "ViewPosition"},
        {"ParticleGradColorKeyValues", "LWHV_ColorKeyValues"},
        {"ParticleTimeNow", "Time"},
        {"Surface_ReflectionMaxMip", "LW_ReflectionMaxMip"},
        {"Surface_Unknown", "Surface_Unknown"},
        {"Surface_IOR", "LW_IOR"},
    };
    // Each row is loaded as a header of its own, and the written name is added to the message so
    // that a failure shows which row it came from.
    for (const SCase& c : cases)
    {
        const SKeFxLoad load = loadHeader(std::string("// float4x4 m : ") + c.written);
        ASSERT_EQ(load.error, "") << c.written;
        EXPECT_EQ(load.definition->parameters.at(0).semantic, c.stored) << c.written;
    }
}

TEST_F(KestLoader, TextureWithoutUnitFromASurfaceChannel)
{
    // The segment after the colon names a surface channel here, so it becomes the semantic
    // LW_Tex_BaseColor and the sampler source stays empty. A file name in the same place would
    // fill the source instead.
    const SKeFxLoad load = loadHeader("// texture : Color : repeat srgb");
    ASSERT_EQ(load.error, "");
    const Def& def = *load.definition;
    ASSERT_EQ(def.parameters.size(), 1u);
    const Def::SParameter& tex = def.parameters[0];
    EXPECT_EQ(tex.name, "Tex__0");
    EXPECT_EQ(tex.type, EKeFxType::Texture2D);
    EXPECT_EQ(tex.semantic, "LW_Tex_BaseColor");
    EXPECT_EQ(tex.sampler.source, "");
    // The plain repeat flag sets all three axes, while the flags ending in _v, used in the next
    // test, treat the first axis differently.
    EXPECT_EQ(tex.sampler.wrapS, "REPEAT");
    EXPECT_EQ(tex.sampler.wrapT, "REPEAT");
    EXPECT_EQ(tex.sampler.wrapP, "REPEAT");
    EXPECT_EQ(*keFindFxAnnotation(tex.annotations, "SRGB"), "true");
    const Def::SPass& pass = def.techniques[0].passes[0];
    // A texture without a name is tied to its unit by a pass state. That state refers to the
    // generated parameter Tex__0 and carries the unit as its index.
    ASSERT_EQ(pass.states.size(), 1u);
    EXPECT_EQ(pass.states[0].name, "texture2D");
    EXPECT_EQ(pass.states[0].paramRef, "Tex__0");
    EXPECT_EQ(pass.states[0].index, 0);
}

TEST_F(KestLoader, TextureUnitsNamesAndFlags)
{
    // Textures without a number count on their own: a.png gets unit 0, the explicit 5 does not
    // move the counter, and b.dds gets unit 1. A texture with a name takes no unit; it is bound by
    // name in the shader its flags choose, the pixel shader by default. The last line shows that a
    // texture may leave out its second segment, which other parameters may not.
    const SKeFxLoad load =
        loadHeader("// texture : a.png : clamp trilinear\n"
                   "// texture 5 : EnvCube : cube 3d preset noMipMap linear\n"
                   "// texture : b.dds : 3d clamp_v filterPoint r32f image divider\n"
                   "// texture heightMap : h.png : vertex clamp_to_edge_v imageref divafter\n"
                   "// texture detail : Bump : clamp_to_border clamp_to_edge noMipMap trilinear\n"
                   "// texture named\n");
    ASSERT_EQ(load.error, "");
    // The later flag does not win everywhere. "cube 3d" stays a cube texture and "clamp_to_border
    // clamp_to_edge" stays with the border, but trilinear after noMipMap replaces the NONE of the
    // mip filter. The clamp_v flags repeat along the first axis and clamp the other two. EnvCube
    // is neither a file nor a known channel, so it is stored as the semantic unchanged.
    EXPECT_EQ(
        keDumpEffectDef(*load.definition),
        "title \"\"\n"
        "subject \"\"\n"
        "comments \"\"\n"
        "param Tex__0 type 9 semantic \"\" default \"\"\n"
        "  sampler source \"a.png\" wrap CLAMP CLAMP CLAMP filter LINEAR LINEAR LINEAR\n"
        "param Tex__5 type 12 semantic \"EnvCube\" default \"\"\n"
        "  annotation SRGB \"false\"\n"
        "  sampler source \"\" wrap - - - filter - - NONE\n"
        "param Tex__1 type 10 semantic \"\" default \"\"\n"
        "  annotation format \"r32f\"\n"
        "  annotation UIWidget \"Image\"\n"
        "  annotation UIDivider \"before\"\n"
        "  sampler source \"b.dds\" wrap REPEAT CLAMP CLAMP filter NEAREST NEAREST -\n"
        "param heightMap type 9 semantic \"\" default \"\"\n"
        "  annotation UIWidget \"ImageRef\"\n"
        "  annotation UIDivider \"after\"\n"
        "  sampler source \"h.png\" wrap REPEAT CLAMP_TO_EDGE CLAMP_TO_EDGE filter - - -\n"
        "param detail type 9 semantic \"LW_Tex_Bump\" default \"\"\n"
        "  sampler source \"\" wrap CLAMP_TO_BORDER CLAMP_TO_BORDER CLAMP_TO_BORDER filter LINEAR "
        "LINEAR LINEAR\n"
        "param named type 9 semantic \"\" default \"\"\n"
        "  sampler source \"\" wrap - - - filter - - -\n"
        "technique \"\"\n"
        "  pass\n"
        "    state texture2D \"\" param Tex__0 index 0\n"
        "    state textureCUBE \"\" param Tex__5 index 5\n"
        "    state texture3D \"\" param Tex__1 index 1\n"
        "    shader vertex entry vs_main target 3\n"
        "      bind heightMap heightMap\n"
        "    shader pixel entry ps_main target 6\n"
        "      bind detail detail\n"
        "      bind named named\n");
}

TEST_F(KestLoader, DirectivesSelectLines)
{
    // With USE_FOO set, "FOO & !BAR" holds and a is read, and LOCAL from the define lets b
    // through. Once a branch is taken, later #elif 1 and #else branches stay closed. Inside #if 0
    // neither side of a nested #if counts, and a #define there has no effect, which is why HIDDEN
    // stays undefined. Unknown directives are ignored.
    const SKeFxLoad load = loadHeader("// #define LOCAL\n"
                                      "// #if FOO & !BAR\n"
                                      "//   float a : 1\n"
                                      "//   #if LOCAL\n"
                                      "//     float b : 1\n"
                                      "//   #else\n"
                                      "//     float notB : 1\n"
                                      "//   #endif\n"
                                      "// #elif 1\n"
                                      "//   float notC : 1\n"
                                      "// #else\n"
                                      "//   float notD : 1\n"
                                      "// #endif\n"
                                      "// #if 0\n"
                                      "//   #if 1\n"
                                      "//     float notE : 1\n"
                                      "//   #else\n"
                                      "//     float notF : 1\n"
                                      "//   #endif\n"
                                      "// #elif (FOO | BAR) & LOCAL\n"
                                      "//   float g : 1\n"
                                      "// #elif 1\n"
                                      "//   float notH : 1\n"
                                      "// #endif\n"
                                      "// #cond FOO & LOCAL : float i : 1\n"
                                      "// #cond BAR : float notJ : 1\n"
                                      "// #if 0\n"
                                      "// #define HIDDEN\n"
                                      "// #endif\n"
                                      "// #cond HIDDEN : float notK : 1\n"
                                      "// #abcdefghij\n"
                                      "// #pragma whatever\n",
                                      {"USE_FOO"});
    ASSERT_EQ(load.error, "");
    std::vector<std::string> names;
    for (const Def::SParameter& parameter : load.definition->parameters)
        names.push_back(parameter.name);
    // g comes from the first true branch after #if 0: FOO and LOCAL both hold, so "(FOO | BAR) &
    // LOCAL" is true. i shows that #cond puts a condition on the single declaration behind its
    // colon.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "g", "i"}));
}

TEST_F(KestLoader, IncludesBesideTheFileThenInTheIncludeDirectories)
{
    // This file lies beside effect.fx, not beside lib/shared.fxh, which includes it, and in
    // neither of the listed directories. It is found all the same, so a nested include can still
    // reach the directory of the effect.
    write("common.fxh",
          "// [KEST_BEGIN]\n// float fromBeside : 1\n// texture : x.png\n// [KEST_END]\n");
    write("lib/shared.fxh", "// [KEST_BEGIN]\n"
                            "// #define FROM_SHARED\n"
                            "// float fromLib : 2\n"
                            "// #include \"common.fxh\"\n"
                            "// [KEST_END]\n");
    const std::string path = write("effect.fx", "// [KEST_BEGIN]\n"
                                                "// texture : a.png\n"
                                                "// #include \"shared.fxh\"\n"
                                                "// #cond FROM_SHARED : float afterInclude : 3\n"
                                                "// texture : b.png\n"
                                                "// [KEST_END]\n");
    // The first directory does not exist. The search has to move on to the next one instead of
    // failing.
    const std::vector<std::string> includeDirectories{(dir / "missing").generic_string(),
                                                      (dir / "lib").generic_string()};
    const SKeFxLoad load = loadPath(path, {}, &includeDirectories);
    ASSERT_EQ(load.error, "");
    std::vector<std::string> names;
    for (const Def::SParameter& parameter : load.definition->parameters)
        names.push_back(parameter.name + ":" + parameter.sampler.source);
    // An included header counts its own texture units.
    EXPECT_EQ(names, (std::vector<std::string>{"Tex__0:a.png", "fromLib:", "fromBeside:",
                                               "afterInclude:", "Tex__1:b.png"}));
}

// One row of the table of failing headers. The rows hold string literals, so nothing has to be
// freed or kept alive.
struct SKeErrorCase
{
    // Becomes part of the GoogleTest name, so it must be unique in the table and consist of
    // letters, digits and underscores.
    const char* name;
    const char* header;
    // Compared as a whole, so wording, quotes and counts in a message are all fixed by the table.
    const char* error;
};

// The token texts tell which segment is short: "tokens0" is the one before the first colon, which
// needs two words, and "tokens" the one after it, which needs one. Expressions are quoted without
// blanks, so "A + B" comes back as 'A+B', and a fault inside parentheses quotes the inner part
// alone. "A)(" has as many closing as opening parentheses and is still refused, because their
// order counts.
const SKeErrorCase kErrorCases[] = {
    {"ElseWithoutIf", "// #else", "invalid #else without #if"},
    {"ElifWithoutIf", "// #elif 1", "invalid #elif without #if"},
    {"EndifWithoutIf", "// #endif", "invalid #endif without #if"},
    {"MissingEndif", "// #if 1\n// float a : 1", "missing #endif"},
    {"EmptyExpression", "// #if", "An empty subexpression was encountered"},
    {"UnknownOperator", "// #if A + B", "Unknown operator '+' in the (sub)expression 'A+B'."},
    {"OperatorInsideParentheses", "// #if (A . B) | C",
     "Unknown operator '.' in the (sub)expression 'A.B'."},
    {"ParenthesisParity", "// #if (A", "Wrong parenthesis parity in the (sub)expression '(A'."},
    {"ClosingParenthesisFirst", "// #if A)(",
     "Wrong parenthesis parity in the (sub)expression 'A)('."},
    {"NoPart", "// #if &", "The subexpression & is not a valid formula."},
    {"NegatedNothing", "// #cond ! : float a : 1", "An empty subexpression was encountered"},
    {"IncludeWithoutQuote", "// #include common.fxh",
     "include 'common.fxh' miss begin double quote"},
    {"IncludeWithoutEndQuote", "// #include \"common.fxh",
     "include '\"common.fxh' miss ending double quote"},
    {"IncludeMissing", "// #include \"nowhere.fxh\"",
     "failed to load effect definition include 'nowhere.fxh'"},
    {"FunctionWithoutStage", "// function", "entry point has 1 tokens0 less than 2"},
    {"FunctionWithoutEntry", "// function vertexMain", "entry point has 0 tokens less than 1"},
    {"ConfigWithoutKey", "// config : x", "config has 1 tokens0 less than 2"},
    {"ParamWithoutName", "// float4 : 1", "param line has 1 tokens0 less than 2"},
    {"ParamWithoutSemantic", "// float4 color", "param line has 0 tokens less than 1"},
    {"LaterLineFailsAfterGoodOnes", "// float a : 1\n// bool",
     "param line has 1 tokens0 less than 2"},
};

// Joins the file helpers of KeFxFileTest with GetParam(), which TEST_P needs.
class KestLoaderErrors : public KeFxFileTest, public ::testing::WithParamInterface<SKeErrorCase>
{
};

TEST_P(KestLoaderErrors, FailsWithItsText)
{
    const SKeFxLoad result = loadHeader(GetParam().header);
    // A definition is handed back even when loading fails. The error text is therefore the sign of
    // failure, and testing the pointer is not enough.
    ASSERT_TRUE(result.definition);
    EXPECT_EQ(result.error, GetParam().error);
}

// Uses the name field of each row as the test's suffix instead of a running number, so a test
// keeps its name when rows are added or moved.
INSTANTIATE_TEST_SUITE_P(Texts, KestLoaderErrors, ::testing::ValuesIn(kErrorCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(KestLoader, FileErrors)
{
    // A file that cannot be opened and a file that is empty fail with different texts.
    EXPECT_EQ(loadPath((dir / "absent.fx").generic_string()).error, "Cannot open file");
    EXPECT_EQ(loadPath(write("empty.fx", "")).error, "Error");
    // A technique's parse fails like the first one.
    EXPECT_EQ(loadHeader("// config techniques : depth\n//KEST_PP:D:TECH_DEPTH:// #endif").error,
              "invalid #endif without #if");
}

// Beyond the fixed sizes of the header syntax: refused with the line named.
TEST_F(KestLoader, LimitsAreRefusedNotCut)
{
    // One character more than the 63 that a conditional name may have.
    const std::string longName(64, 'N');
    std::string manySegments = "// float a : 1";
    // The line starts with two segments, and 32 more colons bring it to 34.
    for (int i = 0; i < 32; ++i)
        manySegments += " :";
    std::string manyTokens = "// float";
    // The type word and twenty more make 21 tokens, one over the limit.
    for (int i = 0; i < 20; ++i)
        manyTokens += " t";
    std::string manyNumbers = "// float4x4 m : 0";
    // The leading 0 counts too, so sixteen additions make 17 numbers.
    for (int i = 0; i < 16; ++i)
        manyNumbers += ",1";
    std::string manyWords = "// float a : 1 :";
    for (int i = 0; i < 21; ++i)
        manyWords += " pixel";
    std::string nineTextures;
    // Eight unnumbered textures fill units 0 to 7, so the ninth line is the one that fails.
    for (int i = 0; i < 9; ++i)
        nineTextures += "// texture : t.png\n";
    const std::pair<std::string, std::string> cases[] = {
        {"// float a : 1 // " + std::string(240, 'x'),
         "(3): header line longer than 255 characters"},
        {"//KEST_PP:D:" + longName + ":// float a : 1",
         "(3): conditional name longer than 63 characters"},
        {manySegments, "(3): more than 32 segments"},
        {manyTokens + " : 1", "(3): more than 20 tokens"},
        {manyNumbers, "(3): more than 16 default numbers"},
        {manyWords, "(3): more than 20 flag words"},
        {"// texture 8 : t.png", "(3): sampler unit beyond the 8 texture layers"},
        {"// texture 123456789012 : t.png", "(3): sampler unit beyond the 8 texture layers"},
        {nineTextures, "(11): sampler unit beyond the 8 texture layers"},
    };
    // loadHeader stores its text under this name, and the limit errors begin with the path of the
    // file.
    const std::string file = (dir / "effect.fx").generic_string();
    for (const auto& [header, error] : cases)
        EXPECT_EQ(loadHeader(header).error, file + error) << header;

    // At the limits themselves everything loads.
    std::string sixteen = "// float4x4 m : 0";
    // The leading 0 and fifteen more make exactly 16 numbers.
    for (int i = 0; i < 15; ++i)
        sixteen += ",1";
    const std::string okName(63, 'N');
    // The U prefix keeps its line because the long name is not defined, so a name of 63 characters
    // is really read and accepted. Unit 7 is the highest one, and the last line is 18 + 237 = 255
    // characters long. The four parameters are m, b, the texture and c.
    const SKeFxLoad atLimits =
        loadHeader(sixteen + "\n//KEST_PP:U:" + okName + ":// float b : 1\n// texture 7 : t.png\n" +
                   "// float c : 1 // " + std::string(237, 'x'));
    ASSERT_EQ(atLimits.error, "");
    EXPECT_EQ(atLimits.definition->parameters.size(), 4u);
}

TEST_F(KestLoader, LineNumbersCountEveryLineEnd)
{
    const std::string path =
        write("crlf.fx", "a\r\n// [KEST_BEGIN]\r\n\r\n// float a : 1\r\r// texture 9 : t\n");
    EXPECT_EQ(loadPath(path).error, path + "(6): sampler unit beyond the 8 texture layers");
}

TEST_F(KestLoader, SelfIncludeStopsAtTheDepthLimit)
{
    const std::string path = write(
        "self.fx", "// [KEST_BEGIN]\n// float a : 1\n// #include \"self.fx\"\n// [KEST_END]\n");
    const SKeFxLoad load = loadPath(path);
    EXPECT_EQ(load.error, path + "(3): include 'self.fx' nested deeper than 16 levels");
}

TEST_F(KestLoader, HeaderEndsAtAZeroByte)
{
    // The length is given because a string built from the literal alone would end at the zero
    // byte. The 47 characters are 16 for the marker line, 15 for a, the zero byte and 15 for b.
    const std::string path =
        write("zero.fx", std::string("// [KEST_BEGIN]\n// float a : 1\n\0// float b : 1\n", 47));
    const SKeFxLoad load = loadPath(path);
    ASSERT_EQ(load.error, "");
    // If reading went on past the zero byte, b would be a second parameter.
    EXPECT_EQ(load.definition->parameters.size(), 1u);
}

} // namespace
