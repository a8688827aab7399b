// The chunked binary form of KF, read in place: the 32-bit words of the file
// buffer are turned to machine order once and the tree points into it.
#pragma once

#include "kf/KfBuilder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Chunk identifiers as big-endian numbers.
constexpr uint32_t KF_CHUNK_FORM = 0x464F524Du; // "FORM"
constexpr uint32_t KF_CHUNK_KSTF = 0x4B535446u; // "KSTF"
constexpr uint32_t KF_CHUNK_NODE = 0x4E4F4445u; // "NODE"
constexpr uint32_t KF_CHUNK_NVAL = 0x4E56414Cu; // "NVAL"
constexpr uint32_t KF_CHUNK_NARR = 0x4E415252u; // "NARR"
constexpr uint32_t KF_CHUNK_AVAL = 0x4156414Cu; // "AVAL"

// Reverses the bytes of each of words 32-bit words at bytes (any alignment).
void kfSwapWords(uint8_t* bytes, size_t words);

// Parses a buffer whose 12-byte header has been checked. Every chunk is
// checked against its enclosing node or array before its payload is read.
// Logs the first error and returns false.
bool kfParseBinary(std::vector<uint8_t>& buffer, KfDocumentBuilder& builder);
