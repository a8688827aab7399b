// A scene's "FxEmitters": particle emitters made at load from each entry's
// "type", "ParticleFx" and "HyperVoxel" keys, and driven every frame by
// their tracks.
#pragma once

#include <cstddef>

struct KeScene;
struct SKeScene;

// Makes the emitters at the scene's emitter IDs, then links the children to
// their parents.
void keCreateSceneFxEmitters(KeScene& scene);
// Deletes the emitters a scene record of that many entries made.
void keDeleteSceneFxEmitters(const KeScene& scene, size_t count);
void keShowSceneFxEmitters(const KeScene& scene, bool visible);
// Position, rotation and the simulation settings at scene time `ms`; an
// earlier time than the last one starts every emitter afresh.
void keAnimateSceneFxEmitters(KeScene& scene, int ms);
// The engine nozzle of a scene "nozzle" value; -1 for one it has no
// emitter for.
int keSceneNozzleToEngine(int sceneNozzle);
