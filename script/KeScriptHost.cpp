#include "script/KeScriptHost.h"

#include "app/KeSetup.h"
#include "core/KeLog.h"
#include "pack/KeFileSystem.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace
{

void openLibraries(lua_State* lua)
{
    // bit32 is there because Debian's Lua 5.3 is built with the 5.2
    // compatibility that provides it.
    static constexpr luaL_Reg kLibraries[] = {
        {"_G", luaopen_base},
        {LUA_LOADLIBNAME, luaopen_package},
        {LUA_COLIBNAME, luaopen_coroutine},
        {LUA_TABLIBNAME, luaopen_table},
        {LUA_IOLIBNAME, luaopen_io},
        {LUA_OSLIBNAME, luaopen_os},
        {LUA_STRLIBNAME, luaopen_string},
        {LUA_MATHLIBNAME, luaopen_math},
        {LUA_UTF8LIBNAME, luaopen_utf8},
        {LUA_DBLIBNAME, luaopen_debug},
        {LUA_BITLIBNAME, luaopen_bit32},
        {"ke", keOpenScriptLibrary},
    };
    for (const luaL_Reg& library : kLibraries)
    {
        luaL_requiref(lua, library.name, library.func, 1);
        lua_pop(lua, 1);
    }
}

void printError(lua_State* lua)
{
    const char* message = lua_tostring(lua, -1);
    std::fprintf(stderr, "%s\n", message ? message : "(error object is not a string)");
    std::fflush(stderr);
}

// The engine's reports stay quiet for the run and come back afterwards.
class KeQuietLog
{
public:
    KeQuietLog() : level_(keGetLogLevel()), boxes_(keMessageBoxesEnabled())
    {
        keSetLogLevel(KE_LOG_NONE);
        keDisableMessageBoxes();
    }
    ~KeQuietLog()
    {
        keSetLogLevel(level_);
        if (boxes_)
            keEnableMessageBoxes();
    }
    KeQuietLog(const KeQuietLog&) = delete;
    KeQuietLog& operator=(const KeQuietLog&) = delete;

private:
    int level_;
    bool boxes_;
};

int runLoaded(lua_State* lua, int status)
{
    if (status == LUA_OK)
        status = lua_pcall(lua, 0, LUA_MULTRET, 0);
    if (status != LUA_OK)
        printError(lua);
    return status;
}

int runScript(const char* scriptPath, const SKeScriptRun& run)
{
    // Relative paths in the script resolve beside it.
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(scriptPath, failed);
    std::string fileName = scriptPath;
    if (!failed)
    {
        fileName = absolute.filename().string();
        std::filesystem::current_path(absolute.parent_path(), failed);
        if (failed)
            fileName = scriptPath;
    }

    KeQuietLog quiet;
    KeScriptState state(run.driver);
    lua_State* lua = state.lua();
    if (!run.fromArchive)
        return runLoaded(lua, luaL_loadfile(lua, fileName.c_str()));

    const auto text = keFileReadAll(fileName);
    if (!text)
    {
        std::fprintf(stderr, "cannot load %s\n", fileName.c_str());
        return -1;
    }
    // Text only: a precompiled chunk is not checked by the interpreter and
    // a damaged one can crash it.
    return runLoaded(lua, luaL_loadbufferx(lua, reinterpret_cast<const char*>(text->data()),
                                           text->size(), "mem", "t"));
}

} // namespace

KeScriptState::KeScriptState(EKeDriver driver)
{
    host_.driver = driver;
    lua_ = luaL_newstate();
    if (!lua_)
        return;
    keAttachScriptHost(lua_, &host_);
    openLibraries(lua_);
    // A command raises the error recorded during it: none may be left over.
    keClearLastError();
}

KeScriptState::~KeScriptState()
{
    if (!lua_)
        return;
    keReleaseScriptCallback(lua_);
    lua_close(lua_);
}

std::optional<std::string> KeScriptState::run(std::string_view text, const char* chunkName)
{
    if (!lua_)
        return std::string("no Lua state");
    int status = luaL_loadbufferx(lua_, text.data(), text.size(), chunkName, "t");
    if (status == LUA_OK)
        status = lua_pcall(lua_, 0, 0, 0);
    if (status == LUA_OK)
        return std::nullopt;
    const char* message = lua_tostring(lua_, -1);
    std::string error = message ? message : "(error object is not a string)";
    lua_pop(lua_, 1);
    return error;
}

int keRunScript(const char* scriptPath)
{
    return keRunScript(scriptPath, keDataFromArchive());
}

int keRunScript(const char* scriptPath, bool fromArchive)
{
    SKeScriptRun run;
    run.fromArchive = fromArchive;
    return keRunScript(scriptPath, run);
}

int keRunScript(const char* scriptPath, const SKeScriptRun& run)
{
    const int status = scriptPath ? runScript(scriptPath, run) : -1;
    // A script that ends without Term, or fails half way, still leaves the
    // engine ended.
    keTerm();
    return status;
}
