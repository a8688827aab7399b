// COLLADA FX: reading documents, writing definitions, and the round trip
// from the engine's own format through COLLADA and back.
#include "KeFxTestSupport.h"
#include "effects/CKeEffectDefCollada.h"
#include "effects/CKeEffectDefLoaderCollada.h"
#include "effects/CKeEffectDefWriterCollada.h"
#include "effects/KeFxDump.h"
#include "effects/KeFxMacros.h"
#include "tests/KeLogCapture.h"

namespace
{

using Def = CKeEffectDef;
using ColladaEffect = KeFxFileTest;

// Reads COLLADA effect documents and writes them back, checking the resulting definitions, error
// texts and log messages. loadCollada bundles the loader's definition and error, so each caller
// looks at the error before following the definition. The read case compares a hand-written
// document with a text dump, then passes one of its passes on to the material and macro helpers.
// The later cases write a definition into the fixture's folder, load it again and compare. A
// KeLogCapture has to be alive before the load whose messages are checked.
SKeFxLoad loadCollada(const std::string& path)
{
    KeIrrPtr<CKeEffectDefLoaderCollada> loader =
        KeIrrPtr<CKeEffectDefLoaderCollada>::adopt(new CKeEffectDefLoaderCollada());
    SKeFxLoad result;
    // The raw pointer from createEffectDef goes straight into adopt, so the result keeps the
    // definition after this function's own loader pointer has gone.
    result.definition =
        KeIrrPtr<Def>::adopt(loader->createEffectDef(path, nullptr, nullptr, result.error));
    return result;
}

// ReadsADocument depends on every detail here, so an edit needs a matching edit there. Next to the
// parts that are read stand some the loader passes over (library_images, author, border_color, a
// second effect), a pass placed outside any technique, and an import whose ref matches no include.
// The tab and line break inside the float4 are there on purpose for the whitespace handling, so do
// not tidy them.
const char* const kDocument = R"(<?xml version="1.0"?>
<COLLADA xmlns="http://www.collada.org/2008/03/COLLADASchema" version="1.5.0">
  <asset>
    <contributor><author>someone</author><comments>made by hand</comments></contributor>
    <subject>Blend</subject>
    <title>Hand &amp; made</title>
  </asset>
  <library_images><image id="x"/></library_images>
  <library_effects>
    <effect id="blendId" name="blend">
      <include sid="src" url="file://shaders/blend.hlsl"/>
      <newparam sid="color">
        <semantic> DiffuseColor </semantic>
        <annotate name="UIWidget"><string>Color</string></annotate>
        <float4>1 0
          0	1</float4>
      </newparam>
      <newparam sid="env">
        <samplerCUBE>
          <instance_image url="file://maps/sky.dds"/>
          <wrap_s>CLAMP</wrap_s><wrap_t>MIRROR</wrap_t>
          <minfilter>LINEAR</minfilter><mipfilter>NONE</mipfilter>
          <border_color>0 0 0 0</border_color>
        </samplerCUBE>
      </newparam>
      <pass sid="misplaced"/>
      <profile_GLSL>
        <newparam sid="label"><string>hello world</string></newparam>
        <technique sid="main">
          <annotate name="render"><string>glow</string></annotate>
          <pass sid="p0">
            <annotate name="baseMaterial"><string>solid</string></annotate>
            <states>
              <blend_enable value="TRUE"/>
              <blend_func><src value="SRC_ALPHA"/><dest value="ONE_MINUS_SRC_ALPHA"/></blend_func>
              <texture2D param="env" index="3"/>
            </states>
            <program>
              <shader stage="VERTEX">
                <sources entry="vsBlend"><inline>#define USE_A</inline><import ref="src"/></sources>
                <compiler platform="PC" target="vs_2_0"/>
                <bind_uniform symbol="gColor"><param ref="color"/></bind_uniform>
              </shader>
              <shader stage="FRAGMENT">
                <sources entry="psBlend"><inline>
                  #define USE_B 2
                </inline><import ref="elsewhere"/></sources>
                <compiler platform="PC" target="ps_4_0"/>
              </shader>
            </program>
            <evaluate><draw>GEOMETRY</draw></evaluate>
          </pass>
        </technique>
      </profile_GLSL>
    </effect>
    <effect id="second"/>
  </library_effects>
</COLLADA>
)";

TEST_F(ColladaEffect, ReadsADocument)
{
    KeLogCapture log;
    const int level = keGetLogLevel();
    // The log level is global. It goes back right after the load, ahead of the first ASSERT,
    // because a failing ASSERT returns at once and would leave later tests running at debug level.
    keSetLogLevel(KE_LOG_DEBUG);
    const SKeFxLoad load = loadCollada(write("blend.dae", kDocument));
    keSetLogLevel(level);
    ASSERT_EQ(load.error, "");
    const Def& def = *load.definition;
    EXPECT_FALSE(def.usesMacros());
    // The effect's id is "blendId" and its name is "blend", so this shows that the name attribute
    // is the one used.
    EXPECT_EQ(def.name, "blend");
    EXPECT_EQ(def.profile, "GLSL");
    // Values are split at whitespace and each token is followed by two spaces: "1 0", a line
    // break, "0", a tab and "1" become "1  0  0  1  ", and a string is treated alike. A dash marks
    // a sampler entry the document leaves out, here the third wrap and the middle filter. The
    // target vs_2_0 dumps as 2, while ps_4_0 dumps as 0 without failing the load.
    EXPECT_EQ(keDumpEffectDef(def),
              "title \"Hand & made\"\n"
              "subject \"Blend\"\n"
              "comments \"made by hand\"\n"
              "param color type 5 semantic \"DiffuseColor\" default \"1  0  0  1  \"\n"
              "  annotation UIWidget \"Color\"\n"
              "param env type 12 semantic \"\" default \"\"\n"
              "  sampler source \"maps/sky.dds\" wrap CLAMP MIRROR - filter LINEAR - NONE\n"
              "param label type 0 semantic \"\" default \"hello  world  \"\n"
              "technique \"main\"\n"
              "  annotation render \"glow\"\n"
              "  pass\n"
              "    annotation baseMaterial \"solid\"\n"
              "    state blend_enable \"TRUE\"\n"
              "    state blend_func src \"SRC_ALPHA\"\n"
              "    state blend_func dest \"ONE_MINUS_SRC_ALPHA\"\n"
              "    state texture2D \"\" param env index 3\n"
              "    shader vertex entry vsBlend target 2\n"
              "      define \"#define USE_A\"\n"
              "      bind gColor color\n"
              "    shader pixel entry psBlend target 0\n"
              "      define \"#define USE_B 2\"\n");
    const Def::SPass& pass = def.techniques[0].passes[0];
    EXPECT_EQ(pass.shaders[0].source, "shaders/blend.hlsl");
    EXPECT_EQ(pass.shaders[1].source, "");

    EXPECT_EQ(log.count("COLLADA skipping section library_images\n"), 1) << log.text();
    EXPECT_EQ(log.count("COLLADA skipping section author\n"), 1);
    EXPECT_EQ(log.count("COLLADA skipping section border_color\n"), 1);
    // Only the first effect in the library is read; the one with id "second" is reported as
    // skipped.
    EXPECT_EQ(log.count("COLLADA skipping section effect\n"), 1);
    EXPECT_EQ(log.count("COLLADA loader warning: Wrong tag usage found pass\n"), 1);
    EXPECT_EQ(log.count("COLLADA Warning missing include reference for source ref 'elsewhere'\n"),
              1);

    // What the builder makes of the pass: blending from the states, macros
    // from the inline texts.
    int material = 0;
    int blend = 0;
    std::string error;
    // Both outputs start at 0, so the values expected below must have been written by this call.
    ASSERT_TRUE(keGetPassBaseMaterial(pass, material, blend, error));
    EXPECT_EQ(material, 23);
    EXPECT_EQ(blend, 0x2167);
    const std::optional<SShaderMacroList> macros = keGetPassMacros(nullptr, pass, error);
    ASSERT_TRUE(macros);
    // A define without a value gives an empty string. "#define USE_B 2" splits into name and value
    // even though its inline text is surrounded by line breaks and indentation.
    EXPECT_EQ(*macros, (SShaderMacroList{{"USE_A", ""}, {"USE_B", "2"}}));
}

TEST_F(ColladaEffect, LoaderFailures)
{
    CKeEffectDefLoaderCollada loader;
    // The extension check ignores case, and the loader takes .xml as well, which the writer
    // refuses in RoundTripGivesTheSameDefinition.
    EXPECT_TRUE(loader.isLoadableFileExtension("a.DAE"));
    EXPECT_TRUE(loader.isLoadableFileExtension("a.xml"));
    EXPECT_FALSE(loader.isLoadableFileExtension("a.fx"));

    EXPECT_EQ(loadCollada((dir / "absent.dae").generic_string()).error, "File Not Found");
    KeLogCapture log;
    // Text that does not parse and well-formed XML with another root element give the same error;
    // only an absent file has a text of its own.
    EXPECT_EQ(loadCollada(write("text.dae", "not xml <")).error, "Error");
    EXPECT_EQ(loadCollada(write("other.dae", "<scene/>")).error, "Error");
    // An empty COLLADA document is an empty definition.
    const SKeFxLoad empty = loadCollada(write("empty.dae", "<COLLADA/>"));
    EXPECT_EQ(empty.error, "");
    EXPECT_TRUE(empty.definition->techniques.empty());
}

TEST_F(ColladaEffect, WriterEscapesTextAndWritesTheFileSchemeOnce)
{
    KeIrrPtr<Def> def = KeIrrPtr<Def>::adopt(new CKeEffectDefCollada());
    def->name = "a<b";
    def->title = "x & y < z > \"w\" 'v'";
    Def::SParameter texture;
    texture.name = "t";
    texture.type = EKeFxType::Texture2D;
    texture.sampler.source = "file:///data/a.png";
    // push_back stores a copy, so the same variable can be changed and added again as the second
    // parameter.
    def->parameters.push_back(texture);
    texture.name = "u";
    texture.sampler.source = "maps/b&c.png";
    def->parameters.push_back(texture);
    const std::string text = keColladaEffectText(*def);
    EXPECT_NE(text.find("<title>x &amp; y &lt; z &gt; &quot;w&quot; &apos;v&apos;</title>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<effect id=\"a&lt;b\" name=\"a&lt;b\">"), std::string::npos);
    EXPECT_NE(text.find("<instance_image url=\"file:///data/a.png\"/>"), std::string::npos);
    EXPECT_NE(text.find("<instance_image url=\"file://maps/b&amp;c.png\"/>"), std::string::npos);
    EXPECT_EQ(text.find("file://file://"), std::string::npos);

    const std::string path = write("written.dae", text);
    const SKeFxLoad back = loadCollada(path);
    ASSERT_EQ(back.error, "");
    EXPECT_EQ(back.definition->title, def->title);
    EXPECT_EQ(back.definition->name, "a<b");
    EXPECT_EQ(back.definition->parameters[0].sampler.source, "/data/a.png");
    EXPECT_EQ(back.definition->parameters[1].sampler.source, "maps/b&c.png");
}

TEST_F(ColladaEffect, ParametersWithoutDefaultsGetTheZeroOfTheirKind)
{
    // The parameters come from the comment lines at the head of an effect file, each giving a
    // type, a name and a semantic but no default.
    const SKeFxLoad fx =
        loadHeader("// bool b : Flag\n// float f : Time\n// int i : Count\n// float2 v2 : A\n"
                   "// float3 v3 : B\n// float4 v4 : C\n// float4x4 m : World");
    ASSERT_EQ(fx.error, "");
    CKeEffectDefWriterCollada writer;
    std::string error;
    const std::string path = (dir / "zeros.dae").generic_string();
    ASSERT_TRUE(writer.writeEffectDef(path, *fx.definition, error)) << error;
    const SKeFxLoad back = loadCollada(path);
    ASSERT_EQ(back.error, "");
    std::vector<std::string> defaults;
    for (const Def::SParameter& parameter : back.definition->parameters)
        defaults.push_back(parameter.defaultValue);
    std::string sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen += "0  ";
    // The order is that of the declarations above. A bool becomes "false", vectors and the matrix
    // get one zero per component, and a single float or int comes back with an empty default.
    EXPECT_EQ(defaults, (std::vector<std::string>{"false  ", "", "", "0  0  ", "0  0  0  ",
                                                  "0  0  0  0  ", sixteen}));
}

TEST_F(ColladaEffect, RoundTripGivesTheSameDefinition)
{
    const std::string source = std::string(KEST_SOURCE_DIR) + "/tests/effects/data/roundtrip.fx";
    const SKeFxLoad fx = loadPath(source);
    ASSERT_EQ(fx.error, "");
    CKeEffectDefWriterCollada writer;
    EXPECT_TRUE(writer.isWritableFileExtension("x.dae"));
    EXPECT_FALSE(writer.isWritableFileExtension("x.xml"));
    std::string error;
    const std::string path = (dir / "roundtrip.dae").generic_string();
    ASSERT_TRUE(writer.writeEffectDef(path, *fx.definition, error)) << error;
    KeLogCapture log;
    const SKeFxLoad back = loadCollada(path);
    ASSERT_EQ(back.error, "");
    // The capture starts after the write, so this covers the load alone: nothing the writer
    // produced may make the loader log a COLLADA message.
    EXPECT_FALSE(log.contains("COLLADA")) << log.text();
    // Comparing dumps covers only what keDumpEffectDef prints. Includes and shader sources are not
    // part of that text, hence the separate checks below.
    EXPECT_EQ(keDumpEffectDef(*back.definition), keDumpEffectDef(*fx.definition));
    // The shaders still name the effect file, through one include.
    EXPECT_EQ(back.definition->includes.size(), 1u);
    for (const Def::STechnique& technique : back.definition->techniques)
        for (const Def::SShader& shader : technique.passes.at(0).shaders)
            EXPECT_EQ(shader.source, source);

    // Written again, the document is the same.
    const std::string again = (dir / "again.dae").generic_string();
    ASSERT_TRUE(writer.writeEffectDef(again, *back.definition, error));
    // Both sides are rendered from definitions, one loaded from the second file and one from the
    // first, so this also shows that a second trip changes nothing more.
    EXPECT_EQ(keColladaEffectText(*loadCollada(again).definition),
              keColladaEffectText(*back.definition));
    // The writer does not create missing folders; it reports failure instead.
    EXPECT_FALSE(writer.writeEffectDef((dir / "no" / "such" / "dir.dae").generic_string(),
                                       *back.definition, error));
}

} // namespace
