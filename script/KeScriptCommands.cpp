/*
 * Joins the command families into one table and exposes it to Lua, with every entry running
 * through the same C function. Opening the library makes a closure per command whose upvalue
 * points at its record. A call then checks the record's flags, runs its binding and turns an error
 * the engine recorded into a Lua argument error. What the commands share sits in a host reached
 * through the state's extra space, so the host must be attached before a command looks it up.
 */
#include "script/KeScriptCommands.h"

#include "app/KeSetup.h"
#include "core/KeLastError.h"
#include "core/KeLog.h"
#include "scene/KeSceneRegistry.h"

#include <array>
#include <cstring>
#include <vector>

namespace
{

std::vector<SKeScriptCommand> buildTable()
{
    std::vector<SKeScriptCommand> table;
    table.reserve(KE_SCRIPT_COMMAND_COUNT);
    for (const auto family : {keScriptDrawCommands, keScriptCameraCommands, keScriptEffectCommands,
                              keScriptFadeCommands, keScriptFileCommands, keScriptFxEmitterCommands,
                              keScriptImageCommands, keScriptJoystickCommands,
                              keScriptLightCommands, keScriptMusicCommands, keScriptObjectCommands,
                              keScriptEngineCommands, keScriptTextCommands,
                              keScriptKeyboardCommands, keScriptSceneCommands})
    {
        const auto commands = family();
        table.insert(table.end(), commands.begin(), commands.end());
    }
    return table;
}

// The name Lua knows the running function by, as its own argument errors
// give it.
const char* runningName(lua_State* lua)
{
    lua_Debug info;
    // Lua finds no name for some calls, such as one made directly from C; info.name is then null.
    if (lua_getstack(lua, 0, &info) && lua_getinfo(lua, "n", &info) && info.name)
        return info.name;
    return "?";
}

int dispatch(lua_State* lua)
{
    const auto& command =
        *static_cast<const SKeScriptCommand*>(lua_touserdata(lua, lua_upvalueindex(1)));
    if (!(command.flags & KE_SCRIPT_BEFORE_SETUP) && !keIsSetup())
        return luaL_error(lua, "calling '%s' without Setup first", runningName(lua));
    if ((command.flags & KE_SCRIPT_NOT_WHILE_LOADING) && keScriptHost(lua).loadingThread)
        return luaL_error(lua, "'%s' cannot be called while a scene loads", command.name);

    // An error recorded during the call belongs to it: every call that
    // leaves one raises and clears it, and the state starts clean, so none
    // is left from before.
    const int results = command.bind(lua, command);
    if (!keHasLastError())
        return results;
    int argIndex = -1;
    if (const char* error = keGetLastError(&argIndex))
    {
        // The push copies the text into Lua before the clear. The clear must also come before
        // luaL_argerror, which does not return; otherwise the next call would raise this error
        // again.
        const char* reason = lua_pushstring(lua, error);
        keClearLastError();
        return luaL_argerror(lua, argIndex, reason);
    }
    return results;
}

} // namespace

// Lua copies the main thread's extra space into each new coroutine, so attach the host to the main
// thread before creating any.
void keAttachScriptHost(lua_State* lua, SKeScriptHost* host)
{
    *static_cast<SKeScriptHost**>(lua_getextraspace(lua)) = host;
}

SKeScriptHost& keScriptHost(lua_State* lua)
{
    return **static_cast<SKeScriptHost**>(lua_getextraspace(lua));
}

std::span<const SKeScriptCommand> keScriptCommands()
{
    // Built once from the families' constant tables, which exist before any
    // code runs.
    static const std::vector<SKeScriptCommand> table = buildTable();
    return table;
}

int keOpenScriptLibrary(lua_State* lua)
{
    const auto commands = keScriptCommands();
    lua_createtable(lua, 0, static_cast<int>(commands.size()));
    for (const SKeScriptCommand& command : commands)
    {
        // The closure keeps the record's address, not a copy. This works because the static table
        // is not changed once built.
        lua_pushlightuserdata(lua, const_cast<SKeScriptCommand*>(&command));
        lua_pushcclosure(lua, dispatch, 1);
        lua_setfield(lua, -2, command.name);
    }
    return 1;
}

void keReleaseScriptCallback(lua_State* lua)
{
    SKeScriptHost& host = keScriptHost(lua);
    if (host.loadCallback == LUA_NOREF)
        return;
    // The engine's callback is unset before its reference is freed, so it cannot be left pointing
    // at a released slot. LUA_NOREF then makes a repeated call do nothing.
    keSetLoadSceneCallback(nullptr, nullptr);
    luaL_unref(lua, LUA_REGISTRYINDEX, host.loadCallback);
    host.loadCallback = LUA_NOREF;
}
