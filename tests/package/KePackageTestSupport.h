// Files and archives for the packaging tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

void keTestWriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> keTestReadBytes(const std::filesystem::path& path);

// An archive of `count` tiny entries whose headers (local and central, in
// agreement) claim `declaredSize` unpacked bytes each.
std::vector<uint8_t> keTestZipBomb(const std::filesystem::path& dir, int count,
                                   uint64_t declaredSize);

// Offset of the stored data of the index-th entry (walking local headers).
size_t keTestEntryDataOffset(const std::vector<uint8_t>& zip, int index);
