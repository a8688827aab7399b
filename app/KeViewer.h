// The scene viewer: plays one scene in the engine window for the artist who
// made it, with a clock that pauses, scrubs, loops and follows the scene's
// music, a head-up display, the ride camera, screenshots, and the link with
// LightWave Layout (its current frame, reloads of the re-exported scene).
#pragma once

#include "app/KeCommandLine.h"

// Plays a scene; scenePath may be null (asks for one when loading only).
// 0, or -1 when no scene was chosen or it did not load.
int keViewScene(const char* scenePath, const SKeRunOptions& options);

// The screenshot file the viewer writes next: "../screenshot_%04d.png" with
// the first number from `counter` on whose file does not exist yet; the
// counter is left at that number.
std::string keNextViewerScreenshot(int& counter);
