// Effects. Their engine operations are not part of this
// build yet: each command checks its arguments like any other, then raises
// "'<Name>' is not available in this build", so a script fails where it
// leans on them instead of running on without them.
#include "script/KeScriptBinding.h"

namespace
{
using Int = KeArgInt;
using Num = KeArgNum;
using Str = KeArgStr;
using Colour = KeArgColour;

constexpr int kMaxConstantFloats = 16;

int bindEffectConstantBoolean(lua_State* lua, const SKeScriptCommand& command)
{
    // The value is checked before the ID and the name.
    (void)KeArgBool::read(lua, 3);
    return keBindUnavailable<Int, Str>(lua, command);
}

int bindEffectConstantFloatN(lua_State* lua, const SKeScriptCommand& command)
{
    (void)keReadArgs<Int, Str>(lua);
    const int count = lua_gettop(lua) - 2;
    if (count > kMaxConstantFloats)
        return luaL_argerror(lua, -1, "too much floats parameters");
    for (int value = 0; value < count; ++value)
        (void)KeArgNum::read(lua, 3 + value);
    return keRaiseUnavailable(lua, command);
}

constexpr SKeScriptCommand kEffects[] = {
    {"LoadEffect", keBindUnavailable<Str, Int>},
    {"LoadEffectForObjectSurface", keBindUnavailable<Str, Int, Int, Int>},
    {"LoadEffectForFxEmitter", keBindUnavailable<Str, Int, Int>},
    {"EffectExist", keBindUnavailable<Int>},
    {"DeleteEffect", keBindUnavailable<Int>},
    {"SetEffectConstantBoolean", bindEffectConstantBoolean},
    {"SetEffectConstantInteger", keBindUnavailable<Int, Str, Int>},
    {"SetEffectConstantFloat", keBindUnavailable<Int, Str, Num>},
    {"SetEffectConstantFloatN", bindEffectConstantFloatN},
    {"SetEffectTexture", keBindUnavailable<Int, Str, Str>},
    {"SetEffectTextureImage", keBindUnavailable<Int, Str, Int>},
};

} // namespace

std::span<const SKeScriptCommand> keScriptEffectCommands()
{
    return kEffects;
}
