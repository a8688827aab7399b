/*
 * Turns changes in watched folders into rebuilt shaders. keShaderWatchStart places folder watches
 * under a fixed range of IDs, and keShaderWatchPoll later walks that same range, so the IDs are
 * the only link between the two. A poll that finds a change waits briefly, gathers the changed
 * paths, hands them to keShadersRebuild and then resets the watches. The rebuild can also be
 * called directly with a list of paths; it takes its shader services and folder list from the
 * watches lent through keUseWatches, so those must be lent first.
 */
#include "watch/KeShaderWatch.h"

#include "core/KeLog.h"
#include "pack/KeFileSystem.h"
#include "shader/IKeGPUProgrammingServices.h"
#include "watch/KeWatches.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace
{

namespace fs = std::filesystem;

// The position is part of the watch ID: entry i is watched as KE_SHADER_WATCH_FIRST + i. Six
// entries fill 0 to 5; a seventh would collide with KE_SHADER_WATCH_SCENE, which is 6.
constexpr const char* kShaderFolders[] = {"shaders",    "shadersHV",   "shadersPP",
                                          "shadersPP2", "shadersSURF", "shadersSURF2"};
// Most changed files one rebuild takes.
constexpr size_t kMostChanges = 100;
// Editors may write a file in several steps: let them finish.
constexpr auto kSettle = std::chrono::milliseconds(200);

// "data" and "data/" both give "data/shaders"; an empty base leaves the name relative to the
// working directory.
std::string joinBase(const std::string& base, const char* name)
{
    if (base.empty())
        return name;
    const char last = base.back();
    return last == '/' || last == '\\' ? base + name : base + "/" + name;
}

bool isFolder(const std::string& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

// The watch reports absolute paths; shaders record the paths they were
// compiled from, which may be relative to the working directory. Both forms
// are offered, so either matches.
std::vector<std::string> matchForms(const std::vector<std::string>& paths)
{
    std::vector<std::string> forms;
    for (std::string path : paths)
    {
        std::replace(path.begin(), path.end(), '\\', '/');
        forms.push_back(path);
        std::error_code error;
        // In /data, "/data/shaders/a.frag" also yields "shaders/a.frag". A path that is already
        // relative comes back the same and is not added twice.
        const std::string relative = fs::proximate(path, error).generic_string();
        if (!error && relative != path)
            forms.push_back(relative);
    }
    return forms;
}

} // namespace

int keShaderWatchStart(const char* sceneDir)
{
    if (keDataFromArchive())
        return 0;
    int started = 0;
    const std::string base = keGetBaseDir();
    for (int i = 0; i < int(std::size(kShaderFolders)); ++i)
    {
        const std::string folder = joinBase(base, kShaderFolders[i]);
        // A folder the data do not have holds no shader to rebuild.
        if (!isFolder(folder))
        {
            keLog(KE_LOG_DEBUG, "no shader folder '%s' to watch", folder.c_str());
            continue;
        }
        started += keFolderWatchCreate(folder.c_str(), KE_SHADER_WATCH_FIRST + i) == 0 ? 1 : 0;
    }
    if (sceneDir && *sceneDir)
        started += keFolderWatchCreate(sceneDir, KE_SHADER_WATCH_SCENE) == 0 ? 1 : 0;
    return started;
}

int keShaderWatchPoll()
{
    std::vector<int> changed;
    // The existence test comes first because keFolderWatchChanged logs an error for an unknown ID,
    // which would repeat on every poll.
    for (int id = KE_SHADER_WATCH_FIRST; id <= KE_SHADER_WATCH_SCENE; ++id)
        if (keFolderWatchExists(id) && keFolderWatchChanged(id))
            changed.push_back(id);
    if (changed.empty())
        return 0;
    // One wait on the calling thread, however many folders changed. It precedes the listing, so
    // files written meanwhile are listed too.
    std::this_thread::sleep_for(kSettle);
    std::vector<std::string> files;
    for (const int id : changed)
    {
        std::vector<std::string> listed;
        // Must run before the reset, which clears the flag this listing depends on.
        keGetFolderWatchChanges(id, listed);
        for (std::string& file : listed)
            if (files.size() < kMostChanges)
                files.push_back(std::move(file));
    }
    const int updated = keShadersRebuild(files);
    for (int id = KE_SHADER_WATCH_FIRST; id <= KE_SHADER_WATCH_SCENE; ++id)
        if (keFolderWatchExists(id))
            keFolderWatchReset(id);
    // A rebuild without shader services returns -1, which callers of the poll see as 0.
    return std::max(updated, 0);
}

int keShadersRebuild(const std::vector<std::string>& paths)
{
    if (keDataFromArchive() || paths.empty())
        return 0;
    std::vector<std::string> files;
    for (std::string path : paths)
    {
        std::replace(path.begin(), path.end(), '\\', '/');
        keLog(KE_LOG_INFO, "detected file change %s", path.c_str());
        files.push_back(std::move(path));
    }
    IKeGPUProgrammingServices* services = keWatchShaderServices();
    if (!services)
    {
        keLog(KE_LOG_WARN, "no shader services: shaders not rebuilt");
        return -1;
    }
    keLog(KE_LOG_INFO, "updating shaders...");
    std::vector<int> updated;
    irr::core::stringc errors;
    services->updateShaders(matchForms(files), updated, keWatchShaderFolders(), &errors);
    // Compile errors are logged but do not alter the return value, which still counts the updated
    // material types.
    if (!errors.empty())
        keLog(KE_LOG_ERROR, "%s", errors.c_str());
    keLog(KE_LOG_INFO, "updating shaders done");
    return int(updated.size());
}

// Null entries are skipped; a null list or a count of zero or less ends as an empty vector, for
// which the other overload returns 0.
int keShadersRebuild(int count, const char* const* paths)
{
    std::vector<std::string> list;
    for (int i = 0; paths && i < count; ++i)
        if (paths[i])
            list.emplace_back(paths[i]);
    return keShadersRebuild(list);
}
