// Executables that carry a demo: detection, playback and extraction.
// Packed data comes from the executable itself (an archive appended to it,
// checked against its length and checksum) or from an archive beside it,
// used only when it belongs to the running user and no one else can write
// it. Either way every entry is checked before anything mounts or extracts it.
#pragma once

#include "pack/KeZipReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The archive that sits beside an executable: its name with the extension
// replaced by ".dat" ("/opt/demo/kest" -> "/opt/demo/kest.dat").
std::string keSiblingArchivePath(const std::string& exePath);

// Whether the executable carries packed data: a payload appended to it
// (damaged ones included, so that they are refused loudly rather than
// ignored), or a sibling ".dat" archive the user may trust.
bool keIsPacked(const std::string& exePath);

// The executable's packed data, unscrambled; nothing (logged) when it has
// none or it fails its length or checksum.
std::optional<std::vector<uint8_t>> keLoadPackedResource(const std::string& exePath);

// Limits on what packed data may unpack to (zip bombs).
const SKeZipLimits& kePackedLimits();

// Plays what the executable carries; 0 or -1.
int kePlayPacked(const std::string& exePath, const char* captureName, double captureFps);

// Extracts a packed scene's source files into "ExeExtract"; 0 or -1.
int keExtract(const std::string& exePath);
