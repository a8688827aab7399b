// FX emitter commands: particle nodes with their emitters addressed by
// caller-chosen IDs in the FX-emitter table. Angles are degrees; colours
// packed 0x00RRGGBB; life times seconds.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"

#include <cstdint>
#include <string>

class CKeParticleSystemSceneNode;

// The record an emitter ID maps to; an empty node marks one being made.
struct SKeFxEmitter
{
    KeIrrPtr<CKeParticleSystemSceneNode> node;
    // Made from a mesh's points: no simulation, the dynamic setters pass by.
    bool isStatic = false;
    // The sprites' effect was built from this file for the surface (empty:
    // the engine's), so surface changes build it again.
    bool effectFromFile = false;
    std::string effectFile;
};

int keMakeFxEmitterBox(int id, const char* image, float x, float y, float z);
int keMakeFxEmitterSphere(int id, const char* image, float x, float y, float z);
int keMakeFxEmitterMeshVertices(int id, const char* image, int objectId);
int keMakeFxEmitterMeshNormal(int id, const char* image, int objectId);
int keMakeFxEmitterMeshSurface(int id, const char* image, int objectId);
int keMakeFxEmitterChild(int id, const char* image);
int keMakeFxEmitterChildOnDeath(int id, const char* image);
int keMakeFxEmitterMeshStatic(int id, const char* image, int objectId);
int keFxEmitterExist(int id);
void keDeleteFxEmitter(int id);
void keDeleteAllFxEmitters();
void keReleaseFxEmitterRecord(int32_t id, void* record);

void keShowFxEmitter(int id);
void keHideFxEmitter(int id);
void kePositionFxEmitter(int id, float x, float y, float z);
void keRotateFxEmitter(int id, float x, float y, float z);
void keLockFxEmitterOn(int id);
void keLockFxEmitterOff(int id);

void keSetFxEmitterBirthRate(int id, float rate);
void keSetFxEmitterVelocity(int id, float x, float y, float z);
void keSetFxEmitterGravity(int id, float x, float y, float z);
void keSetFxEmitterParentMotion(int id, float value);
void keSetFxEmitterLifeTime(int id, float life, float spread);
void keSetFxEmitterExplosion(int id, float value);
void keSetFxEmitterWeight(int id, float value);
void keSetFxEmitterResistance(int id, float value);
void keSetFxEmitterVibration(int id, float value);
void keSetFxEmitterRandomVelocity(int id, float value);
void keSetFxEmitterCurlNoisePower(int id, float value);
void keSetFxEmitterCurlNoiseFrequency(int id, float value);
void keSetFxEmitterParticleLimit(int id, int count);
void keSetFxEmitterParticleSize(int id, float size);
void keSetFxEmitterParent(int id, int parentId);
void keSetFxEmitterBlendMode(int id, int mode);
void keSetFxEmitterColor(int id, uint32_t color);
void keSetFxEmitterUseImageColor(int id);
void keSetFxEmitterRotation(int id, float angle);
// `keys` holds `count` keys of 5 floats: position, then the size and three
// unread floats, or r, g, b, a.
void keSetFxEmitterGradientSize(int id, int count, const float* keys);
void keSetFxEmitterGradientColor(int id, int count, const float* keys);
void keSetFxEmitterSelectionMask(int id, uint32_t mask);
void keSetFxEmitterDefaultEffect(int id);
void keFxResetEmitter(int id);
void keFxResetEmitterEmittedCount(int id);

// The node of an emitter ID, or null (logged as a missing emitter).
CKeParticleSystemSceneNode* keGetFxEmitterNode(int id);
