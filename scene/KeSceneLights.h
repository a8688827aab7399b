// A scene's lights through the light commands: the settings made once after
// the light is created, and the pose of each frame.
#pragma once

#include "scene/KeSceneSchema.h"

// Photometric lights give their colour and intensity in lux-like units.
constexpr float KE_LUX_SCALE = 0.31830987f; // 1 / pi
constexpr float KE_DEGREES_PER_RADIAN = 57.295776f;

void keSetupSceneLight(int id, const SKeSceneLight& light);
// trackTime is in track frames.
void keAnimateSceneLight(int id, const SKeSceneLight& light, float trackTime);
