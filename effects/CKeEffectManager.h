// The entry point for effect definitions: the loader and writer registries,
// the include and texture directories, and a cache of loaded definitions
// keyed by file and (for formats that use them) the request's macros, so
// that every surface asking for the same effect with the same macros shares
// one definition.
#pragma once

#include "core/KeIrrPtr.h"
#include "effects/CKeEffect.h"
#include "effects/CKeEffectBindSemanticMap.h"
#include "effects/CKeEffectCallback.h"
#include "effects/CKeEffectTechLookup.h"
#include "effects/IKeEffectBind.h"
#include "effects/IKeEffectDefLoader.h"
#include "effects/IKeEffectDefWriter.h"
#include "effects/IKeEffectTextureResolver.h"
#include "shader/IKeGPUProgrammingServices.h"
#include "shader/SShaderMacro.h"

#include <string>
#include <vector>

class IKeVideoDriverExt;

class CKeEffectManager : public irr::IReferenceCounted
{
public:
    // Registers the COLLADA FX loader, then the engine-format loader, the
    // COLLADA FX writer, the plain parameter bind and the default texture
    // resolver. Effects are built through `services` (null: definitions
    // load, effects do not build); the driver and its extension, either of
    // which may be null, serve textures.
    CKeEffectManager(IKeGPUProgrammingServices* services = nullptr,
                     irr::video::IVideoDriver* driver = nullptr,
                     IKeVideoDriverExt* driverExt = nullptr);

    // The definition of `path` under `macros` (ended by an empty name, may
    // be null), loaded once and then found in the cache; null when no
    // loader takes the file or the load fails (the reason is logged and,
    // for a failed load, kept as the last error).
    KeIrrPtr<CKeEffectDef> loadEffectDef(const std::string& path, const SKeShaderDefine* macros);
    // Writes with the writer registered last whose extension test accepts
    // `path`; false when none does or the write fails.
    bool writeEffectDef(const CKeEffectDef& definition, const std::string& path);

    // The effect of `path` built for `macros`: every pass compiled and every
    // constant bound. Passes that name no base material use `baseMaterial`
    // (-1: solid); constants are set by `callback` (null: the manager's).
    // Null on failure, the reason logged and kept as the last error.
    KeIrrPtr<CKeEffect> createEffect(const std::string& path, const SKeShaderDefine* macros,
                                     int baseMaterial = -1,
                                     irr::video::IShaderConstantSetCallBack* callback = nullptr);

    // Semantic maps serve before every engine bind.
    void registerSemanticMap(KeIrrPtr<CKeEffectBindSemanticMap> map);
    KeIrrPtr<CKeEffectBindSemanticMap> createSemanticMap();
    // Engine binds serve in the order they are added, after the semantic
    // maps and before the plain parameter bind.
    void addBind(KeIrrPtr<IKeEffectBind> bind);
    const std::vector<KeIrrPtr<IKeEffectBind>>& binds() const { return binds_; }
    // Resolvers added later are asked first.
    void addTextureResolver(KeIrrPtr<IKeEffectTextureResolver> resolver);

    CKeEffectTechLookup& techniqueLookup() { return *techniqueLookup_; }
    IKeGPUProgrammingServices* services() const { return services_; }
    CKeEffectCallback* callback() const { return callback_.get(); }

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

    IKeGPUProgrammingServices* services_;
    IKeVideoDriverExt* driverExt_;
    KeIrrPtr<CKeEffectTechLookup> techniqueLookup_;
    KeIrrPtr<CKeEffectCallback> callback_;
    std::vector<KeIrrPtr<IKeEffectBind>> binds_; // maps, engine binds, the plain bind
    size_t semanticMaps_ = 0;
    std::vector<KeIrrPtr<IKeEffectTextureResolver>> textureResolvers_;
    std::vector<KeIrrPtr<IKeEffectDefLoader>> loaders_;
    std::vector<KeIrrPtr<IKeEffectDefWriter>> writers_;
    std::vector<std::string> includeDirectories_;
    std::vector<std::string> textureDirectories_;
    std::vector<SEffectDefEntry> definitionCache_; // sorted by path
    std::string lastError_;
};
