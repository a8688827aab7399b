// Object commands: mesh nodes addressed by caller-chosen IDs in the object
// table, each with a node extension and one LightWave surface per material.
// Rotations are degrees, scales percent.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"

#include <cstdint>

// The record an object ID maps to; an empty node marks an object being made.
struct SKeObject
{
    KeIrrPtr<irr::scene::ISceneNode> node;
};

// Mesh buffers with 16-bit indices address at most this many vertices.
constexpr irr::u32 KE_MAX_16BIT_VERTICES = 65536;

int keLoadObject(const char* path, int id);
int keLoadObjectAsMdd(const char* path, int id, const char* cachePath);
int keLoadObjectAsPointCloud(const char* path, int id, int pointCount, int flags);
int keCloneObject(int id, int sourceId);
void keDeleteObject(int id);
void keDeleteAllObjects();
void keReleaseObjectRecord(int32_t id, void* record);

int keObjectExist(int id);
int keObjectVisible(int id);
void keShowObject(int id);
void keHideObject(int id);
void kePositionObject(int id, float x, float y, float z);
void keRotateObject(int id, float x, float y, float z);
void keScaleObject(int id, float x, float y, float z);
void keLockObjectOn(int id);
void keLockObjectOff(int id);
int keTotalObjectFrames(int id);
void keSetObjectFrame(int id, float frame);
float keObjectFrameTime(int id, int frame);
void keUseAnimationFromObject(int id, int sourceId);
int keObjectAnimationCount(int id);
const char* keObjectAnimationName(int id, int index);
int keObjectAnimationBegin(int id, int index);
int keObjectAnimationEnd(int id, int index);
float keObjectAnimationSpeed(int id, int index);
int keGetObjectMorphCount(int id);
void keSetObjectMorph(int id, int count, const int* indices, const float* weights);
float keGetObjectRadius(int id);
void keGhostObjectOn(int id);
void keSetAlphaMappingOn(int id);
void keSetObjectCubeMap(int id, int cubeMapId);
void keSetObjectCubeMap2(int id, int cubeMapId);
void keSetObjectCubeMapBlend(int id, float factor);
void keSetObjectCubeMapBoxOn(int id, int flag);
void keSetObjectCubeMapBox(int id, float x, float y, float z, float sx, float sy, float sz);
void keSetObjectShadowOption(int id, int flag);
void keSetObjectSelectionMask(int id, uint32_t mask);
void keSetObjectCachePostBehavior(int id, int value);
int keMakeObjectVertexTexture(int id, const char* name, int flags);

// The scene node of an object ID, or null (logged as a missing object).
irr::scene::ISceneNode* keGetObjectNode(int id);
