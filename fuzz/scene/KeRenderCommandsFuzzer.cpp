/*
 * Wraps arbitrary bytes in a small scene with two lights, resolves it, and feeds each command it
 * yields to the code that would later use it. Names, connected textures and string parameters go
 * through the condition, expression and reference parsers, while effect and light indices are
 * checked against the scene's lists. Input that does not resolve to a scene ends the run early.
 */
#include "core/KeLog.h"
#include "kf/KfLoad.h"
#include "render/KeRenderExpression.h"
#include "render/KeRendererTextures.h"
#include "render/KeTextureReference.h"
#include "scene/KeRenderCommandsReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
void fuzzExpression(std::string_view text)
{
    CKeRenderExpression expression;
    if (expression.compile(text) != 0)
        return;
    // The volatile sink keeps the compiler from dropping the two evaluations, whose value does not
    // matter here.
    volatile double sink = expression.evaluate(0) + expression.evaluate(1);
    (void)sink;
}

// A command name or any text: its condition, and the text as a whole
// expression and as a reference.
void fuzzText(const std::string& text)
{
    std::string condition;
    if (keCommandCondition(text, condition))
        fuzzExpression(condition);
    fuzzExpression(text);
    for (const bool asOutput : {false, true})
    {
        SKeTextureReference ref;
        std::string error;
        if (!keParseTextureReference(text, asOutput, ref, error))
            continue;
        // Both ends of the set are named. The member index counts from first, so a set running
        // from 2 to 5 is asked for members 0 and 3.
        if (ref.kind == KE_TEXREF_FLIPFLOP || ref.kind == KE_TEXREF_ROTATING)
        {
            volatile size_t sink = keTextureSetMemberName(ref, 0).size() +
                                   keTextureSetMemberName(ref, ref.last - ref.first).size();
            (void)sink;
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    keSetPrintSink([](std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Scene, KestRenderCommands and Commands are left open, so the input continues inside Commands
    // and may close them itself. The two lights give light parameters something to refer to.
    static const char header[] = "# fuzz render commands\n"
                                 "{ Scene\n{ Lights\n{ L\nname STR Key\n}\n{ L\nname STR Rim\n}\n}\n"
                                 "{ KestRenderCommands\n{ Commands\n";
    // The - 1 leaves out the literal's final NUL, which would otherwise sit between the header and
    // the input.
    std::vector<uint8_t> buffer(header, header + sizeof header - 1);
    buffer.insert(buffer.end(), data, data + size);
    std::string error;
    std::unique_ptr<SKeScene> scene = keResolveScene(kfParse(std::move(buffer)), error);
    if (!scene)
        return 0;
    for (const SKeRenderCommand& command : scene->renderCommandList.commands)
    {
        fuzzText(command.name);
        for (const auto* connects : {&command.inputs, &command.outputs})
            for (const SKeCommandConnect& connect : *connects)
                fuzzText(connect.texture);
        for (const SKeCommandParameter& parameter : command.parameters)
        {
            if (parameter.kind == KE_CMD_PARAM_STRING)
                fuzzText(parameter.text);
            if (parameter.kind == KE_CMD_PARAM_EFFECT &&
                size_t(parameter.effect) >= scene->commandEffects.size())
                __builtin_trap(); // an effect index past the scene's list
            // The cast turns a negative index into a huge one, so this single comparison catches
            // both ends of the range.
            if (parameter.kind == KE_CMD_PARAM_LIGHT_NODE &&
                size_t(parameter.lightNode) >= scene->lights.size())
                __builtin_trap();
        }
        SKeRendererTextureSpec spec;
        keRendererTextureSpec(command, {1280, 720}, std::nullopt, spec);
    }
    return 0;
}
