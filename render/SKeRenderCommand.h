// A scene's frame as a list of render commands: the records the scene
// reader fills from the "KestRenderCommands" section and the command
// renderer builds its commands from.
#pragma once

#include <string>
#include <vector>

enum KeCommandParameterKind : int
{
    KE_CMD_PARAM_FLOAT,
    KE_CMD_PARAM_FLOAT3,
    KE_CMD_PARAM_STRING,
    KE_CMD_PARAM_INT,
    KE_CMD_PARAM_EFFECT,     // index into the list's effects
    KE_CMD_PARAM_LIGHT_NODE, // index of a scene light
};

// One input or output: its slot name and the texture reference it names.
struct SKeCommandConnect
{
    std::string slot;
    std::string texture;
};

struct SKeCommandParameter
{
    std::string name;
    KeCommandParameterKind kind = KE_CMD_PARAM_INT;
    float value[3] = {0, 0, 0}; // float uses value[0]
    int intValue = 0;
    std::string text;
    int effect = -1;    // KE_CMD_PARAM_EFFECT: index into the scene's command effects
    int lightNode = -1; // KE_CMD_PARAM_LIGHT_NODE: index of the scene light
};

struct SKeRenderCommand
{
    std::string name;
    std::string type; // the "cmd" string
    std::vector<SKeCommandConnect> inputs;
    std::vector<SKeCommandConnect> outputs;
    std::vector<SKeCommandParameter> parameters;

    // The parameter of that name, or null.
    const SKeCommandParameter* find(const char* parameterName) const
    {
        for (const SKeCommandParameter& p : parameters)
            if (p.name == parameterName)
                return &p;
        return nullptr;
    }
};

// The commands of a scene in list order. The effects their "Effect"
// parameters build are kept by the scene; KE_CMD_PARAM_EFFECT indexes them,
// and they are registered as camera effects effectBaseId + index.
// A list the scene reader accepted holds at most KE_RENDER_COMMANDS_MAX
// commands, each within the input, output and parameter limits (a light
// view's appended "ViewNode" included); every effect index is below the
// scene's effect count and every light index below its light count (the
// light's ID is lightBaseId + index); no "EndBlock" comes without an open
// "BeginBlock" before it, though a "BeginBlock" may stay open to the end.
// Names, types, slot names and references are the file's text, unchecked.
struct SKeRenderCommandList
{
    std::vector<SKeRenderCommand> commands;
};

// Limits of the section.
constexpr int KE_RENDER_COMMANDS_MAX = 150;
constexpr int KE_RENDER_COMMAND_INPUTS_MAX = 10;
constexpr int KE_RENDER_COMMAND_OUTPUTS_MAX = 5;
constexpr int KE_RENDER_COMMAND_PARAMETERS_MAX = 20;
constexpr int KE_RENDER_COMMAND_EFFECTS_MAX = 50;

// A parsed texture reference ("Display", "Name", "Name[]", "Name[o:a-b]",
// "Name[a-b%N]", …).
enum KeTextureReferenceKind : int
{
    KE_TEXREF_DISPLAY,
    KE_TEXREF_PLAIN,
    KE_TEXREF_FLIPFLOP,
    KE_TEXREF_ROTATING,
};

struct SKeTextureReference
{
    KeTextureReferenceKind kind = KE_TEXREF_PLAIN;
    std::string base; // the texture name for plain, the base name for sets
    int first = 0;    // a
    int last = 1;     // b (inclusive); first..last holds last - first + 1 textures
    int offset = 0;   // o
    int period = 0;   // N of a rotating set
};
