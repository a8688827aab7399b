// Scenes by caller-chosen ID: a scene file becomes objects and lights at
// consecutive IDs from the bases the caller gives, is shown, hidden and
// animated at any time in milliseconds, reloaded in place and deleted.
#pragma once

#include <cstdint>

constexpr int KE_MAX_SCENES = 60;

// Which consecutive IDs a scene fills, and how it is loaded.
struct SKeSceneLoadIds
{
    int objectBase = 0;
    int lightBase = 0;
    int emitterBase = 0;
    int cubeMapBase = 0;
    int cameraEffectBase = 0;
    int rendererId = 0;
    int effectBase = 0;
    bool shareMeshes = true; // passed through; sharing is always allowed
    bool lockToCamera = false;
    int probesId = 0;
};

// 0 on success, -1 on failure, 1 when the load callback cancelled it.
int keLoadScene(int id, const char* path, const char* name, const SKeSceneLoadIds& ids);
void keDeleteScene(int id);
void keDeleteAllScenes();
void keShowScene(int id);
void keHideScene(int id);
void keAnimateScene(int id, int ms);
void keAnimateSceneObject(int id, int ms, int objectId);
void keAnimateSceneProcessing(int id, int ms);
void keAnimateSceneCameraShaders(int id, int ms);
void kePrepareSceneRender(int id);
// flags bit 0: do not render cube maps and probes again.
int keReloadScene(const char* path, int id, int flags);

int keSceneExist(int id);
float keSceneFps(int id);
int keSceneFrameStart(int id);
int keSceneFrameEnd(int id);
int keSceneAnimTimeEnd(int id);
int keSceneIsAnimated(int id);
int keSceneTotalObjects(int id);
int keSceneTotalLights(int id);
int keSceneTotalFxEmitters(int id);
int keSceneTotalCubeMaps(int id);
int keSceneTotalCameraShaders(int id);
int keSceneTotalEffects(int id);
int keSceneHasProbes(int id);
int keSceneHasRenderCommands(int id);
// Null when the scene names no music.
const char* keSceneMusicName(int id);
int keSceneMusicOffset(int id);

// Called with (percent, userData) while a scene loads; non-zero cancels.
// The callback belongs to the engine's registry: none is kept without one.
using KeLoadSceneCallback = int (*)(int percent, void* userData);
void keSetLoadSceneCallback(KeLoadSceneCallback callback, void* userData);

struct SKeSceneRegistry;
// Lends the record every function here reads and writes (null: none).
// Taking a registry back deletes its scenes first, while the objects and
// lights they made still exist. Without a registry no scene exists.
void keUseSceneRegistry(SKeSceneRegistry* registry);
