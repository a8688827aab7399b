// Data appended to a copy of the executable: the payload bytes followed by a
// fixed 24-byte trailer
//   "KESTPAK1" | payload length (u64 LE) | CRC-32 of the payload (u32 LE) | 0 (u32)
// The executable still runs (the loader ignores what follows its image);
// `strip` removes the payload.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

constexpr size_t KE_PAYLOAD_TRAILER_SIZE = 24;

struct KePayloadLocation
{
    uint64_t offset = 0;
    uint64_t length = 0;
    uint32_t crc = 0;
};

// Where the payload of a file is, when its trailer is present and consistent
// with the file size. Does not read the payload.
std::optional<KePayloadLocation> keFindExePayload(const std::string& path);

// Reads and checks the payload; on failure *error says why.
bool keReadExePayload(const std::string& path, std::vector<uint8_t>& out, std::string* error);

// Appends payload + trailer to an existing file.
bool keAppendExePayload(const std::string& path, std::span<const uint8_t> payload,
                        std::string* error);

// The trailer for a payload (exposed for tests).
std::vector<uint8_t> keMakePayloadTrailer(std::span<const uint8_t> payload);
