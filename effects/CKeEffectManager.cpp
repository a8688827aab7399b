/*
 * Loads effect definitions through a list of loaders, caches them, and builds effects from them.
 * createEffect gets its definition from loadEffectDef, then hands a builder pointers to the
 * manager's own lists of binds, texture resolvers and directories. Loaders and writers are
 * searched from the newest to the oldest, so a later registration takes precedence for an
 * extension both accept. Binds and resolvers are ordered by where they are inserted, with the
 * built-in ones kept last.
 */
#include "effects/CKeEffectManager.h"

#include "core/KeLog.h"
#include "effects/CKeEffectBind.h"
#include "effects/CKeEffectBuilder.h"
#include "effects/CKeEffectDefLoaderCollada.h"
#include "effects/CKeEffectDefLoaderKest.h"
#include "effects/CKeEffectDefWriterCollada.h"
#include "effects/CKeEffectTextureResolver.h"
#include "pack/KeFileSystem.h"

#include <algorithm>

CKeEffectManager::CKeEffectManager(IKeGPUProgrammingServices* services,
                                   irr::video::IVideoDriver* driver, IKeVideoDriverExt* driverExt)
    : services_(services), driverExt_(driverExt),
      techniqueLookup_(KeIrrPtr<CKeEffectTechLookup>::adopt(new CKeEffectTechLookup())),
      callback_(KeIrrPtr<CKeEffectCallback>::adopt(new CKeEffectCallback()))
{
    // The built-in bind has to be in the list before addBind is called, since that inserts in
    // front of the last element and relies on there being one.
    binds_.push_back(KeIrrPtr<IKeEffectBind>::adopt(new CKeEffectBind()));
    textureResolvers_.push_back(
        KeIrrPtr<IKeEffectTextureResolver>::adopt(new CKeEffectTextureResolver(driver, driverExt)));
    addLoader(KeIrrPtr<IKeEffectDefLoader>::adopt(new CKeEffectDefLoaderCollada()));
    addLoader(KeIrrPtr<IKeEffectDefLoader>::adopt(new CKeEffectDefLoaderKest()));
    addWriter(KeIrrPtr<IKeEffectDefWriter>::adopt(new CKeEffectDefWriterCollada()));
}

// Returns a cached definition if one fits, else asks the loaders. A hit returns before any loader
// runs, so later changes to the file or to the include directories do not affect a definition
// already cached.
KeIrrPtr<CKeEffectDef> CKeEffectManager::loadEffectDef(const std::string& path,
                                                       const SKeShaderDefine* macros)
{
    const std::string fullPath = kePathFull(path);
    // Sorting makes the comparison independent of the order in which the caller lists the macros.
    SShaderMacroList sortedMacros = keSortedMacros(macros);
    auto byPath = [](const SEffectDefEntry& entry, const std::string& key)
    { return entry.path < key; };
    // The cache is sorted by full path only, so entries for one file with different macro sets are
    // neighbours and are checked in turn.
    for (auto it =
             std::lower_bound(definitionCache_.begin(), definitionCache_.end(), fullPath, byPath);
         it != definitionCache_.end() && it->path == fullPath; ++it)
        // A definition that does not depend on macros serves every set.
        if (!it->usesMacros || keCompareMacroLists(it->macros, sortedMacros) == 0)
            return it->definition;

    for (auto loader = loaders_.rbegin(); loader != loaders_.rend(); ++loader)
    {
        if (!(*loader)->isLoadableFileExtension(path))
            continue;
        std::string error;
        KeIrrPtr<CKeEffectDef> definition = KeIrrPtr<CKeEffectDef>::adopt(
            (*loader)->createEffectDef(path, macros, &includeDirectories_, error));
        // A null result passes the file on to the next older loader that accepts the extension.
        if (!definition)
            continue;
        // A definition that comes with error text ends the search. It is not cached, so the next
        // request loads the file again.
        if (!error.empty())
        {
            keLogError("CKeEffectManager: ERROR IKeEffectDef : %s", error.c_str());
            lastError_ = error;
            return {};
        }
        const bool usesMacros = (*loader)->usesMacros();
        if (!usesMacros)
            sortedMacros.clear();
        // Inserting after the last entry with this path keeps the order that the lower_bound
        // search above depends on.
        const auto at = std::upper_bound(definitionCache_.begin(), definitionCache_.end(), fullPath,
                                         [](const std::string& key, const SEffectDefEntry& entry)
                                         { return key < entry.path; });
        definitionCache_.insert(at, {fullPath, usesMacros, std::move(sortedMacros), definition});
        return definition;
    }
    keLogError("CKeEffectManager: Cannot load effect %s", path.c_str());
    lastError_.clear();
    return {};
}

// The newest writer that accepts the extension decides the outcome: if it fails, no older writer
// is tried.
bool CKeEffectManager::writeEffectDef(const CKeEffectDef& definition, const std::string& path)
{
    for (auto writer = writers_.rbegin(); writer != writers_.rend(); ++writer)
    {
        if (!(*writer)->isWritableFileExtension(path))
            continue;
        std::string error;
        if ((*writer)->writeEffectDef(path, definition, error))
            return true;
        keLogError("CKeEffectManager: %s", error.c_str());
        return false;
    }
    keLogError("CKeEffectManager: no writer for %s", path.c_str());
    return false;
}

void CKeEffectManager::addIncludeDirectory(const std::string& directory)
{
    includeDirectories_.push_back(directory);
}

void CKeEffectManager::addTextureDirectory(const std::string& directory)
{
    textureDirectories_.push_back(directory);
}

void CKeEffectManager::addLoader(KeIrrPtr<IKeEffectDefLoader> loader)
{
    loaders_.push_back(std::move(loader));
}

void CKeEffectManager::addWriter(KeIrrPtr<IKeEffectDefWriter> writer)
{
    writers_.push_back(std::move(writer));
}

// Each call builds a new effect, though the definition behind it may come from the cache. An empty
// pointer means that loading or building failed.
KeIrrPtr<CKeEffect> CKeEffectManager::createEffect(const std::string& path,
                                                   const SKeShaderDefine* macros, int baseMaterial,
                                                   irr::video::IShaderConstantSetCallBack* callback)
{
    KeIrrPtr<CKeEffectDef> definition = loadEffectDef(path, macros);
    if (!definition)
        return {};
    auto effect = KeIrrPtr<CKeEffect>::adopt(new CKeEffect(definition));
    SKeFxBuildContext context;
    context.services = services_;
    context.driverExt = driverExt_;
    context.binds = &binds_;
    context.resolvers = &textureResolvers_;
    context.includeDirectories = &includeDirectories_;
    context.textureDirectories = &textureDirectories_;
    context.techniqueLookup = techniqueLookup_.get();
    // Without a callback from the caller, the effect uses the one the manager created for itself.
    context.callback = callback ? callback : callback_.get();
    CKeEffectBuilder builder(context, *effect);
    if (!builder.build(macros, baseMaterial))
    {
        keLogError("CKeEffectManager: ERROR CKeEffect : %s", builder.errorText().c_str());
        lastError_ = builder.errorText();
        return {};
    }
    return effect;
}

void CKeEffectManager::registerSemanticMap(KeIrrPtr<CKeEffectBindSemanticMap> map)
{
    if (!map)
        return;
    // Goes to the front, so the map registered last comes first. The manager takes its own
    // reference to the same object, and the caller's pointer stays valid.
    binds_.insert(binds_.begin(), KeIrrPtr<IKeEffectBind>::share(map.get()));
    ++semanticMaps_;
}

// The returned map is the registered object itself, so what the caller puts into it later is in
// the manager's list as well.
KeIrrPtr<CKeEffectBindSemanticMap> CKeEffectManager::createSemanticMap()
{
    auto map = KeIrrPtr<CKeEffectBindSemanticMap>::adopt(new CKeEffectBindSemanticMap());
    registerSemanticMap(map);
    return map;
}

void CKeEffectManager::addBind(KeIrrPtr<IKeEffectBind> bind)
{
    // Places the bind after the semantic maps and earlier added binds but before the built-in one.
    // With the list map, built-in, adding A and then B gives map, A, B, built-in.
    if (bind)
        binds_.insert(binds_.end() - 1, std::move(bind));
}

void CKeEffectManager::addTextureResolver(KeIrrPtr<IKeEffectTextureResolver> resolver)
{
    // Unlike binds, resolvers go to the front, so the newest comes first and the built-in one
    // stays last.
    if (resolver)
        textureResolvers_.insert(textureResolvers_.begin(), std::move(resolver));
}
