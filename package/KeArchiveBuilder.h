// What goes into a demo archive and under which names: the files a demo, a
// scene package, a folder or a directory list needs, plus the engine's own
// shader sources, compiled-shader cache and textures. Entry names are the
// paths relative to a base directory, with "/" separators, because the
// archive is later mounted as the engine's file system and opened by those
// names. Each function logs its failure and returns 0 or -1.
#pragma once

#include "pack/KeZipWriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// An archive being built: the zip writer with counters for the progress
// lines (one per folder, one total).
class KeArchive
{
public:
    // Prepares the archive file at path; null (logged) on failure.
    static std::unique_ptr<KeArchive> create(const std::string& path);

    const std::string& path() const { return writer_->path(); }
    size_t fileCount() const { return writer_->entryCount(); }
    uint64_t bytesIn() const { return writer_->bytesIn(); }
    bool contains(const std::string& entryName) const { return writer_->contains(entryName); }

    // Adds bytes under entryName; false with the reason. An entry already
    // present is kept and the new bytes dropped.
    bool add(const std::string& entryName, std::vector<uint8_t> bytes, std::string& outError);

    // Writes the archive and prints the total line; false (logged) on failure.
    bool finish();

private:
    explicit KeArchive(std::unique_ptr<KeZipWriter> writer) : writer_(std::move(writer)) {}
    std::unique_ptr<KeZipWriter> writer_;
};

// File patterns (shell wildcards, one folder deep).
extern const std::vector<std::string> KE_IMAGE_PATTERNS;
extern const std::vector<std::string> KE_SHADER_PATTERNS;
extern const std::vector<std::string> KE_SCENE_FOLDER_PATTERNS;
extern const std::vector<std::string> KE_SHADER_CACHE_PATTERNS;

int keArchiveAddFile(KeArchive& archive, const std::string& entryName, const std::string& baseDir,
                     const std::string& fileName);
int keArchiveAddPattern(KeArchive& archive, const std::string& baseDir, const std::string& folder,
                        const std::string& pattern);
// Several patterns of one folder, with one progress line for the folder.
int keArchiveAddPatterns(KeArchive& archive, const std::string& baseDir, const std::string& folder,
                         const std::vector<std::string>& patterns);

int keArchiveAddDemo(KeArchive& archive, const std::string& demoPath);
// A ".kscn" scene with its folder's objects and images and its LightWave backup.
int keArchiveAddScenePackage(KeArchive& archive, const std::string& scenePath);
// Every file directly in the folder.
int keArchiveAddFolder(KeArchive& archive, const std::string& dir);
// The files named by a directory list (folder/pattern per line), relative to
// the current directory.
int keArchiveAddDirList(KeArchive& archive, const std::string& listPath);
// The engine's folders beside the executable; withCache adds the compiled
// shaders of "shadersCache" first.
int keArchiveAddEngine(KeArchive& archive, const std::string& engineDir, bool withCache);

// The lines of a directory list as (folder, pattern); false with the reason
// (a line longer than 255 characters) otherwise.
bool keParseDirList(const std::string& text, std::vector<std::pair<std::string, std::string>>& out,
                    std::string& outError);

// The entry name of dir/file below baseDir ("objects/ship.x"); empty when
// the file is not below baseDir.
std::string keArchiveEntryName(const std::string& baseDir, const std::string& path);
