// Point-index files (".kpnts"): for every source point of an object, the
// cache point that moves it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Reads "FORM" <size> "KPNT" <N> <N indices>; the count is checked against
// the chunk. The error names what was missing.
bool keReadKpnts(std::span<const uint8_t> file, std::vector<uint32_t>& out, std::string& outError);
