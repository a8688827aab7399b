// What a demo description names on disk, as far as packaging needs it: the
// folders and files of its scenes (main and extra scenes of every part), its shaders
// folder and its music folder. The demo player reads the same file in full;
// this reader only collects folders, so it reads the keys those live in.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

constexpr size_t KE_DEMO_MAX_PARTS = 64;
constexpr size_t KE_DEMO_MAX_EXTRAS = 15;
constexpr size_t KE_DEMO_LIST_INDICES = 20;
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

// Reads the description at path (a file on disk); nothing when it does not
// open, does not parse, or has no part section.
std::optional<SKeDemoFiles> keCollectDemoFiles(const std::string& path);
