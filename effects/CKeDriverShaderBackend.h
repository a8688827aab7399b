// The shader slots of a driver extension, as the shader services use them.
#pragma once

#include "app/KeIrrPtr.h"
#include "effects/IKeShaderBackend.h"
#include "render/IKeVideoDriverExt.h"

// Adapts a driver extension to the shader backend interface by passing each call straight through.
// It adds no checks, caching or logging, so results, error texts and failure values are those of
// the extension. Its only state is the pointer to that extension, fixed by the constructor.
class CKeDriverShaderBackend final : public IKeShaderBackend
{
public:
    // The extension must not be null, because every method calls through the pointer without a
    // test. The pointer is taken with share(), so the caller keeps its own hold on the extension.
    explicit CKeDriverShaderBackend(IKeVideoDriverExt* driverExt)
        : driverExt_(KeIrrPtr<IKeVideoDriverExt>::share(driverExt))
    {
    }

    bool isAvailable(int feature) override { return driverExt_->isAvailable(feature); }
    // The source pointer and length travel on unchanged, so any rule the extension has about them
    // applies to callers of this class too.
    bool compileVertexShader(const char* source, size_t length, const char* entryPoint,
                             int targetIndex, const SKeShaderDefine* defines,
                             IKeIncludeCallback* includes, std::vector<uint8_t>& outBytecode,
                             irr::core::stringc* outErrors) override
    {
        return driverExt_->compileVertexShader(source, length, entryPoint, targetIndex, defines,
                                               includes, outBytecode, outErrors);
    }
    bool compilePixelShader(const char* source, size_t length, const char* entryPoint,
                            int targetIndex, const SKeShaderDefine* defines,
                            IKeIncludeCallback* includes, std::vector<uint8_t>& outBytecode,
                            irr::core::stringc* outErrors) override
    {
        return driverExt_->compilePixelShader(source, length, entryPoint, targetIndex, defines,
                                              includes, outBytecode, outErrors);
    }
    // The material number comes from the extension, so it has a meaning only together with that
    // same extension.
    int addShaderMaterialFromTokens(std::span<const uint8_t> vertexTokens,
                                    std::span<const uint8_t> pixelTokens, int baseMaterial,
                                    irr::video::IShaderConstantSetCallBack* callback,
                                    int userData) override
    {
        return driverExt_->addShaderMaterialFromTokens(vertexTokens, pixelTokens, baseMaterial,
                                                       callback, userData);
    }
    // materialType must be a number that this extension gave out; an unknown one is left for the
    // extension to refuse.
    bool replaceShaderMaterialTokens(int materialType, std::span<const uint8_t> vertexTokens,
                                     std::span<const uint8_t> pixelTokens,
                                     irr::core::stringc* outErrors) override
    {
        return driverExt_->replaceShaderMaterialTokens(materialType, vertexTokens, pixelTokens,
                                                       outErrors);
    }
    // The outputs are handed on by reference, so whether they are written on failure is up to the
    // extension.
    bool getPixelShaderConstantDesc(int materialType, const char* name, int& outRegister,
                                    int& outCount) override
    {
        return driverExt_->getPixelShaderConstantDesc(materialType, name, outRegister, outCount);
    }
    bool getVertexShaderConstantDesc(int materialType, const char* name, int& outRegister,
                                     int& outCount) override
    {
        return driverExt_->getVertexShaderConstantDesc(materialType, name, outRegister, outCount);
    }
    // The handle belongs to the given material type and stage, which is why the two stages have
    // separate lookups.
    bool getPixelShaderConstantHandle(int materialType, const char* name, int& outHandle) override
    {
        return driverExt_->getPixelShaderConstantHandle(materialType, name, outHandle);
    }
    bool getVertexShaderConstantHandle(int materialType, const char* name, int& outHandle) override
    {
        return driverExt_->getVertexShaderConstantHandle(materialType, name, outHandle);
    }
    void printShaderConstants(int materialType) override
    {
        driverExt_->printShaderConstants(materialType);
    }

private:
    // Holds the extension for as long as the backend lives.
    KeIrrPtr<IKeVideoDriverExt> driverExt_;
};
