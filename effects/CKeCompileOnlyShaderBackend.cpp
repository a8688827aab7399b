/*
 * Compiles HLSL to SPIR-V and keeps numbered pairs of vertex and pixel programs, with no drawing
 * involved. Both public compile calls meet in compile(), which checks its input, runs the HLSL
 * compiler and hands the bytecode back without storing it. The caller passes that bytecode on to
 * addShaderMaterialFromTokens(), which files a pair under a new number. That number is then the
 * key for replacing the pair or reading it back. The map of pairs and the number counter are the
 * state these calls share.
 */
#include "effects/CKeCompileOnlyShaderBackend.h"

#include "app/KeLog.h"
#include "effects/CKeShaderCache.h"
#include "render/gl/KeHlslCompiler.h"

namespace
{

// Exclusive upper bounds for targetIndex: vertex shaders take 0 to 6 and pixel shaders 0 to 10.
constexpr int kVertexTargetCount = 7;
constexpr int kPixelTargetCount = 11;

// The list has no stored length: it ends at the first entry whose name is null or empty. A null
// list counts as 0.
size_t countDefines(const SKeShaderDefine* defines)
{
    size_t count = 0;
    for (const SKeShaderDefine* d = defines; d && d->name && d->name[0]; ++d)
        ++count;
    return count;
}

// The message goes to one place only: to outErrors when the caller gave one, otherwise to the log.
// An empty message is replaced, so the caller never receives a blank error.
void reportFailure(const std::string& message, irr::core::stringc* outErrors)
{
    const std::string text = message.empty() ? "Shader compilation failed" : message;
    if (outErrors)
        *outErrors = text.c_str();
    else
        keLog(KE_LOG_ERROR, "Compile shader compilation failed:%s", text.c_str());
}

} // namespace

bool CKeCompileOnlyShaderBackend::isAvailable(int feature)
{
    return feature == KE_FEATURE_SHADER_FROM_BYTECODE ||
           feature == KE_FEATURE_UPDATE_SHADER_MATERIAL;
}

bool CKeCompileOnlyShaderBackend::compileVertexShader(const char* source, size_t length,
                                                      const char* entryPoint, int targetIndex,
                                                      const SKeShaderDefine* defines,
                                                      IKeIncludeCallback* includes,
                                                      std::vector<uint8_t>& outBytecode,
                                                      irr::core::stringc* outErrors)
{
    return compile(true, source, length, entryPoint, targetIndex, defines, includes, outBytecode,
                   outErrors);
}

bool CKeCompileOnlyShaderBackend::compilePixelShader(const char* source, size_t length,
                                                     const char* entryPoint, int targetIndex,
                                                     const SKeShaderDefine* defines,
                                                     IKeIncludeCallback* includes,
                                                     std::vector<uint8_t>& outBytecode,
                                                     irr::core::stringc* outErrors)
{
    return compile(false, source, length, entryPoint, targetIndex, defines, includes, outBytecode,
                   outErrors);
}

// Checks run from cheapest to dearest, and each failure returns before outBytecode is touched. A
// null source and an absent compiler fail without a message, so a caller cannot count on outErrors
// being filled after false.
bool CKeCompileOnlyShaderBackend::compile(bool vertex, const char* source, size_t length,
                                          const char* entryPoint, int targetIndex,
                                          const SKeShaderDefine* defines,
                                          IKeIncludeCallback* includes,
                                          std::vector<uint8_t>& outBytecode,
                                          irr::core::stringc* outErrors)
{
    if (!source)
        return false;
    // The index is only checked here and is not passed on to the compiler, so two valid indexes
    // give the same request. This error goes to the log even when outErrors is given.
    if (targetIndex < 0 || targetIndex >= (vertex ? kVertexTargetCount : kPixelTargetCount))
    {
        keLog(KE_LOG_ERROR, vertex ? "Invalid HLSL vertex shader compilation target"
                                   : "Invalid HLSL pixel shader compilation target");
        return false;
    }
    // The limit itself is refused: the longest list that passes has KE_MAX_SHADER_DEFINES - 1
    // entries.
    if (countDefines(defines) >= KE_MAX_SHADER_DEFINES)
    {
        reportFailure("Shader compilation failed, too many defines", outErrors);
        return false;
    }
    if (!keHlslCompilerAvailable())
        return false;
    SKeHlslSource hlsl;
    // The length bounds the text, so the source needs no terminating zero.
    hlsl.text = std::string_view(source, length);
    hlsl.entryPoint = entryPoint ? entryPoint : "main";
    hlsl.stage = vertex ? EKeShaderStage::Vertex : EKeShaderStage::Pixel;
    hlsl.defines = defines;
    hlsl.includes = includes;
    // Compiling into a local vector lets the caller's old bytecode survive a failed compile.
    std::vector<uint8_t> spirv;
    std::string errors;
    if (!keCompileHlsl(hlsl, spirv, errors))
    {
        reportFailure(errors, outErrors);
        return false;
    }
    outBytecode = std::move(spirv);
    return true;
}

// The base material, callback and user data are ignored. Both programs are checked before a number
// is taken, so a refused pair returns -1 and uses up no number.
int CKeCompileOnlyShaderBackend::addShaderMaterialFromTokens(
    std::span<const uint8_t> vertexTokens, std::span<const uint8_t> pixelTokens, int,
    irr::video::IShaderConstantSetCallBack*, int)
{
    if (!keLooksLikeSpirv(vertexTokens) || !keLooksLikeSpirv(pixelTokens))
    {
        keLog(KE_LOG_ERROR, "Could not create vertex shader from tokens.");
        return -1;
    }
    // The counter only moves forward, so a number is not handed out twice.
    const int type = nextMaterialType_++;
    materials_[type] = {{vertexTokens.begin(), vertexTokens.end()},
                        {pixelTokens.begin(), pixelTokens.end()}};
    return type;
}

// Swaps the programs under an existing number, so holders of that number need no update. The old
// pair stays in place when the type is unknown or either program is refused. Errors go to
// outErrors alone and are not logged.
bool CKeCompileOnlyShaderBackend::replaceShaderMaterialTokens(int materialType,
                                                              std::span<const uint8_t> vertexTokens,
                                                              std::span<const uint8_t> pixelTokens,
                                                              irr::core::stringc* outErrors)
{
    const auto material = materials_.find(materialType);
    const char* error = nullptr;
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
    material->second = {{vertexTokens.begin(), vertexTokens.end()},
                        {pixelTokens.begin(), pixelTokens.end()}};
    return true;
}

// Returns copies, so a later replacement does not change a pair already fetched.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>>
CKeCompileOnlyShaderBackend::programsOf(int materialType) const
{
    const auto material = materials_.find(materialType);
    return material == materials_.end() ? std::pair<std::vector<uint8_t>, std::vector<uint8_t>>{}
                                        : material->second;
}
