// File and folder watches under caller-chosen IDs (two tables of 100, made
// on first use). Each watch has a worker thread on its folder that only
// raises the watch's changed flag; these commands, on the main thread, turn
// the flag into answers: did this file change, which files of this folder
// changed, has the writer let go of the file.
#pragma once

#include "core/KeIdTable.h"

#include <string>
#include <vector>

class IKeGPUProgrammingServices;

// What the watch commands work on: the two tables, and what the shader
// rebuild needs of the engine. The engine owns one and lends it with
// keUseWatches; destroying it ends every watch (each thread is stopped and
// joined before its watch is freed).
class KeWatches
{
public:
    KeWatches() = default;
    ~KeWatches();
    KeWatches(const KeWatches&) = delete;
    KeWatches& operator=(const KeWatches&) = delete;

    // The tables, made on first use; null when memory is exhausted.
    KeIdTable* files();
    KeIdTable* folders();
    // Ends every watch and drops both tables.
    void release();

    // The compiled-shader services that rebuild changed shaders, and the
    // shader folder list searched for their includes; null: no rebuild.
    IKeGPUProgrammingServices* shaders = nullptr;
    const std::vector<std::string>* shaderFolders = nullptr;

private:
    KeIdTablePtr files_;
    KeIdTablePtr folders_;
};

// Lends the watches the commands use (null: none; every command then fails).
void keUseWatches(KeWatches* watches);
// What the lent watches name for the shader rebuild (null without).
IKeGPUProgrammingServices* keWatchShaderServices();
const std::vector<std::string>* keWatchShaderFolders();

// Most files a folder watch lists at once.
constexpr int KE_FOLDER_WATCH_MAX_CHANGES = 10;

// File watches: 0 or -1 unless said otherwise.
int keFileWatchCreate(const char* file, int id);
// 1 when the file has a last-write time other than the one kept (a newer
// save, or an older copy put back), else 0; stays 1 until keFileWatchRearm.
int keFileWatchChanged(int id);
// Waits until no writer has the file open any more, trying every 5 ms for
// at most timeoutMs; then holds it open for reading until keFileWatchRelease.
// 0, or -1 when a writer still had it open.
int keFileWatchWaitUnlocked(int id, int timeoutMs);
int keFileWatchRelease(int id);
// Keeps the file's current last-write time and clears the change.
int keFileWatchRearm(int id);
int keFileWatchDelete(int id);

// Folder watches (the folder and two levels of sub-folders).
int keFolderWatchCreate(const char* folder, int id);
// 1 once something in the folder was written since the last reset, else 0.
int keFolderWatchChanged(int id);
// The files written since the watch was made or reset, at most
// KE_FOLDER_WATCH_MAX_CHANGES (a warning for each one left out); their count.
int keGetFolderWatchChanges(int id, std::vector<std::string>& outPaths);
int keFolderWatchReset(int id);
int keFolderWatchDelete(int id);
// Whether the ID holds a folder watch; never logs.
bool keFolderWatchExists(int id);
