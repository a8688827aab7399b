// Building packed executables and archives from the command line.
#pragma once

#include "app/KeCommandLine.h"

#include <string>

const char* kePackagingOption(KePackagingKind kind);

// Runs one packaging command; 0 on success, -1 on failure (already
// reported; nothing half-built is left at the target).
int keRunPackagingCommand(const KePackagingCommand& command);

// Appends the archive file, scrambled, to the executable `target` as packed
// data of the given kind (500 a demo's data, 501 the engine's folders); 0 or -1.
int keWriteArchiveResource(const std::string& target, const std::string& archivePath,
                           uint32_t name);

// The archive written beside a target: its directory and name without
// extension followed by ".dat" ("out/intro.exe" -> "out/intro.dat").
std::string keArchivePathFor(const std::string& target);
