// FX emitters. The gradients and effect parameters are not script commands
// at all.
#include "scene/KeFxEmitters.h"
#include "scene/KeSurfaceEffectCommands.h"
#include "script/KeScriptBinding.h"

namespace
{
using Int = KeArgInt;
using Num = KeArgNum;
using Str = KeArgStr;
using Colour = KeArgColour;

// Each row gives the name a script calls, the binding that serves it and, where needed, a flag.
// The types after the function in a binding are argument readers in script order, so they must
// follow that function's parameter list: MakeFxEmitterBox reads an id, a string and three numbers.
// SetFxEmitterLifeTime wraps its last number in KeArgOpt with 0, which lets a script leave that
// number out. Of these rows only DeleteFxEmitter carries KE_SCRIPT_NOT_WHILE_LOADING. The two
// gradient names and SetFxEmitterEffectParameters have rows of their own, bound to
// keBindNotImplemented with no readers, so the names exist in the table without an engine function
// behind them.
constexpr SKeScriptCommand kFxEmitters[] = {
    {"MakeFxEmitterBox", keBindDiscard<keMakeFxEmitterBox, Int, Str, Num, Num, Num>},
    {"MakeFxEmitterSphere", keBindDiscard<keMakeFxEmitterSphere, Int, Str, Num, Num, Num>},
    {"MakeFxEmitterMeshStatic", keBindDiscard<keMakeFxEmitterMeshStatic, Int, Str, Int>},
    {"MakeFxEmitterMeshVertices", keBindDiscard<keMakeFxEmitterMeshVertices, Int, Str, Int>},
    {"MakeFxEmitterMeshNormal", keBindDiscard<keMakeFxEmitterMeshNormal, Int, Str, Int>},
    {"FxEmitterExist", keBindBool<keFxEmitterExist, Int>},
    {"ShowFxEmitter", keBind<keShowFxEmitter, Int>},
    {"HideFxEmitter", keBind<keHideFxEmitter, Int>},
    {"DeleteFxEmitter", keBind<keDeleteFxEmitter, Int>, KE_SCRIPT_NOT_WHILE_LOADING},
    {"PositionFxEmitter", keBind<kePositionFxEmitter, Int, Num, Num, Num>},
    {"RotateFxEmitter", keBind<keRotateFxEmitter, Int, Num, Num, Num>},
    {"LockFxEmitterOn", keBind<keLockFxEmitterOn, Int>},
    {"LockFxEmitterOff", keBind<keLockFxEmitterOff, Int>},
    {"SetFxEmitterParticleSize", keBind<keSetFxEmitterParticleSize, Int, Num>},
    {"SetFxEmitterVelocity", keBind<keSetFxEmitterVelocity, Int, Num, Num, Num>},
    {"SetFxEmitterParentMotion", keBind<keSetFxEmitterParentMotion, Int, Num>},
    {"SetFxEmitterGravity", keBind<keSetFxEmitterGravity, Int, Num, Num, Num>},
    {"SetFxEmitterBirthRate", keBind<keSetFxEmitterBirthRate, Int, Num>},
    {"SetFxEmitterLifeTime", keBind<keSetFxEmitterLifeTime, Int, Num, KeArgOpt<Num, 0>>},
    {"SetFxEmitterExplosion", keBind<keSetFxEmitterExplosion, Int, Num>},
    {"SetFxEmitterWeight", keBind<keSetFxEmitterWeight, Int, Num>},
    {"SetFxEmitterResistance", keBind<keSetFxEmitterResistance, Int, Num>},
    {"SetFxEmitterVibration", keBind<keSetFxEmitterVibration, Int, Num>},
    {"SetFxEmitterParticleLimit", keBind<keSetFxEmitterParticleLimit, Int, Int>},
    {"SetFxEmitterBlendMode", keBind<keSetFxEmitterBlendMode, Int, Int>},
    {"SetFxEmitterColor", keBind<keSetFxEmitterColor, Int, Colour>},
    {"SetFxEmitterUseImageColor", keBind<keSetFxEmitterUseImageColor, Int>},
    {"SetFxEmitterRotation", keBind<keSetFxEmitterRotation, Int, Num>},
    {"SetFxEmitterSizeGradient", keBindNotImplemented},
    {"SetFxEmitterColorGradient", keBindNotImplemented},
    {"SetFxEmitterEffect", keBindDiscard<keSetFxEmitterEffect, Int, Int>},
    {"SetFxEmitterEffectFromFile", keBindDiscard<keSetFxEmitterEffectFromFile, Int, Str>},
    {"SetFxEmitterDefaultEffect", keBind<keSetFxEmitterDefaultEffect, Int>},
    {"SetFxEmitterEffectTechnique", keBindDiscard<keSetFxEmitterEffectTechnique, Int, Int>},
    {"SetFxEmitterEffectParameters", keBindNotImplemented},
    {"FxResetEmitter", keBind<keFxResetEmitter, Int>},
    {"FxResetEmitterEmittedCount", keBind<keFxResetEmitterEmittedCount, Int>},
};
} // namespace

// Hands out a view of the table and copies nothing. The table has static storage, so the span
// stays valid for the whole run.
std::span<const SKeScriptCommand> keScriptFxEmitterCommands()
{
    // The span takes its length from the array type, so a new row needs no count to be updated
    // elsewhere.
    return kFxEmitters;
}
