// What a demo description names on disk, as far as packaging needs it: the
// folders and files of its scenes (main and extra scenes of every part), its shaders
// folder and its music folder, as the demo player's parser reads them.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Scene folders a packaged demo may name.
constexpr size_t KE_ARCHIVE_MAX_DIRECTORIES = 255;

struct SKeDemoFiles
{
    // Part order: each part's folder, then its extras' folders; empty ones
    // skipped, repeats kept (the archive builder drops them).
    std::vector<std::string> sceneFolders;
    // The scene files the parts and extras name, as folder + file, in the
    // same order.
    std::vector<std::pair<std::string, std::string>> sceneFiles;
    std::string shadersDirectory;
    std::string musicDirectory;
};

// Reads the description at path; nothing (after the parser's message) when
// it does not open, does not parse, or has no part section.
std::optional<SKeDemoFiles> keCollectDemoFiles(const std::string& path);
