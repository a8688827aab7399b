// The entry point for effect definitions: the loader and writer registries,
// the include and texture directories, and a cache of loaded definitions
// keyed by file and (for formats that use them) the request's macros, so
// that every surface asking for the same effect with the same macros shares
// one definition.
#pragma once

#include "core/KeIrrPtr.h"
#include "effects/IKeEffectDefLoader.h"
#include "effects/IKeEffectDefWriter.h"
#include "shader/SShaderMacro.h"

#include <string>
#include <vector>

class CKeEffectManager : public irr::IReferenceCounted
{
public:
    // Registers the COLLADA FX loader, then the engine-format loader, and
    // the COLLADA FX writer.
    CKeEffectManager();

    // The definition of `path` under `macros` (ended by an empty name, may
    // be null), loaded once and then found in the cache; null when no
    // loader takes the file or the load fails (the reason is logged and,
    // for a failed load, kept as the last error).
    KeIrrPtr<CKeEffectDef> loadEffectDef(const std::string& path, const SKeShaderDefine* macros);
    // Writes with the writer registered last whose extension test accepts
    // `path`; false when none does or the write fails.
    bool writeEffectDef(const CKeEffectDef& definition, const std::string& path);

    void addIncludeDirectory(const std::string& directory);
    void addTextureDirectory(const std::string& directory);
    // Loaders and writers registered later are asked first.
    void addLoader(KeIrrPtr<IKeEffectDefLoader> loader);
    void addWriter(KeIrrPtr<IKeEffectDefWriter> writer);

    const std::string& getLastError() const { return lastError_; }
    const std::vector<std::string>& includeDirectories() const { return includeDirectories_; }
    const std::vector<std::string>& textureDirectories() const { return textureDirectories_; }

private:
    struct SEffectDefEntry
    {
        std::string path;
        bool usesMacros = false;
        SShaderMacroList macros; // empty when the format uses none
        KeIrrPtr<CKeEffectDef> definition;
    };

    std::vector<KeIrrPtr<IKeEffectDefLoader>> loaders_;
    std::vector<KeIrrPtr<IKeEffectDefWriter>> writers_;
    std::vector<std::string> includeDirectories_;
    std::vector<std::string> textureDirectories_;
    std::vector<SEffectDefEntry> definitionCache_; // sorted by path
    std::string lastError_;
};
