// Renderers made from scenes' render command lists, kept in the renderer ID
// table, and the steps of loading one from a scene: the command effects
// become camera effects at the scene's effect IDs, then the command renderer
// is built under the scene's renderer ID and drawn with while it is shown.
#pragma once

#include "core/KeIrrPtr.h"
#include "render/IKeRenderer.h"
#include "render/SKeRenderCommand.h"

#include <cstdint>
#include <string>

struct KeScene;

struct SKeRendererRecord
{
    KeIrrPtr<IKeRenderer> renderer;
};

// Converts the records (effect parameters name camera effect
// effectBaseId + index, light parameters light lightBaseId + index; a
// missing one drops its parameter with a message) and builds the command
// renderer on the current advanced context under rendererId. 0 done, -1
// failed (logged).
int keCreateSceneRenderer(int rendererId, int effectBaseId, int lightBaseId,
                          const SKeRenderCommandList& commands);
bool keRendererExist(int id);
IKeRenderer* keRendererObject(int id);
void keDeleteRenderer(int id);
void keReleaseRendererRecord(int32_t id, void* record);

// Loads the renderer of a scene that has render commands: its textures, its
// command effects, then the renderer. Failures are warnings; the scene then
// draws with the engine's renderer. False when no renderer was made.
bool keLoadSceneRenderer(KeScene& scene);
// Deletes what keLoadSceneRenderer made.
void keDeleteSceneRenderer(KeScene& scene);
// Draws with the scene's renderer (shown) or the engine's again (hidden).
void keSelectSceneRenderer(const KeScene& scene, bool shown);
