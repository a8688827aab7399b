// Small zip archives for tests, written with libzip.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using KeZipEntries = std::vector<std::pair<std::string, std::string>>; // name, content

// Writes the archive to path; false on failure.
bool keTestWriteZip(const std::filesystem::path& path, const KeZipEntries& entries);

// The archive's bytes (written through a file in dir).
std::vector<uint8_t> keTestZipBytes(const std::filesystem::path& dir, const KeZipEntries& entries);

// A fresh empty directory under the system's temporary directory.
std::filesystem::path keTestTempDir(const std::string& prefix);
