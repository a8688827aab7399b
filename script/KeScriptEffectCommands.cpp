// Effects and FX emitters. The emitters' engine operations are not part of
// this build yet: each of their commands checks its arguments like any
// other, then raises "'<Name>' is not available in this build", so a script
// fails where it leans on them instead of running on without them. So do the
// effects compiled for an object's or an emitter's surface.
#include "overlay/KeOverlayEffects.h"
#include "scene/KeEffects.h"
#include "script/KeScriptBinding.h"

namespace
{
using Int = KeArgInt;
using Num = KeArgNum;
using Str = KeArgStr;
using Colour = KeArgColour;

constexpr int kMaxConstantFloats = 16;

// A script's effect replaces one of the same ID.
void loadEffect(const char* file, int id)
{
    if (keEffectExist(id))
        keDeleteEffect(id);
    keLoadEffect(file, id);
}

int bindEffectConstantBoolean(lua_State* lua, const SKeScriptCommand&)
{
    // The value is checked before the ID and the name.
    const bool value = KeArgBool::read(lua, 3);
    const auto [id, name] = keReadArgs<Int, Str>(lua);
    keSetEffectConstantBoolean(id, name, value);
    return 0;
}

int bindEffectConstantFloatN(lua_State* lua, const SKeScriptCommand&)
{
    const auto [id, name] = keReadArgs<Int, Str>(lua);
    const int count = lua_gettop(lua) - 2;
    if (count > kMaxConstantFloats)
        return luaL_argerror(lua, -1, "too much floats parameters");
    float values[kMaxConstantFloats] = {};
    for (int value = 0; value < count; ++value)
        values[value] = KeArgNum::read(lua, 3 + value);
    keSetEffectConstantFloatN(id, name, values, count);
    return 0;
}

constexpr SKeScriptCommand kEffects[] = {
    {"LoadEffect", keBind<loadEffect, Str, Int>},
    {"LoadEffectForObjectSurface", keBindUnavailable<Str, Int, Int, Int>},
    {"LoadEffectForFxEmitter", keBindUnavailable<Str, Int, Int>},
    {"EffectExist", keBind<keEffectExist, Int>},
    {"DeleteEffect", keBind<keDeleteEffect, Int>},
    {"SetEffectConstantBoolean", bindEffectConstantBoolean},
    {"SetEffectConstantInteger", keBindDiscard<keSetEffectConstantInteger, Int, Str, Int>},
    {"SetEffectConstantFloat", keBindDiscard<keSetEffectConstantFloat, Int, Str, Num>},
    {"SetEffectConstantFloatN", bindEffectConstantFloatN},
    {"SetEffectTexture", keBindDiscard<keSetEffectTexture, Int, Str, Str>},
    {"SetEffectTextureImage", keBindDiscard<keSetEffectTextureImage, Int, Str, Int>},
};

constexpr SKeScriptCommand kFxEmitters[] = {
    {"MakeFxEmitterBox", keBindUnavailable<Int, Str, Num, Num, Num>},
    {"MakeFxEmitterSphere", keBindUnavailable<Int, Str, Num, Num, Num>},
    {"MakeFxEmitterMeshStatic", keBindUnavailable<Int, Str, Int>},
    {"MakeFxEmitterMeshVertices", keBindUnavailable<Int, Str, Int>},
    {"MakeFxEmitterMeshNormal", keBindUnavailable<Int, Str, Int>},
    {"FxEmitterExist", keBindUnavailable<Int>},
    {"ShowFxEmitter", keBindUnavailable<Int>},
    {"HideFxEmitter", keBindUnavailable<Int>},
    {"DeleteFxEmitter", keBindUnavailable<Int>},
    {"PositionFxEmitter", keBindUnavailable<Int, Num, Num, Num>},
    {"RotateFxEmitter", keBindUnavailable<Int, Num, Num, Num>},
    {"LockFxEmitterOn", keBindUnavailable<Int>},
    {"LockFxEmitterOff", keBindUnavailable<Int>},
    {"SetFxEmitterParticleSize", keBindUnavailable<Int, Num>},
    {"SetFxEmitterVelocity", keBindUnavailable<Int, Num, Num, Num>},
    {"SetFxEmitterParentMotion", keBindUnavailable<Int, Num>},
    {"SetFxEmitterGravity", keBindUnavailable<Int, Num, Num, Num>},
    {"SetFxEmitterBirthRate", keBindUnavailable<Int, Num>},
    {"SetFxEmitterLifeTime", keBindUnavailable<Int, Num, KeArgOpt<Num, 0>>},
    {"SetFxEmitterExplosion", keBindUnavailable<Int, Num>},
    {"SetFxEmitterWeight", keBindUnavailable<Int, Num>},
    {"SetFxEmitterResistance", keBindUnavailable<Int, Num>},
    {"SetFxEmitterVibration", keBindUnavailable<Int, Num>},
    {"SetFxEmitterParticleLimit", keBindUnavailable<Int, Int>},
    {"SetFxEmitterBlendMode", keBindUnavailable<Int, Int>},
    {"SetFxEmitterColor", keBindUnavailable<Int, Colour>},
    {"SetFxEmitterUseImageColor", keBindUnavailable<Int>},
    {"SetFxEmitterRotation", keBindUnavailable<Int, Num>},
    {"SetFxEmitterSizeGradient", keBindNotImplemented},
    {"SetFxEmitterColorGradient", keBindNotImplemented},
    {"SetFxEmitterEffect", keBindUnavailable<Int, Int>},
    {"SetFxEmitterEffectFromFile", keBindUnavailable<Int, Str>},
    {"SetFxEmitterDefaultEffect", keBindUnavailable<Int>},
    {"SetFxEmitterEffectTechnique", keBindUnavailable<Int, Int>},
    {"SetFxEmitterEffectParameters", keBindNotImplemented},
    {"FxResetEmitter", keBindUnavailable<Int>},
    {"FxResetEmitterEmittedCount", keBindUnavailable<Int>},
};
} // namespace

std::span<const SKeScriptCommand> keScriptEffectCommands()
{
    return kEffects;
}

std::span<const SKeScriptCommand> keScriptFxEmitterCommands()
{
    return kFxEmitters;
}
