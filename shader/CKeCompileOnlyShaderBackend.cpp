/*
 * Passes HLSL to the compiler and keeps copies of accepted vertex and pixel programs in a map
 * keyed by material type. Adding a pair takes the next number, replacing overwrites the pair under
 * a number already given out, and programsOf reads it back. Both writing paths test the two
 * programs before they touch the map, so a refused call changes nothing. The constant queries all
 * end in one helper that reports and fails.
 */
#include "shader/CKeCompileOnlyShaderBackend.h"

#include "core/KeLog.h"
#include "shader/CKeShaderCache.h"
#include "shader/KeHlslCompiler.h"

// These two answers let CKeGPUProgrammingServices compile from bytecode and reload shaders here.
// Constant tables are not claimed, so that class gives its own neutral answers and does not call
// the queries below.
bool CKeCompileOnlyShaderBackend::isAvailable(EKeDriverFeature feature)
{
    return feature == EKeDriverFeature::ShaderFromBytecode ||
           feature == EKeDriverFeature::UpdateShaderMaterial;
}

bool CKeCompileOnlyShaderBackend::compileShader(const SKeHlslSource& source,
                                                std::vector<uint8_t>& outBytecode,
                                                irr::core::stringc* outErrors)
{
    return keCompileShader(source, outBytecode, outErrors);
}

// The base material, callback and user data are unnamed because nothing is drawn and they have no
// use here.
int CKeCompileOnlyShaderBackend::addShaderMaterialFromTokens(
    std::span<const uint8_t> vertexTokens, std::span<const uint8_t> pixelTokens, int,
    irr::video::IShaderConstantSetCallBack*, int)
{
    if (!keLooksLikeSpirv(vertexTokens) || !keLooksLikeSpirv(pixelTokens))
    {
        keLog(KE_LOG_ERROR, "Could not create vertex shader from tokens.");
        return -1;
    }
    // Numbers rise from 1000, so the first pair gets 1000 and the next 1001. A refused pair has
    // already returned and uses up no number.
    const int type = nextMaterialType_++;
    // The bytes are copied out of the spans, so the caller may change or free its buffers after
    // the call.
    materials_[type] = {{vertexTokens.begin(), vertexTokens.end()},
                        {pixelTokens.begin(), pixelTokens.end()}};
    return type;
}

bool CKeCompileOnlyShaderBackend::replaceShaderMaterialTokens(int materialType,
                                                              std::span<const uint8_t> vertexTokens,
                                                              std::span<const uint8_t> pixelTokens,
                                                              irr::core::stringc* outErrors)
{
    const auto material = materials_.find(materialType);
    const char* error = nullptr;
    // The unknown type is tested first, so it is the error given even when the programs are bad as
    // well.
    if (material == materials_.end())
        error = "Unknown material type";
    else if (!keLooksLikeSpirv(vertexTokens) || !keLooksLikeSpirv(pixelTokens))
        error = "Could not create vertex shader from tokens.";
    if (error)
    {
        if (outErrors)
            *outErrors = error;
        return false;
    }
    // Overwrites the pair in place, so the material type callers hold stays valid and now names
    // the new programs.
    material->second = {{vertexTokens.begin(), vertexTokens.end()},
                        {pixelTokens.begin(), pixelTokens.end()}};
    return true;
}

namespace
{

bool noConstantTables()
{
    keNotAvailable("A shader constant table without a GPU");
    return false;
}

} // namespace

// The output arguments are left as they were, here and in the three queries below, so a caller
// must look at the result first.
bool CKeCompileOnlyShaderBackend::getPixelShaderConstantDesc(int, const char*, int&, int&)
{
    return noConstantTables();
}

bool CKeCompileOnlyShaderBackend::getVertexShaderConstantDesc(int, const char*, int&, int&)
{
    return noConstantTables();
}

bool CKeCompileOnlyShaderBackend::getPixelShaderConstantHandle(int, const char*, int&)
{
    return noConstantTables();
}

bool CKeCompileOnlyShaderBackend::getVertexShaderConstantHandle(int, const char*, int&)
{
    return noConstantTables();
}

void CKeCompileOnlyShaderBackend::printShaderConstants(int)
{
    noConstantTables();
}

std::pair<std::vector<uint8_t>, std::vector<uint8_t>>
CKeCompileOnlyShaderBackend::programsOf(int materialType) const
{
    const auto material = materials_.find(materialType);
    // Returns copies, so a later replacement does not alter what the caller holds.
    return material == materials_.end() ? std::pair<std::vector<uint8_t>, std::vector<uint8_t>>{}
                                        : material->second;
}
