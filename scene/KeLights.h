// Light commands: lights addressed by caller-chosen IDs in the light table.
// Each light is an Irrlicht light node carrying the engine's light extension.
// Angles are degrees, colours 0-1 floats unless packed.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"

#include <cstdint>

class CKeLightSceneNodeExt;

// The record a light ID maps to; an empty node marks a light being made.
struct SKeLight
{
    KeIrrPtr<irr::scene::ILightSceneNode> node;
    // An animated light may repeat a refused value every frame: one warning.
    bool warnedRefusedValue = false;
};

int keMakeLight(int id);
void keDeleteLight(int id);
// Deletes every light (the engine's shut-down and the record-release hook).
void keDeleteAllLights();
void keReleaseLightRecord(int32_t id, void* record);

int keLightExist(int id);
int keLightVisible(int id);
void keShowLight(int id);
void keHideLight(int id);
void kePositionLight(int id, float x, float y, float z);
void keRotateLight(int id, float x, float y, float z);
void keSetPointLight(int id, float x, float y, float z);
void keSetDirectionalLight(int id, float x, float y, float z);
void keSetSpotLight(int id, float inner, float outer);
void keColorLight(int id, float r, float g, float b);
void keSetLightIntensity(int id, float value);
void keSetLightFalloff(int id, int value);
void keSetLightRange(int id, float value);
void keSetLightShadow(int id, int flag);
void keColorLightShadow(int id, uint32_t color);
void keSetShadowMapSize(int id, int size);
void keSetShadowMapFuzz(int id, float fuzz);
void keSetLightDistantShadowPosition(int id, int flag, float offset);
void keSetLightDistantShadowSize(int id, float width, float height);
void keSetLightVolumetric(int id, int flag);
void keSetLightVolumetricDensity(int id, float density);
void keSetLightVolumetricColor(int id, int flag, float r, float g, float b);
void keSetLightVolumetricBase(int id, float base);
void keSetLightVolumetricClamp(int id, int flag, float value);
void keSetLightVolumetricSprite(int id, int sprite);
// Null or empty path clears the image.
void keSetLightProjectionImage(int id, const char* path);
void keColorAmbientLight(uint32_t color);
void keColorBackdrop(uint32_t color);

// The light node and its extension of a light ID, or null (logged as a
// missing light).
irr::scene::ILightSceneNode* keGetLightNode(int id);
CKeLightSceneNodeExt* keGetLightExt(int id);
