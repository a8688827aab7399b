// Data appended to a copy of the executable: the payload bytes followed by a
// fixed 24-byte trailer
//   "KESTPAK1" | payload length (u64 LE) | CRC-32 of the payload (u32 LE) | kind (u32 LE)
// The kind tells a demo's data (500) from the engine's own folders (501).
// The executable still runs (the loader ignores what follows its image);
// `strip` removes the payload.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

constexpr size_t KE_PAYLOAD_TRAILER_SIZE = 24;

// Payload kinds, numbered like the resources they stand for.
constexpr uint32_t KE_PAYLOAD_DATA = 500;   // a demo's, scene's or folder's archive
constexpr uint32_t KE_PAYLOAD_ENGINE = 501; // the engine's shader and texture folders

struct KePayloadLocation
{
    uint64_t offset = 0;
    uint64_t length = 0;
    uint32_t crc = 0;
    uint32_t kind = KE_PAYLOAD_DATA;
};

enum class EKePayloadState
{
    Absent,  // no trailer: a plain executable
    Present, // a trailer consistent with the file
    Damaged, // a trailer is there but cannot be trusted (see problem)
};

struct KePayloadProbe
{
    EKePayloadState state = EKePayloadState::Absent;
    KePayloadLocation location;
    std::string problem; // why a trailer is damaged
};

// What the end of a file says about a payload. Does not read the payload.
KePayloadProbe keProbeExePayload(const std::string& path);

// Where the payload of a file is, when its trailer is present and consistent
// with the file size. Does not read the payload.
std::optional<KePayloadLocation> keFindExePayload(const std::string& path);

// Reads and checks the payload (length and checksum); on failure *error says why.
bool keReadExePayload(const std::string& path, std::vector<uint8_t>& out, std::string* error);

// Appends payload + trailer to an existing file.
bool keAppendExePayload(const std::string& path, std::span<const uint8_t> payload,
                        std::string* error, uint32_t kind = KE_PAYLOAD_DATA);

// The trailer for a payload (exposed for tests).
std::vector<uint8_t> keMakePayloadTrailer(std::span<const uint8_t> payload,
                                          uint32_t kind = KE_PAYLOAD_DATA);
