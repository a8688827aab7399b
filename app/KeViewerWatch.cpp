/*
 * Passes the viewer's requests on to the file and folder watches when their header exists at build
 * time, and otherwise compiles versions that watch nothing. g_sceneWatched records whether the
 * scene watch was created, and so decides whether changes are asked for and whether the watch is
 * deleted at the end. Shader folders have watches of their own, found by their ids when stopping.
 */
#include "app/KeViewerWatch.h"

#include "core/KeLog.h"

#if __has_include("watch/KeWatches.h")
#include "watch/KeShaderWatch.h"
#include "watch/KeWatches.h"

namespace
{
constexpr int kSceneWatch = 0;
bool g_sceneWatched = false; // file watch 0 is the viewer's while it runs
} // namespace

void keViewerWatchShaders(const std::string& sceneDir)
{
    // An empty folder name means the current directory.
    keShaderWatchStart(sceneDir.empty() ? "." : sceneDir.c_str());
}

void keViewerPollShaders()
{
    keShaderWatchPoll();
}

void keViewerWatchScene(const std::string& scenePath)
{
    // If the watch cannot be created the flag stays false and keViewerSceneChanged reports no
    // change.
    g_sceneWatched = keFileWatchCreate(scenePath.c_str(), kSceneWatch) == 0;
}

bool keViewerSceneChanged()
{
    return g_sceneWatched && keFileWatchChanged(kSceneWatch) == 1;
}

bool keViewerWaitSceneUnlocked(int timeoutMs)
{
    return keFileWatchWaitUnlocked(kSceneWatch, timeoutMs) == 0;
}

void keViewerReleaseScene()
{
    keFileWatchRelease(kSceneWatch);
}

void keViewerRearmScene()
{
    keFileWatchRearm(kSceneWatch);
}

void keViewerStopWatches()
{
    if (g_sceneWatched)
        keFileWatchDelete(kSceneWatch);
    g_sceneWatched = false;
    // Both ends of the id range are included, and ids without a watch are skipped.
    for (int id = KE_SHADER_WATCH_FIRST; id <= KE_SHADER_WATCH_SCENE; ++id)
        if (keFolderWatchExists(id))
            keFolderWatchDelete(id);
}

#else

// A build without the watch layer says so once and sees no change.
void keViewerWatchShaders(const std::string&)
{
    keLog(KE_LOG_WARN, "Watching shader folders is not available in this build");
}
void keViewerPollShaders() {}
void keViewerWatchScene(const std::string&)
{
    keLog(KE_LOG_WARN, "Watching the scene file is not available in this build");
}
bool keViewerSceneChanged()
{
    return false;
}
bool keViewerWaitSceneUnlocked(int)
{
    return false;
}
void keViewerReleaseScene() {}
void keViewerRearmScene() {}
void keViewerStopWatches() {}

#endif
