// Executables that carry a demo: detection, playback and extraction.
#pragma once

#include <string>

// The archive that sits beside an executable: its name with the extension
// replaced by ".dat" ("/opt/demo/kest" -> "/opt/demo/kest.dat").
std::string keSiblingArchivePath(const std::string& exePath);

// Whether the executable carries packed data: a payload appended to it, or a
// readable sibling ".dat" archive.
bool keIsPacked(const std::string& exePath);

// Plays what the executable carries; 0 or -1.
int kePlayPacked(const std::string& exePath, const char* captureName, double captureFps);

// Extracts a packed scene's source files; 0 or -1.
int keExtract(const std::string& exePath);
