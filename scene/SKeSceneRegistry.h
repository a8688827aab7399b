// The scenes by ID and the load progress callback. The engine owns one and
// lends it with keUseSceneRegistry.
#pragma once

#include "scene/KeSceneRegistry.h"
#include "scene/KeSceneSlot.h"

#include <array>

struct SKeSceneRegistry
{
    std::array<KeScene, KE_MAX_SCENES> slots;
    KeLoadSceneCallback loadCallback = nullptr;
    void* loadUserData = nullptr;
};
