// The camera, its collision and its effects.
#include "scene/KeCamera.h"
#include "scene/KeEffects.h"
#include "script/KeScriptBinding.h"

namespace
{
using Int = KeArgInt;
using Num = KeArgNum;
using Str = KeArgStr;

int bindPositionToScreen(lua_State* lua, const SKeScriptCommand&)
{
    // Handwritten because keBind pushes a single result. The script receives x first, then y.
    const auto [x, y, z] = keReadArgs<Num, Num, Num>(lua);
    const SKeScreenPoint point = kePositionToScreen(x, y, z);
    kePushResult(lua, point.x);
    kePushResult(lua, point.y);
    // Each push returns 1 for itself, so the total of two is given here; a smaller count would
    // drop x, since Lua takes results from the top of the stack.
    return 2;
}

// A script's camera effect replaces one of the same ID.
void makeCameraEffect(int id, int effect)
{
    // The old effect is deleted before the new one is made, so a failure in the second step does
    // not bring it back.
    if (keCameraEffectExist(id))
        keDeleteCameraEffect(id);
    keMakeCameraEffect(id, effect);
}

void makeCameraEffectFromFile(int id, const char* file)
{
    if (keCameraEffectExist(id))
        keDeleteCameraEffect(id);
    keMakeCameraEffectFromFile(id, file, "");
}

// No entry sets flags, so dispatch refuses all of them before Setup, even those bound to
// keBindNoEffect. The kinds must follow the engine function's parameters in order, as their
// position is the Lua argument index: SetCameraDOF reads an integer at 1 and numbers at 2 and 3.
constexpr SKeScriptCommand kCamera[] = {
    {"SetCameraRange", keBind<keSetCameraRange, Num, Num>},
    {"SetCameraRotationXYZ", keBindNoEffect},
    {"SetCameraRotationZYX", keBindNoEffect},
    {"SetCameraFOV", keBind<keSetCameraFOV, Num>},
    {"SetCameraDOF", keBind<keSetCameraDOF, Int, Num, Num>},
    {"SetCameraAdvancedDOF", keBind<keSetCameraAdvancedDOF, Int, Num, Num, Num, Num>},
    {"SetCameraStereo", keBind<keSetCameraStereo, Int, Num, Int, Num>},
    {"PositionCamera", keBind<kePositionCamera, Num, Num, Num>},
    {"RotateCamera", keBind<keRotateCamera, Num, Num, Num>},
    {"SetCameraMode", keBind<keSetCameraMode, Int>},
    {"SetCameraMoveSpeed", keBind<keSetCameraMoveSpeed, Num>},
    {"SetCameraJumpSpeed", keBind<keSetCameraJumpSpeed, Num>},
    {"MakeCameraEffect", keBind<makeCameraEffect, Int, Int>},
    {"MakeCameraEffectFromFile", keBind<makeCameraEffectFromFile, Int, Str>},
    {"CameraEffectExist", keBind<keCameraEffectExist, Int>},
    {"DeleteCameraEffect", keBind<keDeleteCameraEffect, Int>},
    {"ShowCameraEffect", keBind<keShowCameraEffect, Int>},
    {"HideCameraEffect", keBind<keHideCameraEffect, Int>},
    {"SetCameraEffectPriority", keBind<keSetCameraEffectPriority, Int, Int>},
    {"SetCameraEffectParameters", keBindNotImplemented},
    {"SetObjectCollisionOn", keBind<keSetObjectCollisionOn, Int>},
    {"SetObjectCollisionOff", keBind<keSetObjectCollisionOff, Int>},
    {"AutomaticCameraCollisionOn", keBind<keAutomaticCameraCollisionOn, Num, Num, Num>},
    {"AutomaticCameraCollisionOff", keBind<keAutomaticCameraCollisionOff>},
    {"PositionToScreen", bindPositionToScreen},
};
} // namespace

std::span<const SKeScriptCommand> keScriptCameraCommands()
{
    // The span only refers to kCamera, which has static storage, so it stays valid for the whole
    // run.
    return kCamera;
}
