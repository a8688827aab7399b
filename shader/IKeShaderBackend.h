// What the shader services need of a driver: compiling HLSL, shader
// material types from compiled code, and their constant tables. The video
// driver extension is one; tools and headless runs use a backend that only
// compiles.
#pragma once

#include "shader/KeHlslCompiler.h"

#include <cstdint>
#include <irrlicht/IReferenceCounted.h>
#include <irrlicht/IShaderConstantSetCallBack.h>
#include <irrlicht/irrString.h>
#include <span>
#include <string>
#include <vector>

// Questions isAvailable answers.
enum class EKeDriverFeature
{
    ShaderFromBytecode,
    UpdateShaderMaterial,
    ShaderConstantTable,
};

class IKeShaderBackend : public irr::IReferenceCounted
{
public:
    ~IKeShaderBackend() override = default;

    virtual bool isAvailable(EKeDriverFeature feature) = 0;
    // One stage of an HLSL source to the backend's bytecode (replacing what
    // outBytecode held); a failure goes to outErrors when given, else to the log.
    virtual bool compileShader(const SKeHlslSource& source, std::vector<uint8_t>& outBytecode,
                               irr::core::stringc* outErrors) = 0;
    virtual int addShaderMaterialFromTokens(std::span<const uint8_t> vertexTokens,
                                            std::span<const uint8_t> pixelTokens, int baseMaterial,
                                            irr::video::IShaderConstantSetCallBack* callback,
                                            int userData) = 0;
    virtual bool replaceShaderMaterialTokens(int materialType,
                                             std::span<const uint8_t> vertexTokens,
                                             std::span<const uint8_t> pixelTokens,
                                             irr::core::stringc* outErrors) = 0;
    virtual bool getPixelShaderConstantDesc(int materialType, const char* name, int& outRegister,
                                            int& outCount) = 0;
    virtual bool getVertexShaderConstantDesc(int materialType, const char* name, int& outRegister,
                                             int& outCount) = 0;
    virtual bool getPixelShaderConstantHandle(int materialType, const char* name,
                                              int& outHandle) = 0;
    virtual bool getVertexShaderConstantHandle(int materialType, const char* name,
                                               int& outHandle) = 0;
    virtual void printShaderConstants(int materialType) = 0;
    // Where the backend may keep what it makes from compiled code between
    // runs (linked programs), with the compiled-shader cache's flags. A
    // backend that keeps nothing ignores it.
    virtual void setProgramCache(const std::string& /*directory*/, int /*flags*/) {}
};
