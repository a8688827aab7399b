// HLSL source to SPIR-V through glslang's HLSL front end, in its DX9
// compatible mode so the engine's sampler2D/tex2D effects compile as written.
#pragma once

#include "shader/IKeIncludeCallback.h"
#include "shader/SKeShaderDefine.h"

#include <cstdint>
#include <irrlicht/EShaderTypes.h>
#include <irrlicht/irrString.h>
#include <string>
#include <string_view>
#include <vector>

enum class EKeShaderStage
{
    Vertex,
    Pixel,
};

// One stage of an HLSL source, as a compile needs it.
struct SKeHlslSource
{
    // A null text fails the compile; an empty one is a source.
    std::string_view text;
    const char* entryPoint = "main";
    EKeShaderStage stage = EKeShaderStage::Vertex;
    // The profile the stage is compiled for; only the stage's own one counts.
    irr::video::E_VERTEX_SHADER_TYPE vertexTarget = irr::video::EVST_VS_3_0;
    irr::video::E_PIXEL_SHADER_TYPE pixelTarget = irr::video::EPST_PS_3_0;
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

// What a backend's compileShader does around the compiler: checks the
// stage's target and the number of defines, then compiles; a failure goes to
// outErrors when given, else to the log.
bool keCompileShader(const SKeHlslSource& source, std::vector<uint8_t>& outBytecode,
                     irr::core::stringc* outErrors);
