// A linked GL program as the compiled-shader cache keeps it between runs:
// the driver's program binary, the renderer and version strings it was made
// under (a binary only loads into the same driver), and the constant tables
// of both stages, so a warm start neither translates SPIR-V nor links.
//
// File layout, little-endian: "KEGLPRG1", renderer and version (u32 length
// + bytes each), binary format (u32), binary (u32 length + bytes), then per
// stage, vertex first: present (u8), and when present a constant count
// (u32) and per constant name, GL name (u32 length + bytes each), kind (u8)
// and register index, register count, rows, columns, elements, sampler
// dimension (i32 each). Nothing may follow.
#pragma once

#include "render/gl/KeShaderReflection.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct SKeGLProgramRecord
{
    std::string renderer;
    std::string version;
    uint32_t binaryFormat = 0;
    std::vector<uint8_t> binary;
    std::optional<SKeShaderReflection> vertex;
    std::optional<SKeShaderReflection> pixel;
};

std::vector<uint8_t> keWriteGLProgramRecord(const SKeGLProgramRecord& record);
// False with a reason for anything but a whole, well-formed record.
bool keReadGLProgramRecord(std::span<const uint8_t> bytes, SKeGLProgramRecord& out,
                           std::string& error);

// The cache file name of the program linked from these two SPIR-V modules
// (either may be empty): a fingerprint of each, so any change of either
// names another file.
std::string keGLProgramRecordName(std::span<const uint8_t> vertexSpirv,
                                  std::span<const uint8_t> pixelSpirv);
