// Effects, also those compiled for an object's or an emitter's surface.
#include "overlay/KeOverlayEffects.h"
#include "scene/KeEffects.h"
#include "scene/KeSurfaceEffectCommands.h"
#include "script/KeScriptBinding.h"

namespace
{
using Int = KeArgInt;
using Num = KeArgNum;
using Str = KeArgStr;
using Colour = KeArgColour;

// Sizes the local array in bindEffectConstantFloatN, so it is also the largest count that function
// may accept.
constexpr int kMaxConstantFloats = 16;

// A script's effect replaces one of the same ID.
void loadEffect(const char* file, int id)
{
    // The delete runs only for an ID in use, and before the load, so a failed load does not bring
    // the old effect back. The two loaders below follow the same order.
    if (keEffectExist(id))
        keDeleteEffect(id);
    keLoadEffect(file, id);
}

void loadEffectForObjectSurface(const char* file, int id, int objectId, int surface)
{
    if (keEffectExist(id))
        keDeleteEffect(id);
    keLoadEffectForObjectSurface(file, id, objectId, surface);
}

void loadEffectForFxEmitter(const char* file, int id, int emitterId)
{
    if (keEffectExist(id))
        keDeleteEffect(id);
    keLoadEffectForFxEmitter(file, id, emitterId);
}

// With several wrong arguments the error names the third one. A missing value is refused as well,
// since its type is not boolean.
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
    // Reading arguments 1 and 2 first guarantees that both exist, so count cannot be negative.
    // Four arguments give a count of 2, read from indexes 3 and 4; two arguments give 0, and the
    // engine call is still made.
    const int count = lua_gettop(lua) - 2;
    // Must stay ahead of the loop, which would otherwise write past the end of values.
    if (count > kMaxConstantFloats)
        return luaL_argerror(lua, -1, "too much floats parameters");
    float values[kMaxConstantFloats] = {};
    for (int value = 0; value < count; ++value)
        values[value] = KeArgNum::read(lua, 3 + value);
    keSetEffectConstantFloatN(id, name, values, count);
    return 0;
}

// Setters bound with keBindDiscard return nothing to the script; a failure shows only if the
// engine recorded an error, which dispatch raises.
constexpr SKeScriptCommand kEffects[] = {
    {"LoadEffect", keBind<loadEffect, Str, Int>},
    {"LoadEffectForObjectSurface", keBind<loadEffectForObjectSurface, Str, Int, Int, Int>},
    {"LoadEffectForFxEmitter", keBind<loadEffectForFxEmitter, Str, Int, Int>},
    {"EffectExist", keBind<keEffectExist, Int>},
    {"DeleteEffect", keBind<keDeleteEffect, Int>},
    {"SetEffectConstantBoolean", bindEffectConstantBoolean},
    {"SetEffectConstantInteger", keBindDiscard<keSetEffectConstantInteger, Int, Str, Int>},
    {"SetEffectConstantFloat", keBindDiscard<keSetEffectConstantFloat, Int, Str, Num>},
    {"SetEffectConstantFloatN", bindEffectConstantFloatN},
    {"SetEffectTexture", keBindDiscard<keSetEffectTexture, Int, Str, Str>},
    {"SetEffectTextureImage", keBindDiscard<keSetEffectTextureImage, Int, Str, Int>},
};

} // namespace

std::span<const SKeScriptCommand> keScriptEffectCommands()
{
    return kEffects;
}
