// What the viewer watches while it runs: the shader folders (changed shaders
// are rebuilt) and, when following Layout, the scene file (file watch 0).
#pragma once

#include <string>

void keViewerWatchShaders(const std::string& sceneDir);
void keViewerPollShaders();
void keViewerWatchScene(const std::string& scenePath);
// Whether the scene file was written since the last rearm.
bool keViewerSceneChanged();
// Waits up to timeoutMs for the writer to let go of the scene file, then
// holds it for reading until keViewerReleaseScene; false when it did not.
bool keViewerWaitSceneUnlocked(int timeoutMs);
void keViewerReleaseScene();
void keViewerRearmScene();
// Ends the viewer's watches.
void keViewerStopWatches();
