// Lights.
#include "scene/KeLights.h"
#include "script/KeScriptBinding.h"

namespace
{
using Int = KeArgInt;
using Num = KeArgNum;
using Colour = KeArgColour;

// Readers must match the bound function's parameters in number and order: SetPointLight takes an
// id and three numbers, SetSpotLight an id and two. ColorLight reads its colour as three separate
// numbers, whereas ColorAmbientLight, ColorBackdrop and ColorLightShadow read one Colour argument.
// The two rotation-order names are bound to keBindNoEffectInt and reach no light function.
// DeleteLight is the only row with the loading flag.
constexpr SKeScriptCommand kLights[] = {
    {"MakeLight", keBindDiscard<keMakeLight, Int>},
    {"SetDirectionalLight", keBind<keSetDirectionalLight, Int, Num, Num, Num>},
    {"SetSpotLight", keBind<keSetSpotLight, Int, Num, Num>},
    {"SetPointLight", keBind<keSetPointLight, Int, Num, Num, Num>},
    {"LightExist", keBindBool<keLightExist, Int>},
    {"LightVisible", keBindBool<keLightVisible, Int>},
    {"SetLightRotationXYZ", keBindNoEffectInt},
    {"SetLightRotationZYX", keBindNoEffectInt},
    {"SetLightRange", keBind<keSetLightRange, Int, Num>},
    {"ColorLight", keBind<keColorLight, Int, Num, Num, Num>},
    {"SetLightIntensity", keBind<keSetLightIntensity, Int, Num>},
    {"ShowLight", keBind<keShowLight, Int>},
    {"HideLight", keBind<keHideLight, Int>},
    {"DeleteLight", keBind<keDeleteLight, Int>, KE_SCRIPT_NOT_WHILE_LOADING},
    {"PositionLight", keBind<kePositionLight, Int, Num, Num, Num>},
    {"RotateLight", keBind<keRotateLight, Int, Num, Num, Num>},
    {"ColorAmbientLight", keBind<keColorAmbientLight, Colour>},
    {"ColorBackdrop", keBind<keColorBackdrop, Colour>},
    {"SetLightShadow", keBind<keSetLightShadow, Int, KeArgBool>},
    {"ColorLightShadow", keBind<keColorLightShadow, Int, Colour>},
    {"SetShadowMapSize", keBind<keSetShadowMapSize, Int, Int>},
    {"SetShadowMapFuzz", keBind<keSetShadowMapFuzz, Int, Num>},
};
} // namespace

// Returns a view of static, constant rows; the caller may keep it but cannot change them.
std::span<const SKeScriptCommand> keScriptLightCommands()
{
    return kLights;
}
