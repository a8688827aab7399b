// Shader hot reload for the viewer: folder watches on the shader folders of
// the data directory (and the scene's folder), polled once per frame, and
// the rebuild of every shader that read a changed file. Nothing is watched
// or rebuilt while the data come from a mounted archive.
#pragma once

#include <string>
#include <vector>

// Folder watch IDs the viewer uses: 0 to 5 the shader folders, 6 the scene's.
constexpr int KE_SHADER_WATCH_FIRST = 0;
constexpr int KE_SHADER_WATCH_SCENE = 6;

// Watches "shaders", "shadersHV", "shadersPP", "shadersPP2", "shadersSURF",
// "shadersSURF2" of the base data directory (those that exist) and, when
// given, the scene's folder. The number of folders watched.
int keShaderWatchStart(const char* sceneDir);

// Once per frame: when a watched folder changed, lets the editor finish
// (200 ms), rebuilds the shaders of the changed files (at most 100) and
// resets the watches. The number of material types updated.
int keShaderWatchPoll();

// Recompiles every shader that read one of the files and updates the
// material types using them; the number updated, or -1 when there are no
// shader services.
int keShadersRebuild(int count, const char* const* paths);
int keShadersRebuild(const std::vector<std::string>& paths);
