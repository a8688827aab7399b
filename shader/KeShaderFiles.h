// How the shader services reach files. Sources, includes and cache files are
// read through the engine's file layer, so they may lie in a mounted archive;
// cache files are written and dated on the real file system, where only a
// loose data folder can have them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

std::optional<std::vector<uint8_t>> keShaderFileRead(const std::string& path);
bool keShaderFileExists(const std::string& path);

// Replaces `path` whole or not at all: the bytes go to a temporary file
// beside it that is renamed over it once completely written, so a reader
// never sees a short file under the final name. On failure the temporary
// file is removed and the old file, if any, is left as it was.
enum class EKeFileWrite
{
    Written,
    OpenFailed,
    WriteFailed,
};
EKeFileWrite keShaderFileReplace(const std::string& path, std::span<const uint8_t> bytes);
// Removes a file if it exists; false only when it exists and stays.
bool keShaderFileRemove(const std::string& path);

std::optional<std::filesystem::file_time_type> keShaderFileTime(const std::string& path);
