// Scenes, and the load-progress callback into Lua.
#include "core/KeLog.h"
#include "scene/KeSceneRegistry.h"
#include "script/KeScriptCommands.h"

#include <cmath>
#include <string>

namespace
{
using Int = KeArgInt;
using Str = KeArgStr;
using NumInt = KeArgNumInt;

// Called by the scene loader; the Lua function runs protected and its
// errors and results are dropped, so loading goes on whatever it does.
int onLoadProgress(int percent, void* userData)
{
    // The pointer is the host that bindSetLoadSceneCallback registered together with this
    // function, so that host has to outlive the registration.
    SKeScriptHost& host = *static_cast<SKeScriptHost*>(userData);
    lua_State* lua = host.loadingThread;
    // loadingThread is set only while bindLoadScene is inside keLoadScene, so progress reported at
    // other times is ignored. The two stack slots are for the function and its one argument.
    if (!lua || host.loadCallback == LUA_NOREF || !lua_checkstack(lua, 2))
        return 0;
    // Commands the callback calls clear the last error: keep the loader's.
    int argIndex = -1;
    // The text is copied into a string because the recorded pointer may not survive the callback's
    // own commands.
    const char* recorded = keGetLastError(&argIndex);
    const std::string kept = recorded ? recorded : "";
    const bool hadError = recorded != nullptr;

    // Pushes the function, then its argument. The protected call removes both; on failure it
    // leaves one error value, which is popped, so the stack ends at the height it had.
    lua_rawgeti(lua, LUA_REGISTRYINDEX, host.loadCallback);
    lua_pushinteger(lua, percent);
    if (lua_pcall(lua, 1, 0, 0) != LUA_OK)
        lua_pop(lua, 1);

    // Whatever the callback's commands recorded is dropped first. The loader's error is then
    // recorded again with its argument index, through "%s" so that a percent sign in the text is
    // not taken for a format.
    keClearLastError();
    if (hadError)
        keReport(KE_LOG_ERROR | KE_REPORT_KEEP, argIndex, "%s", kept.c_str());
    return 0;
}

int bindSetLoadSceneCallback(lua_State* lua, const SKeScriptCommand&)
{
    // Only a function is accepted; nil raises an error, so this command cannot be used to remove a
    // callback.
    luaL_checktype(lua, 1, LUA_TFUNCTION);
    SKeScriptHost& host = keScriptHost(lua);
    lua_pushvalue(lua, 1);
    // Takes the copy off the stack and anchors the function in the registry, out of reach of the
    // garbage collector. The old reference is released only afterwards, so a failure while making
    // the new one leaves the old callback in place.
    const int reference = luaL_ref(lua, LUA_REGISTRYINDEX);
    if (host.loadCallback != LUA_NOREF)
        luaL_unref(lua, LUA_REGISTRYINDEX, host.loadCallback);
    host.loadCallback = reference;
    // The engine keeps a raw pointer to the host. KeScriptState's destructor releases the callback
    // before it closes the state.
    keSetLoadSceneCallback(onLoadProgress, &host);
    return 0;
}

// Reads its arguments in one go, frees the scene id, then loads with the host marked so that
// onLoadProgress can reach Lua.
int bindLoadScene(lua_State* lua, const SKeScriptCommand&)
{
    // The names are bound by position and must stay in the order of the reader list. The scene
    // name comes last in the script call but third in keLoadScene.
    const auto [file, id, objectBase, lightBase, emitterBase, cubeMapBase, cameraEffectBase,
                rendererId, effectBase, shareMeshes, name] =
        keReadArgs<Str, Int, Int, Int, Int, Int, Int, Int, Int, KeArgBool, Str>(lua);
    // An existing scene with this id is removed before the load, so a failed load leaves the id
    // without its former scene.
    if (keSceneExist(id))
        keDeleteScene(id);
    SKeSceneLoadIds ids;
    ids.objectBase = objectBase;
    ids.lightBase = lightBase;
    ids.emitterBase = emitterBase;
    ids.cubeMapBase = cubeMapBase;
    ids.cameraEffectBase = cameraEffectBase;
    ids.rendererId = rendererId;
    ids.effectBase = effectBase;
    ids.shareMeshes = shareMeshes;
    ids.lockToCamera = false;
    ids.probesId = 0;

    SKeScriptHost& host = keScriptHost(lua);
    // This is the thread that called LoadScene, possibly a coroutine, and the callback runs on its
    // stack. It is reset straight after the load so that no later report uses a stale thread.
    host.loadingThread = lua;
    const int result = keLoadScene(id, file, name, ids);
    host.loadingThread = nullptr;
    if (result != 0)
    {
        // The loader's recorded error is cleared so that the script sees this one message with the
        // file name in it.
        keClearLastError();
        return luaL_error(lua, "Failed to load scene '%s'", file);
    }
    return 0;
}

// Gives whole frames per second, cut towards zero: 29.97 becomes 29. NaN, infinities and values
// too large for an int give 0, since casting them would be undefined; the limit is the largest
// float below 2 to the power 31.
int sceneFps(int id)
{
    const float fps = keSceneFps(id);
    return std::isfinite(fps) && std::fabs(fps) < 2147483520.0f ? static_cast<int>(fps) : 0;
}

// LoadScene and DeleteScene are flagged against use during a load, so a progress callback is not
// meant to start or remove a scene. SceneFps goes through the local wrapper; the animation rows
// read their time with NumInt.
constexpr SKeScriptCommand kScenes[] = {
    {"LoadScene", bindLoadScene, KE_SCRIPT_NOT_WHILE_LOADING},
    {"SetLoadSceneCallback", bindSetLoadSceneCallback},
    {"SceneExist", keBindBool<keSceneExist, Int>},
    {"DeleteScene", keBind<keDeleteScene, Int>, KE_SCRIPT_NOT_WHILE_LOADING},
    {"ShowScene", keBind<keShowScene, Int>},
    {"HideScene", keBind<keHideScene, Int>},
    {"SceneTotalObjects", keBind<keSceneTotalObjects, Int>},
    {"SceneTotalLights", keBind<keSceneTotalLights, Int>},
    {"SceneTotalFxEmitters", keBind<keSceneTotalFxEmitters, Int>},
    {"SceneTotalCubeMaps", keBind<keSceneTotalCubeMaps, Int>},
    {"SceneTotalCameraShaders", keBind<keSceneTotalCameraShaders, Int>},
    {"SceneTotalEffects", keBind<keSceneTotalEffects, Int>},
    {"AnimateScene", keBind<keAnimateScene, Int, NumInt>},
    {"AnimateSceneObject", keBind<keAnimateSceneObject, Int, NumInt, Int>},
    {"AnimateSceneProcessing", keBind<keAnimateSceneProcessing, Int, NumInt>},
    {"AnimateSceneCameraShaders", keBind<keAnimateSceneCameraShaders, Int, NumInt>},
    {"SceneAnimTimeEnd", keBind<keSceneAnimTimeEnd, Int>},
    {"SceneFps", keBind<sceneFps, Int>},
    {"SceneFrameStart", keBind<keSceneFrameStart, Int>},
    {"PrepareSceneRender", keBind<kePrepareSceneRender, Int>},
};
} // namespace

// Gives the scene rows as a view of static data.
std::span<const SKeScriptCommand> keScriptSceneCommands()
{
    return kScenes;
}
