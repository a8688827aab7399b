// Effects, camera effects and their parameter sets as the flat commands
// address them by ID. A camera effect is drawn over the scene while it is
// shown; the shown ones are drawn in increasing ID order.
#pragma once

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "scene/KeEffectParams.h"
#include "shader/SKeShaderDefine.h"

#include <cstdint>
#include <string>
#include <vector>

class CKeEffect;

// Records hold their effect; destroyed where CKeEffect is complete.
struct SKeEffectRecord
{
    KeIrrPtr<CKeEffect> effect;
};

// The effect may be shared with an effect ID, which may go first.
struct SKeCameraEffectRecord
{
    KeIrrPtr<CKeEffect> effect;
    std::string file;
    bool shown = false;
    // Kept for scripts; the drawing order is the ID order.
    int priority = 0;
};

// 0 done, -1 failed (logged), as the command table returns them.
int keLoadEffect(const char* path, int id);
// The variant of an effect file for some geometry: its macros (ended by a
// null pair) and base material (-1: the file's own choice).
int keLoadEffectVariant(const char* path, int id, const SKeShaderDefine* macros, int baseMaterial);
// The same without an ID; null with the effect manager's reason in `error`.
// Compile errors show in Irrlicht's log whatever its level.
KeIrrPtr<CKeEffect> keCompileEffectVariant(const std::string& path, const SKeShaderDefine* macros,
                                           int baseMaterial, std::string& error);
bool keEffectExist(int id);
void keDeleteEffect(int id);
int keSetEffectConstantBoolean(int id, const char* name, bool value);
int keSetEffectConstantInteger(int id, const char* name, int value);
int keSetEffectConstantFloat(int id, const char* name, float value);
int keSetEffectConstantFloatN(int id, const char* name, const float* values, int count);
int keSetEffectTexture(int id, const char* name, const char* file);
// Binds a texture the caller found (an image's); null unbinds.
int keSetEffectTextureObject(int id, const char* name, irr::video::ITexture* texture);
int keSetEffectParams(int id, const KeEffectParams& params, bool withTextures);
// The effect of an ID, or null (logged).
CKeEffect* keEffectObject(int id);

int keMakeCameraEffect(int id, int effectId);
int keMakeCameraEffectFromFile(int id, const char* path, const char* compileFlags);
bool keCameraEffectExist(int id);
void keDeleteCameraEffect(int id);
void keShowCameraEffect(int id);
void keHideCameraEffect(int id);
void keSetCameraEffectPriority(int id, int priority);
int keSetCameraEffectParams(int id, const KeEffectParams& params, bool withTextures);
// IDs of the shown camera effects, increasing.
std::vector<int> keShownCameraEffects();

// What the ID tables call for records still mapped when the engine ends.
void keReleaseEffectRecord(int32_t id, void* record);
void keReleaseCameraEffectRecord(int32_t id, void* record);
