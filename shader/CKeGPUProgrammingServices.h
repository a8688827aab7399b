// The engine's one shader-program service, owned by the engine manager.
// Compiled shaders and material types live in two sorted arrays, so a
// repeated request costs one binary search; nothing is evicted.
#pragma once

#include "core/KeIrrPtr.h"
#include "shader/CKeShaderCache.h"
#include "shader/IKeGPUProgrammingServices.h"
#include "shader/IKeShaderBackend.h"
#include "shader/SShaderCompiledEntry.h"

#include <irrlicht/IrrlichtDevice.h>
#include <optional>

class CKeGPUProgrammingServices final : public IKeGPUProgrammingServices
{
public:
    // Compiles and makes material types through a backend: the video driver
    // extension, or a compile-only one for tools and tests. Null compiles nothing.
    CKeGPUProgrammingServices(irr::IrrlichtDevice* device, KeIrrPtr<IKeShaderBackend> backend);
    ~CKeGPUProgrammingServices() override;

    void setCacheDirectory(const char* directory, int flags) override;
    int getShaderMaterial(const SKeShaderRequest& request,
                          irr::core::stringc* errorText = nullptr) override;
    bool updateShaders(const std::vector<std::string>& changedFiles,
                       std::vector<int>& outMaterialTypes,
                       const std::vector<std::string>* includeDirs,
                       irr::core::stringc* errorText) override;
    bool getPixelShaderConstantDesc(int materialType, const char* name, int& outRegister,
                                    int& outCount) override;
    bool getVertexShaderConstantDesc(int materialType, const char* name, int& outRegister,
                                     int& outCount) override;
    bool getPixelShaderConstantHandle(int materialType, const char* name, int& outHandle) override;
    bool getVertexShaderConstantHandle(int materialType, const char* name, int& outHandle) override;
    void printShaderConstants(int materialType) override;

    // Always makes a new material type; the ids of the two shaders used go
    // to the optional out-parameters (-1 when none).
    int addHighLevelShaderMaterial(const SKeShaderRequest& request,
                                   irr::core::stringc* errorText = nullptr,
                                   int* outVertexId = nullptr, int* outPixelId = nullptr);

    const CKeShaderCache& cache() const { return cache_; }
    const std::vector<SShaderCompiledEntry>& compiledEntries() const { return entries_; }
    const std::vector<SShaderMaterialTypeEntry>& materialEntries() const { return materials_; }
    const SShaderCompiledEntry* findCompiled(int id) const;

private:
    // The id of the compiled shader for the request, from memory, the cache
    // or the compiler.
    std::optional<int> getCompiledShader(const std::string& file, const std::string& entryPoint,
                                         bool isVertex, int target, const SShaderMacroList& macros,
                                         const std::vector<std::string>* includeDirs,
                                         irr::core::stringc* errorText);
    // Compiles into the entry; on failure its previous bytecode stays.
    bool compileShader(SShaderCompiledEntry& entry, const std::vector<std::string>* includeDirs,
                       irr::core::stringc* errorText, std::string* compilerText = nullptr);
    int createFromFiles(const SKeShaderRequest& request);
    int storeEntry(SShaderCompiledEntry entry);
    bool recompileDependents(const std::vector<std::string>& changedFiles,
                             const std::vector<std::string>* includeDirs,
                             std::vector<int>& recompiledIds, irr::core::stringc* errorText,
                             std::string& errors);
    void updateMaterials(const std::vector<int>& recompiledIds, std::vector<int>& outMaterialTypes,
                         irr::core::stringc* errorText, std::string& errors);
    bool hasConstantTables() const;

    irr::IrrlichtDevice* device_;
    KeIrrPtr<IKeShaderBackend> backend_;
    std::vector<SShaderCompiledEntry> entries_;
    std::vector<SShaderMaterialTypeEntry> materials_;
    int lastId_ = 0;
    CKeShaderCache cache_;
};
