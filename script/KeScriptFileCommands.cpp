// Files and paths through the engine's file layer.
#include "pack/KeFileSystem.h"
#include "script/KeScriptBinding.h"

#include <cstring>

namespace
{
using Str = KeArgStr;

void setDir(const char* dir)
{
    keSetDir(dir);
}

bool fileExist(const char* file)
{
    return keFileExist(file);
}

// The std::string return type makes keBind push the result by length. withExtension has no default
// here; the table supplies true when the script leaves it out.
std::string pathFilename(const char* path, bool withExtension)
{
    return kePathFilename(path, withExtension);
}

std::string pathPath(const char* path)
{
    return kePathPath(path);
}

std::string pathFull(const char* path)
{
    return kePathFull(path);
}

std::string filePathKnownLocation(const char* file)
{
    return keFilePathKnownLocation(file);
}

int bindSetupFilesystemFromResource(lua_State* lua, const SKeScriptCommand&)
{
    // The pointer refers to argument 1, which stays on the Lua stack, so it is still valid for the
    // error text below.
    const char* archive = KeArgStr::read(lua, 1);
    // Before Setup the mount is only requested: a file that does not open
    // fails here rather than at the next Setup.
    const bool mounted = keFileExist(archive) &&
                         keSetFilesystem(KE_FS_ZIP_FILE, archive, std::strlen(archive)) == 0;
    // The && chain skips the mount when the file is not found; both cases raise the same error,
    // and the base directory is then left as it was.
    if (!mounted)
        return luaL_error(lua, "failed to setup filesystem resource '%s'", archive);
    keSetBaseDir("/");
    return 0;
}

// The last entry may run before Setup, but not from a load callback, since it changes where files
// are read from.
constexpr SKeScriptCommand kFiles[] = {
    {"SetDir", keBind<setDir, Str>},
    {"GetDir", keBind<keGetDir>},
    {"FileExist", keBind<fileExist, Str>},
    {"PathFilename", keBind<pathFilename, Str, KeArgOpt<KeArgBool, true>>},
    {"PathPath", keBind<pathPath, Str>},
    {"PathFull", keBind<pathFull, Str>},
    {"FilePathKnownLocation", keBind<filePathKnownLocation, Str>},
    {"SetupFilesystemFromResource", bindSetupFilesystemFromResource,
     KE_SCRIPT_BEFORE_SETUP | KE_SCRIPT_NOT_WHILE_LOADING},
};
} // namespace

std::span<const SKeScriptCommand> keScriptFileCommands()
{
    return kFiles;
}
