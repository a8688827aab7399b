// SPIR-V from the HLSL front end to GLSL 1.20 that links with Irrlicht's
// fixed-function vertex arrays, plus the constant table of the shader.
#pragma once

#include "render/gl/KeShaderReflection.h"
#include "shader/KeHlslCompiler.h"

#include <cstdint>
#include <span>
#include <string>

struct SKeGlslShader
{
    std::string source;
    SKeShaderReflection reflection;
};

bool keSpirvToGlsl(std::span<const uint8_t> spirv, EKeShaderStage stage, SKeGlslShader& out,
                   std::string& outErrors);

// The fixed-function attribute an HLSL vertex input semantic reads, adapted to
// the input's vector size; empty for semantics Irrlicht never feeds.
std::string keVertexInputExpression(const std::string& semantic, int vectorSize);

// The per-instance attribute an HLSL vertex input semantic names
// (PARTICLEPOSITION, PARTICLELIFE, PARTICLEVELOCITY: the sprite records of
// drawSpriteInstances), null for any other semantic.
const char* keInstanceAttributeName(const std::string& semantic);

// Pixel shaders sample from units 0-7 (Irrlicht's four material layers
// first); vertex texture fetch uses units of its own above them.
constexpr int KE_VERTEX_SAMPLER_UNIT_BASE = 8;
int keSamplerUnit(EKeShaderStage stage, int samplerRegister);
