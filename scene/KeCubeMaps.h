// The cube-map commands: cube maps under caller-chosen IDs, rendered from a
// point of the scene through the current renderer; and the probe sets that
// scenes make under their probes ID. Missing IDs log "CubeMap ID %d does not
// exist. %s" and answer -1 (or 0, null).
#pragma once

#include "core/KeIrrlicht.h"

#include <cstdint>

class IKeCubeMap;
class CKeProbes;

// renderType 1: pre-filtered levels for glossy reflections (half floats);
// any other: one plain level, re-rendered when asked. latLong: the objects
// read a latitude-longitude map instead of the cube.
int keMakeCubeMap(int id, int textureSize, int renderType, int latLong);
int keCubeMapExist(int id);
// Also takes the cube map off every object that reflects it.
void keDeleteCubeMap(int id);
int keCubeMapRendered(int id);
// force 0 renders only a cube map that was never rendered.
int keRenderCubeMap(int id, float x, float y, float z, int force);
// The cube map for objects' reflections; null for a missing ID.
IKeCubeMap* keCubeMapObject(int id);
// The texture objects reflect (null for a missing ID, without a log).
irr::video::ITexture* keCubeMapTexture(int id);
void keReleaseCubeMapRecord(int32_t id, void* record);

// Draws the scene from the active camera into the target with the current
// renderer; what cube maps and probes render their faces with.
bool keRenderSceneIntoTarget(irr::video::ITexture* target);

// Probe sets under the probes table: made with their textures' base name,
// then sized with keInitProbes.
int keMakeProbes(int id, const char* textureName);
int keInitProbes(int id, int textureSize, int count);
CKeProbes* keProbesObject(int id);
void keDeleteProbes(int id);
void keReleaseProbesRecord(int32_t id, void* record);
