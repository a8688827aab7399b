// Turns HLSL files into shader material types: compiles vertex and pixel
// shaders with macros and includes, keeps every compiled shader in memory and
// in the on-disk cache, and recompiles exactly the shaders whose files
// changed.
#pragma once

#include "shader/CKeShaderCache.h"
#include "shader/SKeShaderRequest.h"

#include <irrlicht/IReferenceCounted.h>
#include <irrlicht/IShaderConstantSetCallBack.h>
#include <irrlicht/irrString.h>
#include <string>
#include <vector>

// Failure texts go to `errorText` when the caller gives one, else to the log.
// `includeDirs` may be null.
class IKeGPUProgrammingServices : public irr::IReferenceCounted
{
public:
    ~IKeGPUProgrammingServices() override = default;

    // An empty directory means no cache; flags combine CacheRead,
    // CacheCheckDates and CacheWrite.
    virtual void setCacheDirectory(const char* directory, int flags) = 0;

    // The material type for this pair, made once and then found again;
    // -1 on failure.
    virtual int getShaderMaterial(const SKeShaderRequest& request,
                                  irr::core::stringc* errorText = nullptr) = 0;

    // Recompiles every shader that read one of `changedFiles` (forward
    // slashes) and swaps the programs of the material types using them,
    // which are added to outMaterialTypes. False when shaders depended on the
    // files but none of them recompiled.
    virtual bool updateShaders(const std::vector<std::string>& changedFiles,
                               std::vector<int>& outMaterialTypes,
                               const std::vector<std::string>* includeDirs,
                               irr::core::stringc* errorText) = 0;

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
