// The scene viewer.
#pragma once

#include "app/KeCommandLine.h"

// Plays a scene in the window; scenePath may be null (asks for one). 0 or -1.
int keRunViewer(const char* scenePath, const SKeRunOptions& options);
