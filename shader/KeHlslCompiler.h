// HLSL source to SPIR-V through glslang's HLSL front end, in its DX9
// compatible mode so the engine's sampler2D/tex2D effects compile as written.
#pragma once

#include "shader/IKeIncludeCallback.h"
#include "shader/SKeShaderDefine.h"

#include <irrlicht/irrString.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class EKeShaderStage
{
    Vertex,
    Pixel,
};

struct SKeHlslSource
{
    std::string_view text;
    const char* entryPoint = "main";
    EKeShaderStage stage = EKeShaderStage::Vertex;
    // Terminated by an entry with a null or empty name; may be null.
    const SKeShaderDefine* defines = nullptr;
    IKeIncludeCallback* includes = nullptr;
};

// False when the compiler library could not start; logged once, and every
// later compile fails at once.
bool keHlslCompilerAvailable();

// SPIR-V words as bytes on success; the compiler's message in outErrors on failure.
bool keCompileHlsl(const SKeHlslSource& source, std::vector<uint8_t>& outSpirv,
                   std::string& outErrors);

// The preamble glslang reads before the source: one #define line per define.
std::string keHlslDefinePreamble(const SKeShaderDefine* defines);

// What a driver's compile slot does around the compiler: checks the target
// index (vs_* / ps_* in the engine's order) and the number of defines, then
// compiles; a failure goes to outErrors when given, else to the log.
bool keCompileShaderSlot(EKeShaderStage stage, const char* source, size_t length,
                         const char* entryPoint, int targetIndex, const SKeShaderDefine* defines,
                         IKeIncludeCallback* includes, std::vector<uint8_t>& outBytecode,
                         irr::core::stringc* outErrors);
