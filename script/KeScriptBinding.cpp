/*
 * Turns Lua arguments into checked 32-bit integers, colours, booleans and joined text, and
 * supplies the fixed answers for commands with no engine call behind them. Each reader either
 * returns a plain value or leaves through a Lua error, so a binding that gets past its reads holds
 * arguments in range. Range checks come before the casts, because a cast cannot report lost bits
 * afterwards. The joined text depends on the Lua stack: its pointer is good only while the pushed
 * string stays there.
 */
#include "script/KeScriptBinding.h"

#include "core/KeLog.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr lua_Integer kIntMin = std::numeric_limits<int32_t>::min();
constexpr lua_Integer kIntMax = std::numeric_limits<int32_t>::max();
constexpr lua_Integer kColourMax = std::numeric_limits<uint32_t>::max();
} // namespace

int KeArgInt::read(lua_State* lua, int index)
{
    // Lua's own check first: it names a non-number and a number without an
    // integer value.
    const lua_Integer value = luaL_checkinteger(lua, index);
    // Cutting a wider integer to 32 bits would address another ID.
    if (value < kIntMin || value > kIntMax)
        luaL_argerror(lua, index, "integer out of the 32-bit range");
    return static_cast<int>(value);
}

bool KeArgBool::read(lua_State* lua, int index)
{
    // lua_toboolean accepts any type and takes 0 as true, so the type is tested first. Nil and a
    // missing argument are refused too.
    if (lua_type(lua, index) != LUA_TBOOLEAN)
        luaL_argerror(lua, index,
                      lua_pushfstring(lua, "%s expected, got %s", lua_typename(lua, LUA_TBOOLEAN),
                                      luaL_typename(lua, index)));
    return lua_toboolean(lua, index) != 0;
}

const char* KeArgValues::read(lua_State* lua, int index)
{
    // A plain buffer: a raised error must leave nothing to destroy.
    char text[KE_MAX_MESSAGE + 1];
    size_t used = 0;
    // With index above the top the loop does not run and the result is an empty text.
    const int top = lua_gettop(lua);
    for (int arg = index; arg <= top; ++arg)
    {
        lua_getglobal(lua, "tostring");
        lua_pushvalue(lua, arg);
        lua_call(lua, 1, 1);
        size_t length = 0;
        const char* piece = lua_tolstring(lua, -1, &length);
        if (!piece)
            luaL_error(lua, "'tostring' must return a string to 'Text'");
        if (arg > index && used < KE_MAX_MESSAGE)
            text[used++] = ' ';
        // A full buffer leaves room 0, so later pieces copy nothing, though their tostring still
        // runs.
        const size_t room = KE_MAX_MESSAGE - used;
        const size_t take = length < room ? length : room;
        std::memcpy(text + used, piece, take);
        used += take;
        // piece points into the string on the stack, so the pop has to follow the copy.
        lua_pop(lua, 1);
    }
    lua_pushlstring(lua, text, used);
    return lua_tostring(lua, -1);
}

uint32_t KeArgColour::read(lua_State* lua, int index)
{
    const lua_Integer value = luaL_checkinteger(lua, index);
    // A colour is 32 bits, written signed or unsigned (0xFF102030).
    if (value < kIntMin || value > kColourMax)
        luaL_argerror(lua, index, "colour out of the 32-bit range");
    // 0xFF102030 arrives as 4279246896 and is kept; -1 becomes 0xFFFFFFFF.
    return static_cast<uint32_t>(value);
}

uint32_t KeArgNumColour::read(lua_State* lua, int index)
{
    const lua_Number value = luaL_checknumber(lua, index);
    if (!std::isfinite(value) || value < lua_Number(kIntMin) || value > lua_Number(kColourMax))
        luaL_argerror(lua, index, "colour out of the 32-bit range");
    // Casting a negative double straight to unsigned is undefined, hence the 64-bit step: -1.5
    // becomes -1, then 0xFFFFFFFF.
    return static_cast<uint32_t>(static_cast<int64_t>(value));
}

int KeArgNumInt::read(lua_State* lua, int index)
{
    // Truncating before the range check lets 2147483647.5 through as 2147483647.
    const lua_Number value = std::trunc(luaL_checknumber(lua, index));
    if (!std::isfinite(value) || value < lua_Number(kIntMin) || value > lua_Number(kIntMax))
        luaL_argerror(lua, index, "number out of the 32-bit range");
    return static_cast<int>(value);
}

int keRaiseUnavailable(lua_State* lua, const SKeScriptCommand& command)
{
    return luaL_argerror(lua, -1,
                         lua_pushfstring(lua, "'%s' is not available in this build", command.name));
}

int keBindNotImplemented(lua_State* lua, const SKeScriptCommand&)
{
    return luaL_argerror(lua, -1, "the function is not implemented");
}

int keBindNoEffect(lua_State*, const SKeScriptCommand&)
{
    return 0;
}

int keBindNoEffectInt(lua_State* lua, const SKeScriptCommand&)
{
    (void)KeArgInt::read(lua, 1);
    return 0;
}
