/*
 * Turns a list of render commands into a renderer stored by ID, and ties that renderer to the
 * loading, showing and deleting of a scene. Command parameters arrive with indices relative to a
 * base ID; these are looked up in the effect and light tables and rewritten as positions in two
 * pointer lists handed to the renderer manager. Scene loading runs in a fixed order of textures,
 * command effects, renderer, because building the renderer looks up effects already in their
 * table. Deletion goes the other way, renderer first. The renderer table comes from the scene
 * context and may be null, which the callers check.
 */
#include "scene/KeSceneRenderer.h"

#include "core/KeLog.h"
#include "render/CKeRendererManager.h"
#include "render/KeRendererTextures.h"
#include "render/KeRendering.h"
#include "scene/KeEffects.h"
#include "scene/KeLights.h"
#include "scene/KeSceneContext.h"
#include "scene/KeSceneSlot.h"

#include <memory>
#include <vector>

namespace
{
KeIdTable* rendererTable()
{
    return keSceneContext().renderers;
}

CKeEffect* cameraEffect(int id)
{
    const KeIdTable* table = keSceneContext().cameraEffects;
    const auto* record = table ? keIdTableGetAs<SKeCameraEffectRecord>(*table, id) : nullptr;
    return record ? record->effect.get() : nullptr;
}

// The records with their effect and light parameters pointing into the
// two lists the renderer is handed; parameters whose effect or light does
// not exist are dropped.
std::vector<SKeRenderCommand> convert(const SKeRenderCommandList& commands, int effectBaseId,
                                      int lightBaseId, std::vector<CKeEffect*>& effects,
                                      std::vector<irr::scene::ILightSceneNode*>& lights)
{
    // Works on a copy, so the caller's list keeps its base-relative indices and can be converted
    // again.
    std::vector<SKeRenderCommand> out = commands.commands;
    for (SKeRenderCommand& command : out)
    {
        // Survivors are gathered in a new list, which keeps their order and avoids erasing from
        // the vector being walked.
        std::vector<SKeCommandParameter> kept;
        for (SKeCommandParameter& p : command.parameters)
        {
            if (p.kind == KE_CMD_PARAM_EFFECT)
            {
                CKeEffect* effect = cameraEffect(effectBaseId + p.effect);
                if (!effect)
                {
                    keLog(KE_LOG_WARN, "Renderer Command : missing effect for param '%s'",
                          p.name.c_str());
                    continue;
                }
                // The index changes meaning here, from an offset to the base ID to a position in
                // effects. With effectBaseId 100 and p.effect 2, effect 102 is looked up; if it is
                // the first one found, p.effect becomes 0. An effect named by two parameters is
                // listed twice.
                p.effect = int(effects.size());
                effects.push_back(effect);
            }
            else if (p.kind == KE_CMD_PARAM_LIGHT_NODE)
            {
                const int id = lightBaseId + p.lightNode;
                // Existence is checked first, so keGetLightNode is called just for IDs that are in
                // use.
                irr::scene::ILightSceneNode* light =
                    keLightExist(id) ? keGetLightNode(id) : nullptr;
                if (!light)
                {
                    keLog(KE_LOG_WARN, "Renderer Command : missing light %d for param '%s'", id,
                          p.name.c_str());
                    continue;
                }
                p.lightNode = int(lights.size());
                lights.push_back(light);
            }
            kept.push_back(std::move(p));
        }
        // A command that loses parameters still stays in the list, even with none left.
        command.parameters = std::move(kept);
    }
    return out;
}
// Declared ahead so that keCreateSceneRenderer can call it before its definition below.
bool createRenderer(int rendererId, int effectBaseId, int lightBaseId,
                    const SKeRenderCommandList& commands, std::string& error);
} // namespace

int keCreateSceneRenderer(int rendererId, int effectBaseId, int lightBaseId,
                          const SKeRenderCommandList& commands)
{
    std::string error;
    if (createRenderer(rendererId, effectBaseId, lightBaseId, commands, error))
        return 0;
    keLog(KE_LOG_ERROR, "%s", error.c_str());
    return -1;
}

namespace
{
bool createRenderer(int rendererId, int effectBaseId, int lightBaseId,
                    const SKeRenderCommandList& commands, std::string& error)
{
    KeIdTable* table = rendererTable();
    if (!table)
    {
        error = "Failed to create renderer";
        return false;
    }
    // The negative test comes first, so the table is not searched with a negative ID.
    if (rendererId < 0 || keIdTableGet(*table, rendererId))
    {
        error = "invalid Renderer ID " + std::to_string(rendererId) + " : " +
                (rendererId < 0 ? "negative ID" : "ID already in use");
        return false;
    }
    // The cast gives null when the current manager is of another type, which then fails like a
    // missing context.
    auto* manager = dynamic_cast<CKeRendererManager*>(keRendererManager());
    IKeRendererCtx* context = keRendererContext();
    if (!manager || !keAdvancedRendering() || !context)
    {
        error = "Failed to create renderer, context not avaiable";
        return false;
    }
    std::vector<CKeEffect*> effects;
    std::vector<irr::scene::ILightSceneNode*> lights;
    // The two lists are filled as a side effect of the conversion, so it must finish before they
    // are passed on. They hold plain pointers and own nothing.
    const std::vector<SKeRenderCommand> records =
        convert(commands, effectBaseId, lightBaseId, effects, lights);
    auto record = std::make_unique<SKeRendererRecord>();
    record->renderer = manager->createRendererCommands(context, records, effects, lights);
    if (!record->renderer)
    {
        error = "Failed to create renderer, bad command list";
        return false;
    }
    if (keIdTableInsertRecord(*table, rendererId, record) != 0)
    {
        error = "invalid Renderer ID " + std::to_string(rendererId) + " : " + keIdLastError(table);
        return false;
    }
    return true;
}
} // namespace

bool keRendererExist(int id)
{
    const KeIdTable* table = rendererTable();
    return table && keIdTableGet(*table, id) != nullptr;
}

IKeRenderer* keRendererObject(int id)
{
    const KeIdTable* table = rendererTable();
    const auto* record = table ? keIdTableGetAs<SKeRendererRecord>(*table, id) : nullptr;
    return record ? record->renderer.get() : nullptr;
}

// Taking the record out of the table leaves the ID empty at once, while the local pointer keeps
// the renderer alive through the comparison and the deselection. It is destroyed when the function
// returns.
void keDeleteRenderer(int id)
{
    KeIdTable* table = rendererTable();
    if (!table)
        return;
    std::unique_ptr<SKeRendererRecord> record = keIdTableTakeRecord<SKeRendererRecord>(*table, id);
    // A renderer being drawn with is let go of first.
    if (record && keCurrentRenderer() == record->renderer.get())
        keSelectRenderer(nullptr);
}

void keReleaseRendererRecord(int32_t id, void* record)
{
    (void)id;
    // The cast back to the real type is needed for the record's destructor to run and let go of
    // its renderer.
    delete static_cast<SKeRendererRecord*>(record);
}

bool keLoadSceneRenderer(KeScene& scene)
{
    const SKeScene& record = *scene.document;
    if (!record.renderCommandsError.empty())
    {
        keLog(KE_LOG_WARN, "Load renderer from scene failed : %s",
              record.renderCommandsError.c_str());
        return false;
    }
    // A scene without commands is an ordinary case, so it returns false without a message.
    if (record.renderCommandList.commands.empty())
        return false;
    if (!keCreateRendererTextures(record.renderCommandList))
    {
        keLog(KE_LOG_WARN, "Create renderer textures failed : keCreateRendererTextures failed");
        return false;
    }
    for (size_t i = 0; i < record.commandEffects.size(); ++i)
    {
        // The document is read through a const reference, so the silent flag is set on a copy of
        // the parameters.
        KeEffectParams params(record.commandEffects[i]);
        params.silentErrors = record.info.effectSilentParamError != 0;
        const int id = scene.ids.effectBase + int(i);
        // One failed effect ends the loop but not the load. If the second of three fails at base
        // 200, 201 and 202 are not made here, and convert drops the parameters naming them unless
        // those IDs hold effects already.
        if (keMakeCameraEffectFromFile(id, params.file.c_str(), params.compileFlags.c_str()) != 0)
            break;
        keSetCameraEffectParams(id, params, true);
    }
    std::string error;
    if (!createRenderer(scene.ids.rendererId, scene.ids.effectBase, scene.ids.lightBase,
                        record.renderCommandList, error))
    {
        keLog(KE_LOG_WARN, "Load renderer from scene failed : %s", error.c_str());
        keLog(KE_LOG_WARN, "The scene draws with the engine's renderer");
        // Effects made above stay in their table until keDeleteSceneRenderer runs.
        return false;
    }
    scene.hasRenderer = true;
    return true;
}

void keDeleteSceneRenderer(KeScene& scene)
{
    if (!scene.document)
        return;
    // The renderer was built with plain pointers to the effects, so it goes before them.
    if (scene.hasRenderer)
        keDeleteRenderer(scene.ids.rendererId);
    scene.hasRenderer = false;
    // Runs even when no renderer was made, since loading can fail after creating effects. The
    // existence check covers a loop that stopped early.
    for (size_t i = 0; i < scene.document->commandEffects.size(); ++i)
        if (keCameraEffectExist(scene.ids.effectBase + int(i)))
            keDeleteCameraEffect(scene.ids.effectBase + int(i));
}

void keSelectSceneRenderer(const KeScene& scene, bool shown)
{
    if (!scene.hasRenderer)
        return;
    IKeRenderer* renderer = keRendererObject(scene.ids.rendererId);
    if (shown)
        keSelectRenderer(renderer);
    else if (renderer && keCurrentRenderer() == renderer)
        keSelectRenderer(nullptr);
}
