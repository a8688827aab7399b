// Reads a scene's "KestRenderCommands" section into the command records the
// command renderer is built from, with the section's limits.
//
// Where the result lives: keResolveScene reads the section of every scene it
// resolves, so a loaded scene's SKeScene holds
// - renderCommandList: the commands (empty when the section is absent or
//   could not be read),
// - commandEffects: the effect descriptions the "Effect" parameters named,
//   in order; a KE_CMD_PARAM_EFFECT parameter's `effect` indexes this list,
//   and the scene registers entry i as camera effect effectBase + i,
// - renderCommandsError: empty, or the reason the section was refused (the
//   text "Load renderer from scene failed : %s" reports).
// keSceneRenderCommands(id) gives the list of a loaded scene for the renderer.
//
// Effects are checked, not built, here: building needs the device and the
// effect ID table, so a description is refused with "Renderer: failed to
// create effect" only when it has no effect file; one whose file then fails
// to build is reported when the scene registers it.
#pragma once

#include "render/SKeRenderCommand.h"
#include "scene/KeSceneSchema.h"

#include <string>
#include <vector>

// Fills outList and outEffects from the resolved scene's section. False with
// outError set (the section's own messages, such as "Renderer: too much
// commands") when the section breaks a limit or a rule; the outputs are then
// cleared, since a partial list is unusable. A scene without the section, or
// without its "Commands", reads as an empty list.
bool keReadRenderCommands(const SKeScene& scene, SKeRenderCommandList& outList,
                          std::vector<SKeSceneEffect>& outEffects, std::string& outError);

// The command list of a loaded scene; null when the scene does not exist, has
// no commands or its section was refused.
const SKeRenderCommandList* keSceneRenderCommands(int sceneId);
