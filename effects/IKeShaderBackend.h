// What the shader services need of a driver: compiling HLSL, shader
// material types from compiled code, and their constant tables. The driver
// extension offers these slots among many others; tools and headless runs
// use a backend that only compiles.
#pragma once

#include "render/IKeVideoDriverExt.h"

#include <irrlicht/IReferenceCounted.h>
#include <irrlicht/IShaderConstantSetCallBack.h>
#include <irrlicht/irrString.h>
#include <span>
#include <vector>

// Code passes through here in stages: a compile call turns source into bytecode,
// addShaderMaterialFromTokens turns bytecode into a material type, and the constant queries take
// that type with a constant's name. All the methods are pure virtual, so a backend that only
// compiles must still define the later ones.
class IKeShaderBackend : public irr::IReferenceCounted
{
public:
    ~IKeShaderBackend() override = default;

    // EKeDriverFeature values.
    virtual bool isAvailable(int feature) = 0;
    // The caller owns outBytecode, and its contents can go straight into the token spans below,
    // since a byte vector converts to a span.
    virtual bool compileVertexShader(const char* source, size_t length, const char* entryPoint,
                                     int targetIndex, const SKeShaderDefine* defines,
                                     IKeIncludeCallback* includes,
                                     std::vector<uint8_t>& outBytecode,
                                     irr::core::stringc* outErrors) = 0;
    virtual bool compilePixelShader(const char* source, size_t length, const char* entryPoint,
                                    int targetIndex, const SKeShaderDefine* defines,
                                    IKeIncludeCallback* includes, std::vector<uint8_t>& outBytecode,
                                    irr::core::stringc* outErrors) = 0;
    // The spans only view the bytes, so the caller keeps the buffers alive during the call. The
    // result is the number that the methods below take as materialType.
    virtual int addShaderMaterialFromTokens(std::span<const uint8_t> vertexTokens,
                                            std::span<const uint8_t> pixelTokens, int baseMaterial,
                                            irr::video::IShaderConstantSetCallBack* callback,
                                            int userData) = 0;
    // The type number goes in and no new one comes back, so materials already set to it need no
    // change.
    virtual bool replaceShaderMaterialTokens(int materialType,
                                             std::span<const uint8_t> vertexTokens,
                                             std::span<const uint8_t> pixelTokens,
                                             irr::core::stringc* outErrors) = 0;
    // Each stage has its own constant table, so a name that both stages use has to be looked up
    // once per stage.
    virtual bool getPixelShaderConstantDesc(int materialType, const char* name, int& outRegister,
                                            int& outCount) = 0;
    virtual bool getVertexShaderConstantDesc(int materialType, const char* name, int& outRegister,
                                             int& outCount) = 0;
    virtual bool getPixelShaderConstantHandle(int materialType, const char* name,
                                              int& outHandle) = 0;
    virtual bool getVertexShaderConstantHandle(int materialType, const char* name,
                                               int& outHandle) = 0;
    virtual void printShaderConstants(int materialType) = 0;
};
