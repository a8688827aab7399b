// What a script pays per engine command: a Lua loop of calls to
// ke.PositionObject (an object that exists) and ke.RGB, against the same
// loop calling an empty C function registered in the same state with the
// same arguments. Each iteration is 1000 calls; "ns_per_call" is the time of
// one call with its share of the loop. The engine runs on the null driver.
#include "app/KeEngine.h"
#include "core/KeLog.h"
#include "script/KeScriptHost.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

namespace
{
constexpr int kCalls = 1000;

int emptyFunction(lua_State*)
{
    return 0;
}

// One engine and one state for the whole run; the process ends with them.
KeScriptState* script()
{
    static KeEngine theEngine;
    static KeScriptState theScript(EKeDriver::Null);
    static const bool ready = []
    {
        keSetLogLevel(KE_LOG_NONE);
        lua_register(theScript.lua(), "empty", emptyFunction);
        const std::string setup = std::string("ke.Setup(64, 64) ke.LoadObject('") +
                                  KEST_SOURCE_DIR + "/examples/hello/cube.obj', 1)"
                                  " assert(ke.ObjectExist(1))";
        if (const auto failure = theScript.run(setup))
        {
            std::fprintf(stderr, "%s\n", failure->c_str());
            return false;
        }
        return true;
    }();
    return ready ? &theScript : nullptr;
}

void runLoop(benchmark::State& state, const char* function, const char* args)
{
    KeScriptState* s = script();
    if (!s)
    {
        state.SkipWithError("no engine");
        return;
    }
    lua_State* lua = s->lua();
    const std::string chunk = std::string("local f = ") + function + " return function() for i = 1, " +
                              std::to_string(kCalls) + " do f(" + args + ") end end";
    if (luaL_loadstring(lua, chunk.c_str()) != LUA_OK || lua_pcall(lua, 0, 1, 0) != LUA_OK)
    {
        state.SkipWithError(lua_tostring(lua, -1));
        return;
    }
    for (auto _ : state)
    {
        lua_pushvalue(lua, -1);
        if (lua_pcall(lua, 0, 0, 0) != LUA_OK)
        {
            state.SkipWithError(lua_tostring(lua, -1));
            break;
        }
    }
    lua_pop(lua, 1);
    state.counters["ns_per_call"] = benchmark::Counter(
        double(state.iterations()) * kCalls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void emptyFourArgs(benchmark::State& state)
{
    runLoop(state, "empty", "1, 0.5, 1.5, 2.5");
}
void positionObject(benchmark::State& state)
{
    runLoop(state, "ke.PositionObject", "1, 0.5, 1.5, 2.5");
}
void emptyThreeArgs(benchmark::State& state)
{
    runLoop(state, "empty", "10, 20, 30");
}
void rgb(benchmark::State& state)
{
    runLoop(state, "ke.RGB", "10, 20, 30");
}
} // namespace

BENCHMARK(emptyFourArgs)->Name("EmptyCFunction/4args");
BENCHMARK(positionObject)->Name("PositionObject");
BENCHMARK(emptyThreeArgs)->Name("EmptyCFunction/3args");
BENCHMARK(rgb)->Name("RGB");
