// The `ke` library: the registration table of every script command and the
// one entry every call goes through (the Setup guard, the engine's recorded
// error raised as a Lua argument error).
#pragma once

#include "app/SKeSettings.h"
#include "script/KeScriptBinding.h"

#include <span>

// What the commands of one Lua state share; the state's extra space points
// to it (keAttachScriptHost).
struct SKeScriptHost
{
    // The driver Setup asks for (the command line's --driver).
    EKeDriver driver = EKeDriver::Default;
    // The scene-load callback's reference in the registry.
    int loadCallback = LUA_NOREF;
    // The thread whose LoadScene is running; null while no scene loads.
    lua_State* loadingThread = nullptr;
};

void keAttachScriptHost(lua_State* lua, SKeScriptHost* host);
SKeScriptHost& keScriptHost(lua_State* lua);

// Every command, in the order of the registration table.
std::span<const SKeScriptCommand> keScriptCommands();
constexpr size_t KE_SCRIPT_COMMAND_COUNT = 263;

// Creates the `ke` table (lua_CFunction for luaL_requiref); the state needs
// a host attached.
int keOpenScriptLibrary(lua_State* lua);
// Takes the scene-load callback away from the engine and out of the
// registry; before the state closes.
void keReleaseScriptCallback(lua_State* lua);
