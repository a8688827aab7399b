// A shader backend for tools and headless runs that have no GL context: it
// compiles HLSL to SPIR-V exactly as the OpenGL driver extension does but
// draws nothing. Its material types only number the shader pairs it was
// given, which must both be SPIR-V; it has no constant tables.
#pragma once

#include "shader/IKeShaderBackend.h"

#include <map>

class CKeCompileOnlyShaderBackend : public IKeShaderBackend
{
public:
    // Material types count up from here, clear of Irrlicht's built-in ones.
    static constexpr int kFirstMaterialType = 1000;

    bool isAvailable(EKeDriverFeature feature) override;
    bool compileShader(const SKeHlslSource& source, std::vector<uint8_t>& outBytecode,
                       irr::core::stringc* outErrors) override;
    int addShaderMaterialFromTokens(std::span<const uint8_t> vertexTokens,
                                    std::span<const uint8_t> pixelTokens, int baseMaterial,
                                    irr::video::IShaderConstantSetCallBack* callback,
                                    int userData) override;
    bool replaceShaderMaterialTokens(int materialType, std::span<const uint8_t> vertexTokens,
                                     std::span<const uint8_t> pixelTokens,
                                     irr::core::stringc* outErrors) override;
    // Without a GPU there are no constant tables: each of these says so in
    // the log and fails.
    bool getPixelShaderConstantDesc(int materialType, const char* name, int& outRegister,
                                    int& outCount) override;
    bool getVertexShaderConstantDesc(int materialType, const char* name, int& outRegister,
                                     int& outCount) override;
    bool getPixelShaderConstantHandle(int materialType, const char* name, int& outHandle) override;
    bool getVertexShaderConstantHandle(int materialType, const char* name, int& outHandle) override;
    void printShaderConstants(int materialType) override;

    // The programs a material type runs now (empty for unknown types).
    std::pair<std::vector<uint8_t>, std::vector<uint8_t>> programsOf(int materialType) const;

private:
    std::map<int, std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> materials_;
    int nextMaterialType_ = kFirstMaterialType;
};
