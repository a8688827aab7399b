/*
 * Turns a scene's parsed command section into command records plus the effect descriptions they
 * refer to, checking limits and block nesting on the way. keReadRenderCommands runs one
 * KeCommandsReader over the section: read takes the entries in file order, readCommand fills one
 * record, and readParameter and readEffect fill its values. The reader appends straight to the
 * caller's two lists, so an error part way leaves them half filled until keReadRenderCommands
 * clears them. keSceneRenderCommands parses nothing and hands out the list a loaded scene already
 * holds.
 */
#include "scene/KeRenderCommandsReader.h"

#include "scene/KeSceneSlot.h"

#include <cstring>

namespace
{
// Replaces a null string by an empty one, because building a std::string from a null pointer is
// undefined.
const char* textOf(const KfNode* node)
{
    const char* text = kfString(node);
    return text ? text : "";
}

// The slot name and texture reference of each child of "Inputs" or "Outputs".
std::vector<SKeCommandConnect> readConnects(const KfNode* list)
{
    std::vector<SKeCommandConnect> connects;
    for (uint32_t i = 0; i < kfChildCount(list); ++i)
    {
        const KfNode* entry = kfChild(list, i);
        connects.push_back({entry->name, textOf(kfFind(entry, "value"))});
    }
    return connects;
}

class KeCommandsReader
{
public:
    KeCommandsReader(const SKeScene& scene, SKeRenderCommandList& list,
                     std::vector<SKeSceneEffect>& effects)
        : scene_(scene), list_(list), effects_(effects)
    {
    }

    bool read(std::string& outError)
    {
        const KfNode* commands = kfFind(scene_.renderCommands, "Commands");
        if (kfChildCount(commands) > uint32_t(KE_RENDER_COMMANDS_MAX))
            return fail("Renderer: too much commands", outError);
        // Number of blocks open at this point of the list. The test below compares before it
        // decrements: for BeginBlock, EndBlock, EndBlock the count goes to 1, then 0, and the
        // third command finds 0 and is refused.
        int openBlocks = 0;
        for (uint32_t i = 0; i < kfChildCount(commands); ++i)
        {
            SKeRenderCommand command;
            if (!readCommand(kfChild(commands, i), command, outError))
                return false;
            // A stray "EndBlock" would close a block that some other part of
            // the list opened, which no author means: refused at load.
            if (command.type == "BeginBlock")
                ++openBlocks;
            else if (command.type == "EndBlock" && openBlocks-- == 0)
                return fail("Renderer: EndBlock without BeginBlock in command '" + command.name +
                                "'",
                            outError);
            list_.commands.push_back(std::move(command));
        }
        return true;
    }

private:
    bool fail(const std::string& message, std::string& outError)
    {
        outError = message;
        return false;
    }

    bool readCommand(const KfNode* entry, SKeRenderCommand& command, std::string& outError)
    {
        command.name = entry->name;
        command.type = textOf(kfFind(entry, "cmd"));
        const KfNode* inputs = kfFind(entry, "Inputs");
        const KfNode* outputs = kfFind(entry, "Outputs");
        const KfNode* parameters = kfFind(entry, "Parameters");
        // The limits are tested before the lists are copied, and a count equal to its limit
        // passes.
        if (kfChildCount(inputs) > uint32_t(KE_RENDER_COMMAND_INPUTS_MAX))
            return fail("Renderer: too much inputs", outError);
        if (kfChildCount(outputs) > uint32_t(KE_RENDER_COMMAND_OUTPUTS_MAX))
            return fail("Renderer: too much outputs", outError);
        if (kfChildCount(parameters) > uint32_t(KE_RENDER_COMMAND_PARAMETERS_MAX))
            return fail("Renderer: too much parameters", outError);
        command.inputs = readConnects(inputs);
        command.outputs = readConnects(outputs);
        for (uint32_t i = 0; i < kfChildCount(parameters); ++i)
        {
            SKeCommandParameter parameter;
            if (!readParameter(kfChild(parameters, i), parameter, outError))
                return false;
            command.parameters.push_back(std::move(parameter));
        }
        // Has to follow the parameter loop, since addLightView looks the parameters up by name and
        // may append one more.
        if (command.type == "Render Objects")
            return addLightView(command, outError);
        return true;
    }

    bool readParameter(const KfNode* entry, SKeCommandParameter& parameter,
                       std::string& outError)
    {
        parameter.name = textOf(kfFind(entry, "name"));
        const KfNode* value = kfFind(entry, "value");
        // Without a "value" the parameter has to be an effect. readEffect gets the whole entry
        // rather than its "Effect" child, because that is the node keResolveSceneEffect is given.
        if (!value)
        {
            const KfNode* effect = kfFind(entry, "Effect");
            if (!effect)
                return fail("Renderer: unknown param type", outError);
            return readEffect(entry, parameter, outError);
        }
        if (value->kind != KF_VALUE)
            return fail("Renderer: unknown param type", outError);
        switch (value->type)
        {
        case KF_FP:
            // Exactly three floats make a FLOAT3. Other counts keep the first float and zero the
            // rest, so a value of 0.5 and 0.25 is stored as 0.5, 0, 0.
            parameter.kind = kfCount(value) == 3 ? KE_CMD_PARAM_FLOAT3 : KE_CMD_PARAM_FLOAT;
            for (uint32_t i = 0; i < 3; ++i)
                parameter.value[i] = kfFloatItem(value, i);
            if (parameter.kind == KE_CMD_PARAM_FLOAT)
                parameter.value[1] = parameter.value[2] = 0;
            return true;
        case KF_STR:
            parameter.kind = KE_CMD_PARAM_STRING;
            parameter.text = textOf(value);
            return true;
        case KF_I4:
        case KF_U4:
            parameter.kind = KE_CMD_PARAM_INT;
            parameter.intValue = kfInt(value);
            return true;
        default:
            return fail("Renderer: unknown param value type", outError);
        }
    }

    bool readEffect(const KfNode* entry, SKeCommandParameter& parameter, std::string& outError)
    {
        // Tested with >= because one more effect is about to be added. The count runs over the
        // whole section, not over one command.
        if (effects_.size() >= size_t(KE_RENDER_COMMAND_EFFECTS_MAX))
            return fail("Renderer: too much shaders", outError);
        SKeSceneEffect effect = keResolveSceneEffect(entry);
        // Nothing can be built from a description without its effect file.
        if (effect.entry->kind != KF_NODE || !effect.filename || !*effect.filename)
            return fail("Renderer: failed to create effect", outError);
        parameter.kind = KE_CMD_PARAM_EFFECT;
        // The index is taken before the push: with two effects stored, the new one lands at index
        // 2.
        parameter.effect = int(effects_.size());
        effects_.push_back(std::move(effect));
        return true;
    }

    // A "Render Objects" seen from a light names it by "ViewSelect"; the
    // renderer gets the light's index as "ViewNode".
    bool addLightView(SKeRenderCommand& command, std::string& outError)
    {
        // The view is a light's when "View" is 2, stored as an integer or as a float. For other
        // views, or when "ViewSelect" is absent, not a string or "(none)", the command passes
        // unchanged.
        const SKeCommandParameter* view = command.find("View");
        const bool lightView =
            view && ((view->kind == KE_CMD_PARAM_INT && view->intValue == 2) ||
                     (view->kind == KE_CMD_PARAM_FLOAT && view->value[0] == 2.0f));
        const SKeCommandParameter* select = command.find("ViewSelect");
        if (!lightView || !select || select->kind != KE_CMD_PARAM_STRING ||
            select->text == "(none)")
            return true;
        // A command with exactly the maximum number of parameters got through readCommand, but has
        // no room for the added one.
        if (command.parameters.size() >= size_t(KE_RENDER_COMMAND_PARAMETERS_MAX))
            return fail("Renderer: too much parameters to add extra", outError);
        for (size_t i = 0; i < scene_.lights.size(); ++i)
        {
            const char* name = scene_.lights[i].name;
            // When lights share a name, the first in the scene's list is taken.
            if (name && select->text == name)
            {
                SKeCommandParameter node;
                node.name = "ViewNode";
                node.kind = KE_CMD_PARAM_LIGHT_NODE;
                node.lightNode = int(i);
                command.parameters.push_back(std::move(node));
                return true;
            }
        }
        return fail("Renderer: cannot find light for Render Objects", outError);
    }

    const SKeScene& scene_;
    SKeRenderCommandList& list_;
    std::vector<SKeSceneEffect>& effects_;
};
} // namespace

bool keReadRenderCommands(const SKeScene& scene, SKeRenderCommandList& outList,
                          std::vector<SKeSceneEffect>& outEffects, std::string& outError)
{
    // The lists must start empty: readEffect numbers effects by the current list size, so leftover
    // entries would shift the indexes.
    outList = SKeRenderCommandList();
    outEffects.clear();
    if (KeCommandsReader(scene, outList, outEffects).read(outError))
        return true;
    outList = SKeRenderCommandList();
    outEffects.clear();
    return false;
}

const SKeRenderCommandList* keSceneRenderCommands(int sceneId)
{
    // The result points into the scene's document, so it must not be used once that document is
    // gone.
    const KeScene* scene = keUsedSceneSlot(sceneId);
    if (!scene || !scene->document || scene->document->renderCommandList.commands.empty())
        return nullptr;
    return &scene->document->renderCommandList;
}
