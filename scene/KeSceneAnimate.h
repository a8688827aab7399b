// Sampling a scene at a time in milliseconds and the pure rules behind it,
// exposed so that each can be checked on its own.
#pragma once

#include "core/KeIrrlicht.h"
#include "scene/KeSceneSlot.h"

#include <utility>
#include <vector>

// Track time, in track frames: the argument of every sampler.
float keSceneTrackTime(const SKeSceneInfo& info, int ms);
// Scene frame, for frame-range tests.
float keSceneFrame(const SKeSceneInfo& info, int ms);

// A point-cache time w folded into [0, length] by the end behaviour
// (1 repeat, 2 reset, 3 oscillate, others clamp).
float keSceneCacheTime(float w, float length, int endBehavior);

// The frame value that shows cache time w of a cache of `entries` entries
// (the rest frame and F frames) whose first and last frames lie at
// firstTime and lastTime: frame 0 at firstTime, frame F - 1 at lastTime,
// evenly between; 0 for a cache of one frame or of no length.
float keSceneCacheFrameValue(float w, int entries, float firstTime, float lastTime);

// (morph number from 1, weight) for the non-zero weights, at most 60.
std::vector<std::pair<int, float>> keSceneMorphPairs(const std::vector<float>& weights);

// The two most influential cube maps of an object and how to blend them.
struct SKeCubeMapChoice
{
    int first = -1; // entry index, -1 when none
    int second = -1;
    float blend = 0;
};
SKeCubeMapChoice keSceneCubeMapChoice(const std::vector<float>& weights,
                                      const std::vector<bool>& known);

// Whether a camera effect is shown at a scene frame.
bool keSceneCameraEffectVisible(const SKeScenePostProc& effect, float sceneFrame);

// Vertical field of view in degrees for a zoom factor and a resolution.
float keSceneCameraFov(float zoom, int width, int height);

// The camera scenes animate, or null.
irr::scene::ICameraSceneNode* keActiveSceneCamera();

void keApplySceneCubeMapAtLoad(KeScene& scene, int index);
