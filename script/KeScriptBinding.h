// The binding layer between Lua and the flat ke* commands: how a command
// reads its arguments, how it pushes its results, and the record the `ke`
// table is built from. A binding is one line, `keBind<keFunction, kinds...>`:
// the kinds read the arguments in order and the engine function's return
// type chooses what is pushed.
//
// Lua raises its errors with longjmp, past any C++ destructor: nothing with
// a destructor may be alive in a binding while it reads an argument or
// raises. The kinds below only hand out plain values and texts that the Lua
// stack keeps alive.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

struct SKeScriptCommand;
using KeScriptBinding = int (*)(lua_State* lua, const SKeScriptCommand& command);

// What a command may do outside the common case.
enum KeScriptCommandFlags : uint32_t
{
    KE_SCRIPT_BEFORE_SETUP = 1u << 0, // usable before Setup (no guard)
    // Refused while a scene loads (from the load callback): the loader
    // still works on what these would end or remove.
    KE_SCRIPT_NOT_WHILE_LOADING = 1u << 1,
};

struct SKeScriptCommand
{
    const char* name;
    KeScriptBinding bind;
    uint32_t flags = 0;
};

// -- argument kinds -------------------------------------------------------------

// An integer, or a number with an exact integer value, that fits 32 bits.
struct KeArgInt
{
    using Type = int;
    static int read(lua_State* lua, int index);
};

// A number, or a string convertible to one.
struct KeArgNum
{
    using Type = float;
    static float read(lua_State* lua, int index)
    {
        return static_cast<float>(luaL_checknumber(lua, index));
    }
};

// A string, or a number (converted in place).
struct KeArgStr
{
    using Type = const char*;
    static const char* read(lua_State* lua, int index) { return luaL_checkstring(lua, index); }
};

// Strictly a boolean: "boolean expected, got <type>".
struct KeArgBool
{
    using Type = bool;
    static bool read(lua_State* lua, int index);
};

// Every argument from here on, each through the global tostring, joined
// with single spaces; at most KE_MAX_MESSAGE characters. The text lives on
// the Lua stack (pushed above the arguments).
struct KeArgValues
{
    using Type = const char*;
    static const char* read(lua_State* lua, int index);
};

// Present when the argument count reaches the index, else the default.
template <class Kind, auto Default> struct KeArgOpt
{
    using Type = typename Kind::Type;
    static Type read(lua_State* lua, int index)
    {
        return lua_gettop(lua) >= index ? Kind::read(lua, index) : Type(Default);
    }
};

// The colour arguments the commands take as int hand on their 32 bits as
// written (0xAARRGGBB or 0xRRGGBB).
struct KeArgColour
{
    using Type = uint32_t;
    static uint32_t read(lua_State* lua, int index);
};

// The colours the 2D commands take as num (0xRRGGBB); values outside 32
// bits and non-finite ones are argument errors, not undefined conversions.
struct KeArgNumColour
{
    using Type = uint32_t;
    static uint32_t read(lua_State* lua, int index);
};

// A number handed on as an integer (milliseconds, volumes): truncated
// toward zero; non-finite values and values outside 32 bits are argument
// errors, not undefined conversions.
struct KeArgNumInt
{
    using Type = int;
    static int read(lua_State* lua, int index);
};

// -- results --------------------------------------------------------------------

inline int kePushResult(lua_State* lua, bool value)
{
    lua_pushboolean(lua, value ? 1 : 0);
    return 1;
}
inline int kePushResult(lua_State* lua, int value)
{
    lua_pushinteger(lua, value);
    return 1;
}
inline int kePushResult(lua_State* lua, uint32_t value)
{
    lua_pushinteger(lua, static_cast<lua_Integer>(value));
    return 1;
}
inline int kePushResult(lua_State* lua, float value)
{
    lua_pushnumber(lua, static_cast<lua_Number>(value));
    return 1;
}
// Null is nil.
inline int kePushResult(lua_State* lua, const char* value)
{
    if (value)
        lua_pushstring(lua, value);
    else
        lua_pushnil(lua);
    return 1;
}
inline int kePushResult(lua_State* lua, const std::string& value)
{
    lua_pushlstring(lua, value.data(), value.size());
    return 1;
}

// -- bindings ---------------------------------------------------------------------

namespace ke_script_detail
{
template <class... Kinds, size_t... Index>
std::tuple<typename Kinds::Type...> read(lua_State* lua, std::index_sequence<Index...>)
{
    // Braced initialisation reads the arguments left to right, so the
    // first wrong argument is the one reported.
    (void)lua;
    return std::tuple<typename Kinds::Type...>{Kinds::read(lua, int(Index) + 1)...};
}
} // namespace ke_script_detail

// Reads the kinds as arguments 1, 2, ... in order.
template <class... Kinds> std::tuple<typename Kinds::Type...> keReadArgs(lua_State* lua)
{
    return ke_script_detail::read<Kinds...>(lua, std::index_sequence_for<Kinds...>{});
}

// Reads the kinds as arguments 1, 2, ... and calls the function with them;
// its result (if any) is the command's result.
template <auto Function, class... Kinds> int keBind(lua_State* lua, const SKeScriptCommand&)
{
    const auto args = keReadArgs<Kinds...>(lua);
    using Result = decltype(std::apply(Function, args));
    if constexpr (std::is_void_v<Result>)
    {
        std::apply(Function, args);
        return 0;
    }
    else
    {
        return kePushResult(lua, std::apply(Function, args));
    }
}

// The same, the function's result dropped (a 0 / -1 status whose failure
// the engine has already reported).
template <auto Function, class... Kinds> int keBindDiscard(lua_State* lua, const SKeScriptCommand&)
{
    const auto args = keReadArgs<Kinds...>(lua);
    (void)std::apply(Function, args);
    return 0;
}

// The same, a non-zero result pushed as true.
template <auto Function, class... Kinds> int keBindBool(lua_State* lua, const SKeScriptCommand&)
{
    const auto args = keReadArgs<Kinds...>(lua);
    return kePushResult(lua, std::apply(Function, args) != 0);
}

// Raises "'<Name>' is not available in this build" at argument -1.
int keRaiseUnavailable(lua_State* lua, const SKeScriptCommand& command);

// Reads the arguments, then raises the above: the engine operation belongs
// to a part not built yet, and a script must fail loudly, not silently.
template <class... Kinds> int keBindUnavailable(lua_State* lua, const SKeScriptCommand& command)
{
    (void)keReadArgs<Kinds...>(lua);
    return keRaiseUnavailable(lua, command);
}

// "the function is not implemented" at argument -1, no argument read.
int keBindNotImplemented(lua_State* lua, const SKeScriptCommand& command);
// Accepted without effect; nothing is read.
int keBindNoEffect(lua_State* lua, const SKeScriptCommand& command);
// Accepted without effect once the first argument reads as an integer.
int keBindNoEffectInt(lua_State* lua, const SKeScriptCommand& command);

// The families, in the order of the registration table.
std::span<const SKeScriptCommand> keScriptDrawCommands();
std::span<const SKeScriptCommand> keScriptCameraCommands();
std::span<const SKeScriptCommand> keScriptEffectCommands();
std::span<const SKeScriptCommand> keScriptFadeCommands();
std::span<const SKeScriptCommand> keScriptFileCommands();
std::span<const SKeScriptCommand> keScriptFxEmitterCommands();
std::span<const SKeScriptCommand> keScriptImageCommands();
std::span<const SKeScriptCommand> keScriptJoystickCommands();
std::span<const SKeScriptCommand> keScriptLightCommands();
std::span<const SKeScriptCommand> keScriptMusicCommands();
std::span<const SKeScriptCommand> keScriptObjectCommands();
std::span<const SKeScriptCommand> keScriptEngineCommands();
std::span<const SKeScriptCommand> keScriptTextCommands();
std::span<const SKeScriptCommand> keScriptKeyboardCommands();
std::span<const SKeScriptCommand> keScriptSceneCommands();
