/*
 * Finds scenes by ID in the registry the engine lends, and answers questions about them from their
 * parsed documents. The lent pointer is the one piece of shared state: without it there are no
 * slots and no load callback. keSceneSlot gives any valid slot, which loading needs to claim a
 * free one, while keUsedSceneSlot gives only a loaded scene. The getters go through query, which
 * turns a missing scene into a default value.
 */
#include "core/KeLog.h"
#include "scene/KeSceneSlot.h"
#include "scene/SKeSceneRegistry.h"

#include <algorithm>
#include <cmath>

namespace
{
// The engine's registry, lent through keUseSceneRegistry: a pointer, so the
// scene layer keeps no state of its own and needs no engine type.
SKeSceneRegistry* g_lent = nullptr;
} // namespace

void keUseSceneRegistry(SKeSceneRegistry* registry)
{
    // The deletion must come before the pointer changes, because keDeleteAllScenes walks the slots
    // of the registry that is lent now. Lending the same registry again keeps its scenes.
    if (g_lent && g_lent != registry)
        keDeleteAllScenes();
    g_lent = registry;
}

std::span<KeScene> keSceneSlots()
{
    if (!g_lent)
        return {};
    // A view of the registry's own slots, not a copy: changes made through it are changes to the
    // scenes.
    return g_lent->slots;
}

void keSetLoadSceneCallback(KeLoadSceneCallback callback, void* userData)
{
    if (!g_lent)
        return;
    g_lent->loadCallback = callback;
    g_lent->loadUserData = userData;
}

bool keLoadCancelledAt(int percent)
{
    // With no registry or no callback this is false, and a load runs to its end.
    return g_lent && g_lent->loadCallback &&
           g_lent->loadCallback(percent, g_lent->loadUserData) != 0;
}

KeScene* keSceneSlot(int id)
{
    // A negative ID would index before the slots.
    if (id < 0 || id >= KE_MAX_SCENES)
    {
        keLog(KE_LOG_ERROR, "Invalid Scene ID %d", id);
        return nullptr;
    }
    if (!g_lent)
    {
        keLog(KE_LOG_ERROR, "Scene ID %d: no engine", id);
        return nullptr;
    }
    return &g_lent->slots[size_t(id)];
}

KeScene* keUsedSceneSlot(int id)
{
    KeScene* scene = keSceneSlot(id);
    // An empty slot is reported and treated like a bad ID, so callers need only one null test.
    if (scene && !scene->inUse)
    {
        keLog(KE_LOG_ERROR, "Scene ID %d does not exist", id);
        return nullptr;
    }
    return scene;
}

void keResetProcessingCache(KeScene& scene)
{
    scene.processingCache.fill(KE_NOT_SENT);
}

int keSceneExist(int id)
{
    // Unlike keUsedSceneSlot this logs nothing, so it suits asking about an ID that may well be
    // free.
    return g_lent && id >= 0 && id < KE_MAX_SCENES && g_lent->slots[size_t(id)].inUse ? 1 : 0;
}

namespace
{
const SKeScene* record(int id)
{
    const KeScene* scene = keUsedSceneSlot(id);
    return scene ? scene->document.get() : nullptr;
}

// The type of none fixes the result type, and none is returned when the ID has no loaded scene,
// after keUsedSceneSlot has logged it.
template <class Value, class Read> Value query(int id, Value none, Read read)
{
    const SKeScene* scene = record(id);
    return scene ? read(*scene) : none;
}
} // namespace

float keSceneFps(int id)
{
    return query(id, 0.0f, [](const SKeScene& s) { return s.info.framesPerSecond; });
}

int keSceneFrameStart(int id)
{
    return query(id, 0, [](const SKeScene& s) { return s.info.frameStart; });
}

int keSceneFrameEnd(int id)
{
    return query(id, 0, [](const SKeScene& s) { return s.info.frameEnd; });
}

int keSceneAnimTimeEnd(int id)
{
    return query(id, 0,
                 [](const SKeScene& s)
                 {
                     // The rate is cut to a whole number for this test only, so a rate below 1
                     // gives 0 as well; the division uses the full rate.
                     const int fps = int(s.info.framesPerSecond);
                     if (fps == 0)
                         return 0;
                     // Frames 50 to 150 at 25 per second give 100 * 1000 / 25 = 4000 ms. The
                     // 64-bit difference cannot overflow where two ints could.
                     const double ms = double(int64_t(s.info.frameEnd) - s.info.frameStart) *
                                       1000.0 / double(s.info.framesPerSecond);
                     // Converting a double outside the int range is undefined, hence the clamp to
                     // its limits.
                     return int(std::clamp(ms, -2147483648.0, 2147483647.0));
                 });
}

int keSceneIsAnimated(int id)
{
    // The end must lie more than 2 frames after the start: 0 to 2 counts as still, 0 to 3 as
    // animated.
    return query(id, 0,
                 [](const SKeScene& s)
                 { return int64_t(s.info.frameEnd) - s.info.frameStart > 2 ? 1 : 0; });
}

int keSceneTotalObjects(int id)
{
    return query(id, 0, [](const SKeScene& s) { return int(s.objects.size()); });
}

int keSceneTotalLights(int id)
{
    return query(id, 0, [](const SKeScene& s) { return int(s.lights.size()); });
}

int keSceneTotalFxEmitters(int id)
{
    return query(id, 0, [](const SKeScene& s) { return int(s.fxEmitters.size()); });
}

int keSceneTotalCubeMaps(int id)
{
    return query(id, 0, [](const SKeScene& s) { return int(s.cubeMaps.size()); });
}

int keSceneTotalCameraShaders(int id)
{
    return query(id, 0, [](const SKeScene& s) { return int(s.postProcs.size()); });
}

int keSceneTotalEffects(int id)
{
    // The effects the render commands' parameters name (none when the
    // section was refused), not the commands.
    return query(id, 0, [](const SKeScene& s) { return int(s.commandEffects.size()); });
}

int keSceneHasProbes(int id)
{
    return query(id, 0, [](const SKeScene& s) { return s.useProbes ? 1 : 0; });
}

int keSceneHasRenderCommands(int id)
{
    return query(id, 0, [](const SKeScene& s) { return s.commands.empty() ? 0 : 1; });
}

const char* keSceneMusicName(int id)
{
    return query(id, static_cast<const char*>(nullptr),
                 [](const SKeScene& s) -> const char*
                 { return s.info.loadAudio && *s.info.loadAudio ? s.info.loadAudio : nullptr; });
}

int keSceneMusicOffset(int id)
{
    return query(id, 0,
                 [](const SKeScene& s)
                 {
                     // No frame rate gives no offset rather than a division by zero.
                     if (s.info.framesPerSecond == 0)
                         return 0;
                     // The scene's start in seconds less the audio's start: frame 50 at 25 per
                     // second is 2 s, and an audioStartTime of 0.5 gives 1500 ms. The result is
                     // negative when the audio starts later than the scene.
                     const double ms = (double(s.info.frameStart) / s.info.framesPerSecond -
                                        double(s.info.audioStartTime)) *
                                       1000.0;
                     // The clamp below does not catch a NaN, so values that are not finite give 0
                     // first.
                     if (!std::isfinite(ms))
                         return 0;
                     return int(std::clamp(ms, -2147483648.0, 2147483647.0));
                 });
}
