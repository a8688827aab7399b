// Objects drawn with their surfaces: each material with a surface gets the
// effect the current renderer draws such materials with, built for the
// surface's macros and base material.
#pragma once

#include <string>

class CKeEffectManager;
class IKeRenderer;
class IKeSceneNodeExt;

// Prepares the node (tangent mesh) and gives each material with a surface
// its effect; a renderer that names no effect leaves the node's own
// materials. False when the node could not be prepared; a material whose
// effect does not build keeps its material (logged).
bool keApplySurfaceEffects(IKeSceneNodeExt& ext, CKeEffectManager* effects, IKeRenderer* renderer);

// An engine shader file by name: the known locations, then the effect
// manager's include directories; the name itself when none has it.
std::string keFindEngineShader(const CKeEffectManager& effects, const std::string& name);
