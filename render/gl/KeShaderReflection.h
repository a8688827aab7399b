// What a compiled shader declares, in the terms the engine's constant tables
// use: HLSL names, vec4 registers (byte offset / 16) and sampler registers.
#pragma once

#include <string>
#include <vector>

enum class EKeConstantKind
{
    Float,
    Int,
    Bool,
    Sampler,
};

struct SKeShaderConstant
{
    std::string name;   // as the HLSL source spells it
    std::string glName; // what glGetUniformLocation is asked
    EKeConstantKind kind = EKeConstantKind::Float;
    int registerIndex = 0; // vec4 register, or the sampler register
    int registerCount = 1;
    int rows = 1;             // vector size
    int columns = 1;          // matrix columns (1 for vectors and scalars)
    int elements = 1;         // array length
    int samplerDimension = 2; // 2, 3 or 6 (cube) for samplers
};

struct SKeShaderReflection
{
    std::vector<SKeShaderConstant> constants;

    const SKeShaderConstant* find(const char* name) const;
    int indexOf(const char* name) const;
};
