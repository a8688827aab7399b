// Whole or leading bytes of an Irrlicht file, leaving its position where it was.
#pragma once

#include <cstdint>
#include <irrlicht/IReadFile.h>
#include <optional>
#include <string>
#include <vector>

bool keReadWholeFile(irr::io::IReadFile* file, std::vector<uint8_t>& out);
std::vector<uint8_t> keReadFileHead(irr::io::IReadFile* file, size_t count);

// The text after the last "." of a file name, lower case; none without a ".".
std::optional<std::string> keFileExtension(const irr::io::path& fileName);
