// The registry's slots as the scene operations share them.
#pragma once

#include "scene/KeEffectParams.h"
#include "scene/KeSceneRegistry.h"
#include "scene/KeSceneSchema.h"

#include <array>
#include <memory>
#include <span>
#include <string>

constexpr int KE_MAX_CAMERA_SHADERS = 20;
constexpr int KE_PROCESSING_STATES = 14;
constexpr int KE_NOT_SENT = -1;

struct KeScene
{
    bool inUse = false;
    bool lockToCamera = false;
    bool shown = false;
    // Its render commands made a renderer under ids.rendererId.
    bool hasRenderer = false;
    SKeSceneLoadIds ids;
    std::unique_ptr<SKeScene> document;
    std::string name;
    std::array<bool, KE_MAX_CAMERA_SHADERS> cameraEffectShown{};
    // One per camera effect created, re-evaluated while it is shown.
    std::vector<KeEffectParams> cameraEffectParams;
    std::array<int, KE_PROCESSING_STATES> processingCache{};
    int lastTime = 0;
    int frameStart = 0;
    int lastDofFlag = 0;
};

// The slot of a scene ID in use, or null after logging why not.
KeScene* keUsedSceneSlot(int id);
// The slot of any valid ID (in use or not), or null after logging.
KeScene* keSceneSlot(int id);
// Every slot, for searches across scenes; none without a registry.
std::span<KeScene> keSceneSlots();

void keResetProcessingCache(KeScene& scene);
// Whether the registry's load callback cancels the load at percent.
bool keLoadCancelledAt(int percent);

// Creation and release of a scene's resources, shared by load and reload.
void keCreateSceneLights(KeScene& scene);
void keDeleteSceneLights(KeScene& scene);
int keCreateSceneObject(KeScene& scene, int index, bool shareMeshes);
void keDeleteSceneObjects(KeScene& scene);
void keApplySceneSurfaces(KeScene& scene, int index);
void keApplySceneVelocity(const SKeScene& record);
void keCreateSceneCameraEffects(KeScene& scene);
// A scene's cube map (by its index in the list) and its probe set.
void keCreateSceneCubeMap(const KeScene& scene, int index);
bool keCreateSceneProbes(const KeScene& scene);
void keSetSceneProbePositions(const KeScene& scene);
void keDeleteSceneProbes(const KeScene& scene);
// Renders the scene's cube maps, its probes or both as a prepare does,
// leaving the scene at the time and visibility it had.
void keRenderSceneBakes(int id, bool cubeMaps, bool probes);
void keDeleteSceneCameraEffects(KeScene& scene);
