// A preprocessor define handed to the HLSL compiler.
#pragma once

#include <cstddef>

// One define; a list ends with a null or empty name. A null definition means
// the empty text.
struct SKeShaderDefine
{
    const char* name = nullptr;
    const char* definition = nullptr;
};

// Most defines a compile accepts (the table also holds the terminator).
constexpr size_t KE_MAX_SHADER_DEFINES = 40;
