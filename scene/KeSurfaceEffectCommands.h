// Effects chosen per surface: an object's LightWave surfaces and an FX
// emitter's HyperVoxels surface. Effects loaded "for" a surface are built
// with the macros and base material that surface asks for (and the current
// renderer's macros), so the same file fits each kind of geometry. Surfaces
// are addressed by material index. 0 done, -1 failed (logged), as the
// command table returns them.
#pragma once

#include "core/KeIrrlicht.h"

int keLoadEffectForObjectSurface(const char* path, int id, int objectId, int surface);
int keLoadEffectForFxEmitter(const char* path, int id, int emitterId);

// The channel of a surface parameter name (the LightWave channel names,
// compared without regard to case), -1 for an unknown name.
int keSurfaceParameterChannel(const char* name);

// Channel values and textures of one surface of an object. The material
// takes the new textures at once; UpdateObjectFromSurfaces rebuilds the
// effects the new values may call for.
int keSetObjectSurfaceParamTex(int id, int surface, const char* parameter, const char* file);
int keSetObjectSurfaceParamTexture(int id, int surface, const char* parameter,
                                   irr::video::ITexture* texture);
int keSetObjectSurfaceParamInt(int id, int surface, const char* parameter, int value);
int keSetObjectSurfaceParamFloat(int id, int surface, const char* parameter, float value);
int keSetObjectSurfaceParamFloat3(int id, int surface, const char* parameter, float x, float y,
                                  float z);
// Draws the surface with an effect of the effects table (its first
// technique), or with another technique of the effect it has.
int keSetObjectSurfaceEffect(int id, int surface, int effectId);
int keSetObjectSurfaceEffectTechnique(int id, int surface, int technique);
// Brings every material in step with its surface: the tangent mesh, the
// renderer's effect for the surface where the renderer has one, textures.
int keUpdateObjectFromSurfaces(int id);

// The emitter's sprites drawn with an effect of the effects table, with a
// file compiled for its surface ("Particle.dae" when the path is null or
// empty), or with another technique of their effect.
int keSetFxEmitterEffect(int id, int effectId);
int keSetFxEmitterEffectFromFile(int id, const char* path);
int keSetFxEmitterEffectTechnique(int id, int technique);
