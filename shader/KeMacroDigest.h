// The fixed-length fingerprint that names a compiled-shader cache file after
// its macro set: five 32-bit lanes over the macro text, written as 32 base-32
// symbols, so a file name stays short whatever the macros are.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

using SKeDigest160 = std::array<uint32_t, 5>;

SKeDigest160 keMacroDigest160(std::span<const uint8_t> bytes, uint32_t seed);
SKeDigest160 keMacroDigest160(std::string_view text, uint32_t seed);

// The five words as 20 bytes, each little-endian, first word first.
std::array<uint8_t, 20> keDigestBytes(const SKeDigest160& digest);

// Most significant bit first over the alphabet "123456789ABCDEFGHJKMNPQRSTUVWXYZ";
// only whole groups of five bytes encode (no padding), anything else fails.
std::optional<std::string> keEncodeBase32(std::span<const uint8_t> bytes);
