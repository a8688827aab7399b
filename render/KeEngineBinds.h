// The engine's binds, registered with an effect manager in the order that
// decides which one serves a semantic: transforms, time, screen, LightWave
// and HyperVoxels surfaces, lights, camera, node extension, previous frame,
// objects, material, probes, node, mouse. Semantic maps still come before them and
// the plain parameter bind after.
#pragma once

#include "effects/CKeEffectManager.h"
#include "render/SKeBindSources.h"

#include <memory>

void keAddEngineBinds(CKeEffectManager& effects, const std::shared_ptr<SKeBindSources>& sources);
