/*
 * Checks how the render command section of a scene file is read into command records, and which
 * sections are refused. Small helpers build the section as text, which is parsed and resolved into
 * a scene; the tests then inspect its command list, its effects and its error string. A bad
 * section does not fail the scene: the scene still resolves, with an error message and empty
 * lists. One test builds a binary document instead, because text names cannot contain blanks, and
 * the last one goes through the registry with files on disk.
 */
#include "scene/KeRenderCommandsReader.h"

#include "kf/KfBuilder.h"
#include "kf/KfLoad.h"
#include "kf/KfWriter.h"
#include "render/KeRenderExpression.h"
#include "scene/KeSceneRegistry.h"
#include "tests/scene/KeSceneTestContext.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace
{
// A scene of two lights whose "Commands" list is `commands` (KF text).
std::string sceneText(const std::string& commands)
{
    // The order of the lights matters: "Key" has index 0 and "Rim Light" index 1, and light views
    // refer to them by that index. The braces around the inserted commands are closed here, so the
    // argument must be balanced itself.
    return "{ Scene\n"
           "{ Lights\n"
           "{ L\nname STR Key\n}\n"
           "{ L\nname STR Rim Light\n}\n"
           "}\n"
           "{ KestRenderCommands\n{ Commands\n" +
           commands + "}\n}\n}\n";
}

std::unique_ptr<SKeScene> resolve(const std::string& commands)
{
    const std::string text = sceneText(commands);
    std::string error;
    std::unique_ptr<SKeScene> scene =
        keResolveScene(kfParse(std::vector<uint8_t>(text.begin(), text.end())), error);
    // A null scene is reported here but still returned, since a fatal assertion cannot be used in
    // a function that returns a value. Callers have to check the pointer before using it.
    EXPECT_TRUE(scene) << error;
    return scene;
}

std::string command(const std::string& name, const std::string& type, const std::string& body = "")
{
    // The body goes in verbatim after the type line, so it has to consist of complete lines that
    // end in a newline.
    return "{ " + name + "\ncmd STR " + type + "\n" + body + "}\n";
}

std::string connects(const char* list, int n)
{
    // Slots are named s0, s1 and so on, with textures T0, T1 and so on, so every connection is
    // distinct. The list name selects inputs or outputs.
    std::string out = std::string("{ ") + list + "\n";
    for (int i = 0; i < n; ++i)
        out += "{ s" + std::to_string(i) + "\nvalue STR T" + std::to_string(i) + "\n}\n";
    return out + "}\n";
}

std::string intParameter(const std::string& name, int value)
{
    return "{ p\nname STR " + name + "\nvalue I4 " + std::to_string(value) + "\n}\n";
}

std::string parameters(int n, const std::string& extra = "")
{
    // The extra entries come ahead of the numbered ones and count towards the parameter limit as
    // well.
    std::string out = "{ Parameters\n" + extra;
    for (int i = 0; i < n; ++i)
        out += intParameter("P" + std::to_string(i), i);
    return out + "}\n";
}

std::string effectParameter(const char* filename)
{
    std::string out = "{ p\nname STR Shader\n{ Effect\n";
    // A null file name leaves the line out while the effect node stays, which gives the case of an
    // effect without a file.
    if (filename)
        out += std::string("filename STR ") + filename + "\n";
    return out + "cflags STR -DX\n}\n}\n";
}

std::string commands(int n, const std::string& type = "Clear", const std::string& body = "")
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += command("C" + std::to_string(i), type, body);
    return out;
}

std::string renderObjectsFromLight(const char* light, int extraParameters)
{
    // View 2 together with ViewSelect asks for the view of the named light. These two come on top
    // of the extra parameters: 17 extra make 19, and the light node the reader appends makes 20,
    // which still fits. With 18 extra the list is already full.
    return command("Shadow", "Render Objects",
                   parameters(extraParameters,
                              intParameter("View", 2) + "{ p\nname STR ViewSelect\nvalue STR " +
                                  light + "\n}\n"));
}

struct SSectionCase
{
    const char* what;
    std::string commands;
    // Compared with the scene's error string, so the wording has to match exactly.
    const char* error; // empty: the section reads
};

TEST(RenderCommandsReaderTest, LimitsAndRules)
{
    // Opens a block and never closes it, so each use raises the nesting depth by one.
    const std::string inBlock = command("B", "BeginBlock") + command("C", "Clear");
    // Limits are tested in pairs, at the last accepted count and one above it: 150 commands, 10
    // inputs, 5 outputs, 20 parameters and 50 effects. The 50 effects all name the same file, so
    // the limit counts uses and not distinct files. Light names are case-sensitive: "key" does not
    // find "Key", while "(none)" selects no light and is accepted. An open block at the end is
    // allowed, but an EndBlock at depth zero is an error that names its command.
    const SSectionCase cases[] = {
        {"150 commands", commands(150), ""},
        {"151 commands", commands(151), "Renderer: too much commands"},
        {"10 inputs", command("C", "Copy", connects("Inputs", 10)), ""},
        {"11 inputs", command("C", "Copy", connects("Inputs", 11)), "Renderer: too much inputs"},
        {"5 outputs", command("C", "Copy", connects("Outputs", 5)), ""},
        {"6 outputs", command("C", "Copy", connects("Outputs", 6)), "Renderer: too much outputs"},
        {"20 parameters", command("C", "Clear", parameters(20)), ""},
        {"21 parameters", command("C", "Clear", parameters(21)), "Renderer: too much parameters"},
        {"a node as value", command("C", "Clear", "{ Parameters\n{ p\nname STR X\n{ value\n}\n}\n}\n"),
         "Renderer: unknown param type"},
        {"an array as value",
         command("C", "Clear", "{ Parameters\n{ p\nname STR X\nvalue FP [\n1\n]\n}\n}\n"),
         "Renderer: unknown param type"},
        {"neither value nor effect", command("C", "Clear", "{ Parameters\n{ p\nname STR X\n}\n}\n"),
         "Renderer: unknown param type"},
        {"a track as value",
         command("C", "Clear", "{ Parameters\n{ p\nname STR X\nvalue FP_C RUN 2 1\n}\n}\n"),
         "Renderer: unknown param value type"},
        {"50 effects", commands(50, "Shader", "{ Parameters\n" + effectParameter("a.fx") + "}\n"),
         ""},
        {"51 effects",
         commands(50, "Shader", "{ Parameters\n" + effectParameter("a.fx") + "}\n") +
             command("Last", "Shader", "{ Parameters\n" + effectParameter("b.fx") + "}\n"),
         "Renderer: too much shaders"},
        {"an effect without file",
         command("S", "Shader", "{ Parameters\n" + effectParameter(nullptr) + "}\n"),
         "Renderer: failed to create effect"},
        {"a light view", renderObjectsFromLight("Rim Light", 0), ""},
        {"a light view on 19 parameters", renderObjectsFromLight("Key", 17), ""},
        {"no room for the light", renderObjectsFromLight("Key", 18),
         "Renderer: too much parameters to add extra"},
        {"an unknown light", renderObjectsFromLight("key", 0),
         "Renderer: cannot find light for Render Objects"},
        {"no light view selected", renderObjectsFromLight("(none)", 0), ""},
        {"blocks nest", inBlock + inBlock + command("E", "EndBlock") + command("F", "EndBlock"), ""},
        {"an open block", inBlock, ""},
        {"a stray EndBlock",
         inBlock + command("E", "EndBlock") + command("Stray", "EndBlock") + inBlock,
         "Renderer: EndBlock without BeginBlock in command 'Stray'"},
    };
    for (const SSectionCase& c : cases)
    {
        // The scene itself has to resolve in every case, even when its command section is refused.
        std::unique_ptr<SKeScene> scene = resolve(c.commands);
        ASSERT_TRUE(scene) << c.what;
        EXPECT_EQ(scene->renderCommandsError, c.error) << c.what;
        if (*c.error)
        {
            // Refusal is all or nothing: commands read before the error are not kept, and neither
            // are their effects.
            EXPECT_TRUE(scene->renderCommandList.commands.empty()) << c.what;
            EXPECT_TRUE(scene->commandEffects.empty()) << c.what;
        }
        else
        {
            // An accepted section gives one record for each command in the file, with none dropped
            // or merged.
            EXPECT_EQ(scene->renderCommandList.commands.size(), scene->commands.size()) << c.what;
        }
    }
}

TEST(RenderCommandsReaderTest, RecordsKeepNamesConnectionsAndParameterKinds)
{
    // One command carries every parameter kind that is checked below. Radius has two numbers but
    // is read as a single float, its first value 16; Tint with three numbers becomes a float
    // triple. I4 and U4 both end up as the integer kind.
    std::unique_ptr<SKeScene> scene = resolve(
        command("Glow#3", "Render Objects",
                "{ Inputs\n{ Source\nvalue STR Acc[]\n}\n}\n"
                "{ Outputs\n{ Color1\nvalue STR \"Display\"\n}\n}\n"
                "{ Parameters\n"
                "{ p\nname STR Tint\nvalue FP 0.5 0.25 1\n}\n"
                "{ p\nname STR Radius\nvalue FP 16 99\n}\n"
                "{ p\nname STR Technique\nvalue STR Deferred\n}\n"
                "{ p\nname STR RenderList\nvalue I4 -1\n}\n"
                "{ p\nname STR ShowSet\nvalue U4 6\n}\n"
                "{ p\nname STR View\nvalue I4 2\n}\n"
                "{ p\nname STR ViewSelect\nvalue STR Rim Light\n}\n" +
                    effectParameter("glow.fx") + "}\n"));
    ASSERT_TRUE(scene && scene->renderCommandsError.empty()) << scene->renderCommandsError;
    ASSERT_EQ(scene->renderCommandList.commands.size(), 1u);
    // The reference points into the scene's list, so it is valid only while the scene is alive and
    // its list unchanged.
    const SKeRenderCommand& c = scene->renderCommandList.commands[0];
    EXPECT_EQ(c.name, "Glow#3");
    EXPECT_EQ(c.type, "Render Objects");
    ASSERT_EQ(c.inputs.size(), 1u);
    EXPECT_EQ(c.inputs[0].slot, "Source");
    EXPECT_EQ(c.inputs[0].texture, "Acc[]");
    ASSERT_EQ(c.outputs.size(), 1u);
    EXPECT_EQ(c.outputs[0].slot, "Color1");
    EXPECT_EQ(c.outputs[0].texture, "Display");

    const SKeCommandParameter* tint = c.find("Tint");
    // The lookup result is used as a pointer and asserted here first; the lookups below are
    // dereferenced directly and rely on the names in the text above.
    ASSERT_TRUE(tint);
    EXPECT_EQ(tint->kind, KE_CMD_PARAM_FLOAT3);
    EXPECT_FLOAT_EQ(tint->value[1], 0.25f);
    EXPECT_FLOAT_EQ(tint->value[2], 1.0f);
    const SKeCommandParameter* radius = c.find("Radius");
    EXPECT_EQ(radius->kind, KE_CMD_PARAM_FLOAT);
    EXPECT_FLOAT_EQ(radius->value[0], 16.0f);
    EXPECT_EQ(c.find("Technique")->kind, KE_CMD_PARAM_STRING);
    EXPECT_EQ(c.find("Technique")->text, "Deferred");
    EXPECT_EQ(c.find("RenderList")->kind, KE_CMD_PARAM_INT);
    EXPECT_EQ(c.find("RenderList")->intValue, -1);
    EXPECT_EQ(c.find("ShowSet")->kind, KE_CMD_PARAM_INT);
    EXPECT_EQ(c.find("ShowSet")->intValue, 6);

    const SKeCommandParameter* shader = c.find("Shader");
    EXPECT_EQ(shader->kind, KE_CMD_PARAM_EFFECT);
    // The parameter holds an index into the scene's effect list and not the effect itself; 0 is
    // its first entry.
    ASSERT_EQ(shader->effect, 0);
    ASSERT_EQ(scene->commandEffects.size(), 1u);
    EXPECT_STREQ(scene->commandEffects[0].filename, "glow.fx");
    EXPECT_STREQ(scene->commandEffects[0].cflags, "-DX");

    // The light view's node comes last, after the file's own parameters.
    ASSERT_EQ(c.parameters.size(), 9u);
    EXPECT_EQ(c.parameters.back().name, "ViewNode");
    EXPECT_EQ(c.parameters.back().kind, KE_CMD_PARAM_LIGHT_NODE);
    // This is the light's index in the scene: "Rim Light" is the second light, so 1.
    EXPECT_EQ(c.parameters.back().lightNode, 1);
}

TEST(RenderCommandsReaderTest, NoSectionOrNoCommandsIsAnEmptyList)
{
    // The first text has no render command section at all and the second an empty one; both must
    // read without an error and give an empty list.
    for (const char* text : {"# no commands\n{ Scene\n}\n", "{ Scene\n{ KestRenderCommands\n}\n}\n"})
    {
        std::string error;
        std::unique_ptr<SKeScene> scene = keResolveScene(
            kfParse(std::vector<uint8_t>(text, text + std::strlen(text))), error);
        ASSERT_TRUE(scene) << text;
        EXPECT_TRUE(scene->renderCommandsError.empty());
        EXPECT_TRUE(scene->renderCommandList.commands.empty());
    }
}

// Text names are single tokens; a binary scene's names may hold blanks, and
// so a condition such as "#if !baking".
TEST(RenderCommandsReaderTest, BinaryNamesCarryConditions)
{
    KfDocumentBuilder builder(KF_FORM_BINARY);
    builder.openNode("Scene");
    builder.openNode("KestRenderCommands");
    builder.openNode("Commands");
    // The condition sits inside the node's name, between the plain name and the number in
    // brackets.
    builder.openNode(std::string("Glow #if !baking (3)"));
    // The value block owns its text, and the count is the length of "Glow", 4, without a
    // terminator.
    KfBlock type;
    type.owned = true;
    type.ownedText = "Glow";
    type.count = 4;
    builder.addValue("cmd", KF_STR, std::move(type));
    for (int i = 0; i < 3; ++i)
        builder.closeNode();
    KfDocumentPtr built = builder.finish({});
    ASSERT_TRUE(built);
    std::string error;
    // Writing and parsing again takes the name through the binary form, so the blanks have to
    // survive both directions.
    std::unique_ptr<SKeScene> scene = keResolveScene(kfParse(kfWriteBinary(*built)), error);
    ASSERT_TRUE(scene) << error;
    ASSERT_EQ(scene->renderCommandList.commands.size(), 1u);
    const SKeRenderCommand& glow = scene->renderCommandList.commands[0];
    EXPECT_EQ(glow.type, "Glow");
    std::string condition;
    // Extracts the condition from the command's name; it returns false when there is none.
    ASSERT_TRUE(keCommandCondition(glow.name, condition));
    CKeRenderExpression expression;
    // A compile result of 0 means success, and only then may the expression be evaluated.
    ASSERT_EQ(expression.compile(condition), 0);
    // The argument stands for baking: with 0 the negated condition holds and gives 1, with 1 it
    // gives 0.
    EXPECT_EQ(expression.evaluate(0), 1);
    EXPECT_EQ(expression.evaluate(1), 0);
}

// The registry's queries on loaded scenes: the effects counted are those of
// the list that was read.
TEST(RenderCommandsReaderTest, LoadedScenesAnswerTheirCommandsAndEffects)
{
    KeSceneTestContext context;
    ASSERT_TRUE(context.device);
    KeLogCapture log;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kest-cmds-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    const std::string shader = "{ Parameters\n" + effectParameter("a.fx") + "}\n";
    // The second file has a valid effect followed by a stray EndBlock, so its effect would be
    // counted if a refused section kept what was read before the error.
    const std::pair<const char*, std::string> files[] = {
        {"good.lws.ini", sceneText(command("A", "Shader", shader) + command("B", "Shader", shader))},
        {"bad.lws.ini", sceneText(command("A", "Shader", shader) + command("E", "EndBlock"))},
    };
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded.
    for (const auto& [name, text] : files)
        std::ofstream(dir / name) << text;

    ASSERT_EQ(keLoadScene(1, (dir / "good.lws.ini").c_str(), "good", {}), 0);
    ASSERT_EQ(keLoadScene(2, (dir / "bad.lws.ini").c_str(), "bad", {}), 0);
    // Both commands name the same effect file, yet the total is 2: effects are counted per use.
    EXPECT_EQ(keSceneTotalEffects(1), 2);
    ASSERT_TRUE(keSceneRenderCommands(1));
    EXPECT_EQ(keSceneRenderCommands(1)->commands.size(), 2u);
    // A refused section: the scene loads, its list is unusable.
    EXPECT_EQ(keSceneHasRenderCommands(2), 1);
    // The section exists, so the query above says 1, but the effect read before the error does not
    // count and the list comes back null. Callers must therefore check the list pointer even when
    // the scene has commands.
    EXPECT_EQ(keSceneTotalEffects(2), 0);
    EXPECT_EQ(keSceneRenderCommands(2), nullptr);
    // No scene was loaded under ID 3; the query answers null for it as well.
    EXPECT_EQ(keSceneRenderCommands(3), nullptr);
    keDeleteAllScenes();
    std::filesystem::remove_all(dir);
}
} // namespace
