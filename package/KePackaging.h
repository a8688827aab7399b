// Building packed executables and archives from the command line.
#pragma once

#include "app/KeCommandLine.h"

#include <string>

const char* kePackagingOption(KePackagingKind kind);

// Runs one packaging command; 0 on success, -1 on failure (already reported).
int keRunPackagingCommand(const KePackagingCommand& command);
