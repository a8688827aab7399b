// A scene's objects through the object commands: the load its keys choose,
// its options, and its surfaces.
#pragma once

#include "scene/KeSceneSchema.h"

// Loads the object by the kind its keys ask for (point cache, point cloud or
// plain mesh) and applies its shadow option, selection mask, vertex texture
// and cache post behaviour. 0, or -1 when the object could not be made.
int keLoadSceneObject(int id, const SKeSceneObject& object);

// Vertex-texture flags from the scene keys: bit 1 format, bit 2 content.
int keSceneVertexTextureFlags(const SKeSceneObject& object);

// Fills the object's surfaces from its "SceneObjects" entry, channel values
// taken at time 0; at most NOF_SURFACE_MAX surfaces are applied.
void keApplySceneObjectSurfaces(int id, const SKeSceneObject& object, const SKeScene& scene);
