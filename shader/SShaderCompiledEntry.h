// The records the shader services keep in memory, each in an array sorted by
// its key. Compile targets are left out of both keys: a request that differs
// from an earlier one only by target gets the earlier shader.
#pragma once

#include "shader/SShaderMacro.h"

#include <compare>
#include <cstdint>
#include <irrlicht/IShaderConstantSetCallBack.h>
#include <string>
#include <vector>

// One compiled vertex or pixel shader.
struct SShaderCompiledEntry
{
    int id = -1;
    bool isVertex = false;
    std::string fileName;
    std::string entryPoint;
    SShaderMacroList macros;
    int target = 0;
    // Every file the compile read, forward slashes, sorted.
    std::vector<std::string> includes;
    std::vector<uint8_t> bytecode;
};

// Pixel before vertex, then file, entry point, macro count, macros.
std::strong_ordering keCompareEntryKeys(const SShaderCompiledEntry& a,
                                        const SShaderCompiledEntry& b);

// One material type made of a vertex and a pixel shader.
struct SShaderMaterialTypeEntry
{
    std::string vertexShaderFile;
    std::string vertexShaderEntry;
    std::string pixelShaderFile;
    std::string pixelShaderEntry;
    irr::video::IShaderConstantSetCallBack* callback = nullptr; // compared by identity
    int baseMaterial = 0;
    int userData = 0;
    SShaderMacroList macros;
    int vertexShaderId = -1;
    int pixelShaderId = -1;
    int materialType = -1;
};

std::strong_ordering keCompareMaterialKeys(const SShaderMaterialTypeEntry& a,
                                           const SShaderMaterialTypeEntry& b);
