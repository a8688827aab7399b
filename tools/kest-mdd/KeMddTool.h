// The commands of kest-mdd: decode, encode and info; and the LightWave MDD
// file they read and write (big-endian: frame count, point count, the frame
// times, then frames × points × 3 floats).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct SKeMddFile
{
    uint32_t frames = 0;
    uint32_t points = 0;
    std::vector<float> times;
    std::vector<float> positions; // frames × points × 3
};

bool keReadMdd(std::span<const uint8_t> bytes, SKeMddFile& out, std::string& outError);
std::vector<uint8_t> keWriteMdd(const SKeMddFile& mdd);

// Runs one command; what it prints goes to `out`, errors to `err`. 0 when it
// succeeded, 1 otherwise.
int keMddToolRun(std::span<const std::string_view> args, std::string& out, std::string& err);
