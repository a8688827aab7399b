// Running a Lua script against the engine's command table: one Lua state
// with the standard libraries and the `ke` library, the engine silenced
// (errors reach the script as Lua errors) and ended after the run.
#pragma once

#include "app/SKeSettings.h"
#include "script/KeScriptCommands.h"

#include <optional>
#include <string>
#include <string_view>

struct SKeScriptRun
{
    // Read through the engine's file layer (a mounted archive) as text only.
    bool fromArchive = false;
    // The driver the script's Setup asks for.
    EKeDriver driver = EKeDriver::Default;
};

// Runs the script file: 0 when it loaded and ran to its end, else non-zero
// (its error on standard error). The engine is ended afterwards. Without a
// say, the script comes from the mounted archive when data does (packed
// playback of "main.lua").
int keRunScript(const char* scriptPath);
int keRunScript(const char* scriptPath, bool fromArchive);
int keRunScript(const char* scriptPath, const SKeScriptRun& run);

// One Lua state with every library open; closing it takes the scene-load
// callback away first. The host runs scripts in one; tests and benchmarks
// use it to run chunks against the commands.
class KeScriptState
{
public:
    explicit KeScriptState(EKeDriver driver = EKeDriver::Default);
    ~KeScriptState();
    KeScriptState(const KeScriptState&) = delete;
    KeScriptState& operator=(const KeScriptState&) = delete;

    lua_State* lua() const { return lua_; }
    // Loads a text chunk and calls it; its error message, or none.
    std::optional<std::string> run(std::string_view text, const char* chunkName = "=chunk");

private:
    SKeScriptHost host_;
    lua_State* lua_ = nullptr;
};
