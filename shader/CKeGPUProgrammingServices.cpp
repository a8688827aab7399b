/*
 * Turns shader requests into material types and reuses earlier work at two levels: whole materials
 * in materials_ and single compiled programs in entries_, both sorted by key and searched with
 * lowerBound. A new request goes from getShaderMaterial through addHighLevelShaderMaterial to
 * getCompiledShader, which tries memory, then the cache, then the compiler. Materials refer to
 * their programs by id, and programs remember the files they were built from. updateShaders
 * follows those links backwards, from changed files to programs to materials, so recompiling must
 * come before updating.
 */
#include "shader/CKeGPUProgrammingServices.h"

#include "core/KeLog.h"
#include "shader/KeShaderFiles.h"
#include "shader/KeShaderIncludes.h"
#include "shader/CKeShaderIncludeCallback.h"

#include <algorithm>
#include <irrlicht/IGPUProgrammingServices.h>
#include <irrlicht/IVideoDriver.h>

namespace
{

const char* kindName(bool isVertex)
{
    return isVertex ? "Vertex" : "Pixel";
}

std::string textOf(const char* text)
{
    // Building a std::string from a null pointer is undefined, hence the test.
    return text ? text : "";
}

// A failure goes to the caller's text when there is one, else to the log
// (which may word it differently).
void report(irr::core::stringc* errorText, const std::string& callerText,
            const std::string& logText)
{
    if (errorText)
        *errorText = callerText.c_str();
    else
        keLog(KE_LOG_ERROR, "%s", logText.c_str());
}

// Reloads are announced whatever the log threshold: the artist waits for them.
void announce(const std::string& text)
{
    kePrint("%s : %s\n", keLogLevelName(KE_LOG_INFO), text.c_str());
}

// The compiler names the source "memory"; what comes before is noise.
std::string compilerMessage(const std::string& message)
{
    // For example "dir/memory(3,5): error" is cut to "memory(3,5): error". A message without the
    // marker is kept whole.
    const size_t at = message.find("memory(");
    return at == std::string::npos ? message : message.substr(at);
}

// Adapts a three-way comparison (negative means before) to the order std::lower_bound expects. The
// result is the first item not before the key, which may be the end or a different item, so
// callers compare again for equality. The same position is where an insert keeps the vector
// sorted.
template <class T, class Compare>
typename std::vector<T>::iterator lowerBound(std::vector<T>& items, const T& key, Compare compare)
{
    return std::lower_bound(items.begin(), items.end(), key,
                            [&](const T& a, const T& b) { return compare(a, b) < 0; });
}

} // namespace

CKeGPUProgrammingServices::CKeGPUProgrammingServices(irr::IrrlichtDevice* device,
                                                     KeIrrPtr<IKeShaderBackend> backend)
    : device_(device), backend_(std::move(backend))
{
}

CKeGPUProgrammingServices::~CKeGPUProgrammingServices() = default;

void CKeGPUProgrammingServices::setCacheDirectory(const char* directory, int flags)
{
    // A null directory is passed on as empty text. The backend is then given the path as the cache
    // reports it, so the cache has to be set first.
    cache_.setDirectory(textOf(directory), flags);
    if (backend_)
        backend_->setProgramCache(cache_.directory(), flags);
}

// A plain scan, because the entries are sorted by key and not by id. The pointer leads into the
// vector and may dangle once storeEntry adds a program.
const SShaderCompiledEntry* CKeGPUProgrammingServices::findCompiled(int id) const
{
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [id](const SShaderCompiledEntry& e) { return e.id == id; });
    return found == entries_.end() ? nullptr : &*found;
}

// Gives the same material type for the same request without compiling again. A hit does not look
// at the files, so edited shaders take effect only through updateShaders. Returns -1 on failure,
// and a failed request is not remembered, so the next call tries again.
int CKeGPUProgrammingServices::getShaderMaterial(const SKeShaderRequest& request,
                                                 irr::core::stringc* errorText)
{
    SShaderMaterialTypeEntry key;
    key.vertexShaderFile = request.vertexFile;
    key.vertexShaderEntry = request.vertexEntry;
    key.pixelShaderFile = request.pixelFile;
    key.pixelShaderEntry = request.pixelEntry;
    key.callback = request.callback;
    key.baseMaterial = request.baseMaterial;
    key.userData = request.userData;
    // Sorting makes the order in which macros were given irrelevant: A then B finds the material
    // made with B then A.
    key.macros = keSortedMacros(request.macros);

    const auto at = lowerBound(materials_, key, keCompareMaterialKeys);
    if (at != materials_.end() && keCompareMaterialKeys(*at, key) == 0)
    {
        keLog(KE_LOG_DEBUG, "KeGPU: Found already created shader %s %s",
              key.vertexShaderFile.c_str(), key.pixelShaderFile.c_str());
        return at->materialType;
    }
    // When both stages come from one file, it is looked up only once.
    const bool bothExist =
        keShaderFileExists(key.vertexShaderFile) &&
        (key.pixelShaderFile == key.vertexShaderFile || keShaderFileExists(key.pixelShaderFile));
    if (!bothExist)
    {
        report(errorText,
               "Shader files not found : " + key.vertexShaderFile + " " + key.pixelShaderFile,
               "KeGPU: Shader files not found " + key.vertexShaderFile + " " + key.pixelShaderFile);
        return -1;
    }
    // The two ids are stored with the material, since updateMaterials needs them to tell which
    // materials a recompiled program belongs to.
    key.materialType =
        addHighLevelShaderMaterial(request, errorText, &key.vertexShaderId, &key.pixelShaderId);
    if (key.materialType == -1)
    {
        // With an error text the cause is already in it; without one, this line adds the file
        // names to what was logged.
        if (!errorText)
            keLog(KE_LOG_ERROR, "KeGPU: Failed to get shader %s %s", key.vertexShaderFile.c_str(),
                  key.pixelShaderFile.c_str());
        return -1;
    }
    // Read out now because the key is moved from on the next line.
    const int materialType = key.materialType;
    // std::move is only a cast at this point, so lowerBound still compares against a complete key;
    // the contents move inside insert.
    materials_.insert(lowerBound(materials_, key, keCompareMaterialKeys), std::move(key));
    return materialType;
}

int CKeGPUProgrammingServices::addHighLevelShaderMaterial(const SKeShaderRequest& request,
                                                          irr::core::stringc* errorText,
                                                          int* outVertexId, int* outPixelId)
{
    // Both ids start at -1, so an early return leaves no stale value. The path through
    // createFromFiles leaves them at -1 as well, as it makes no entry here.
    if (outVertexId)
        *outVertexId = -1;
    if (outPixelId)
        *outPixelId = -1;
    if (!device_ || !device_->getVideoDriver())
    {
        report(errorText, "KeGPU: failed to get gpu", "KeGPU: failed to get gpu");
        return -1;
    }
    int materialType = -1;
    if (backend_ && backend_->isAvailable(EKeDriverFeature::ShaderFromBytecode))
    {
        // The batch object lives to the end of this block and so spans both compilations.
        const CKeShaderCache::Batch batch(cache_);
        const SShaderMacroList sorted = keSortedMacros(request.macros);
        // The vertex program comes first, and when it fails the pixel program is not tried.
        // getCompiledShader has reported the reason by then, so the early return adds nothing.
        const auto vertexId =
            getCompiledShader(request.vertexFile, request.vertexEntry, true, request.vertexTarget,
                              sorted, request.includeDirs, errorText);
        if (!vertexId)
            return -1;
        if (outVertexId)
            *outVertexId = *vertexId;
        const auto pixelId =
            getCompiledShader(request.pixelFile, request.pixelEntry, false, request.pixelTarget,
                              sorted, request.includeDirs, errorText);
        if (!pixelId)
            return -1;
        if (outPixelId)
            *outPixelId = *pixelId;
        // Both programs are looked up by id only now: storing the pixel program can move the
        // entries, and a pointer to the vertex program taken earlier could dangle.
        materialType = backend_->addShaderMaterialFromTokens(
            findCompiled(*vertexId)->bytecode, findCompiled(*pixelId)->bytecode,
            request.baseMaterial, request.callback, request.userData);
    }
    else
    {
        materialType = createFromFiles(request);
    }
    if (materialType == -1)
        report(errorText, "KeGPU: addHighLevelShaderMaterial failed",
               "KeGPU: addHighLevelShaderMaterial failed");
    return materialType;
}

// Used when the backend is absent or takes no bytecode: Irrlicht's driver compiles the files
// itself. The request's macros and include directories are not handed over on this path.
int CKeGPUProgrammingServices::createFromFiles(const SKeShaderRequest& request)
{
    irr::video::IGPUProgrammingServices* gpu =
        device_->getVideoDriver()->getGPUProgrammingServices();
    // No report here; the caller reports for every -1 that reaches its end.
    if (!gpu)
        return -1;
    return gpu->addHighLevelShaderMaterialFromFiles(
        request.vertexFile.c_str(), request.vertexEntry.c_str(), request.vertexTarget,
        request.pixelFile.c_str(), request.pixelEntry.c_str(), request.pixelTarget, "", "main",
        irr::video::EGST_GS_4_0, irr::scene::EPT_TRIANGLES, irr::scene::EPT_TRIANGLE_STRIP, 0,
        request.callback, request.baseMaterial, request.userData, irr::video::EGSL_DEFAULT);
}

// Puts a program in its sorted place, or over the one with the same key, so keys stay unique.
int CKeGPUProgrammingServices::storeEntry(SShaderCompiledEntry entry)
{
    // A replaced program gets a fresh number too: with lastId_ at 7, the entry becomes 8 and the
    // id of the one it replaces is no longer found.
    entry.id = ++lastId_;
    // Kept apart because the entry has been moved from by the time of the return.
    const int id = entry.id;
    const auto at = lowerBound(entries_, entry, keCompareEntryKeys);
    if (at != entries_.end() && keCompareEntryKeys(*at, entry) == 0)
        *at = std::move(entry);
    else
        entries_.insert(at, std::move(entry));
    return id;
}

// Returns the id of a usable program, or nothing when compilation failed and the reason was
// reported. Include directories are not part of the in-memory key, so the first program compiled
// for a key serves later callers with other directories.
std::optional<int> CKeGPUProgrammingServices::getCompiledShader(
    const std::string& file, const std::string& entryPoint, bool isVertex, int target,
    const SShaderMacroList& macros, const std::vector<std::string>* includeDirs,
    irr::core::stringc* errorText)
{
    SShaderCompiledEntry entry;
    entry.isVertex = isVertex;
    entry.fileName = file;
    entry.entryPoint = entryPoint;
    entry.macros = macros;
    // With the target set the key is complete; bytecode and includes are filled in only by the
    // cache or the compiler.
    entry.target = target;

    const auto at = lowerBound(entries_, entry, keCompareEntryKeys);
    if (at != entries_.end() && keCompareEntryKeys(*at, entry) == 0)
    {
        keLog(KE_LOG_DEBUG, "KeGPU: Found already compiled shader %s %s", entry.fileName.c_str(),
              kindName(isVertex));
        // A match without code is reported but does not end the call: it goes on to the cache and
        // the compiler, and storeEntry then replaces the empty entry.
        if (!at->bytecode.empty())
            return at->id;
        report(errorText, "KeGPU: Found compiled shader but Buffer is NULL !!!!! ",
               "KeGPU: Found compiled shader but Buffer is NULL !!!!! ");
    }

    std::vector<std::string> includes;
    if (auto cached = cache_.readFromCache(entry, includeDirs, includes))
    {
        entry.bytecode = std::move(*cached);
        // The include list comes along with the cached code; without it, recompileDependents could
        // not tell that this program depends on a changed file.
        entry.includes = std::move(includes);
        return storeEntry(std::move(entry));
    }
    if (!compileShader(entry, includeDirs, errorText))
        return std::nullopt;
    // Written before the entry is moved into the list. Only a fresh compile gets here, so code
    // that came from the cache is not written back.
    cache_.writeToCache(entry);
    return storeEntry(std::move(entry));
}

// Reads and compiles the entry's file. Bytecode and includes are assigned only after success, so
// an entry that fails keeps what it had, which recompileDependents relies on. compilerText, when
// given, receives the compiler's words alone, and only if the compiler itself refused the source.
bool CKeGPUProgrammingServices::compileShader(SShaderCompiledEntry& entry,
                                              const std::vector<std::string>* includeDirs,
                                              irr::core::stringc* errorText,
                                              std::string* compilerText)
{
    const std::string& name = entry.fileName;
    auto source = keShaderFileRead(name);
    if (!source)
    {
        // Tells a file that is there but cannot be read from one that is missing, since the remedy
        // differs.
        if (keShaderFileExists(name))
            report(errorText, "Shader file " + name + " cannot be read",
                   "KeGPU: Shader file cannot be read " + name);
        else
            report(errorText, "Shader file " + name + " not found",
                   "KeGPU: Shader file not found " + name);
        return false;
    }

    SKeShaderDefineTable defines;
    if (!keFillDefineTable(entry.macros, defines))
    {
        report(errorText, "Too many defines for shader " + name,
               "KeGPU: Too many defines for shader " + name);
        return false;
    }
    // Serves the compiler's include requests and records which files were opened, for the
    // dependency list below.
    CKeShaderIncludeCallback includes(name, includeDirs);
    keLog(KE_LOG_DEBUG, "KeGPU: compile shader %s", name.c_str());
    std::vector<uint8_t> bytecode;
    irr::core::stringc message;
    SKeHlslSource hlsl;
    // Terminated, so that an empty file is an empty text rather than none.
    source->push_back(0);
    // The view leaves out the added zero: a 10-byte file gives an 11-byte buffer and a text of 10.
    // It points into that buffer, so the source must not grow again before the compile.
    hlsl.text = {reinterpret_cast<const char*>(source->data()), source->size() - 1};
    hlsl.entryPoint = entry.entryPoint.c_str();
    hlsl.stage = entry.isVertex ? EKeShaderStage::Vertex : EKeShaderStage::Pixel;
    if (entry.isVertex)
        hlsl.vertexTarget = static_cast<irr::video::E_VERTEX_SHADER_TYPE>(entry.target);
    else
        hlsl.pixelTarget = static_cast<irr::video::E_PIXEL_SHADER_TYPE>(entry.target);
    // The description only points at the define table and the include handler; both are locals
    // that have to live until compileShader returns.
    hlsl.defines = defines.data();
    hlsl.includes = &includes;
    // The backend is not tested here. Both ways into this method have already checked that one
    // exists and accepts bytecode.
    const bool compiled = backend_->compileShader(hlsl, bytecode, &message);
    if (!compiled)
    {
        const std::string kind = kindName(entry.isVertex);
        if (compilerText)
            *compilerText = compilerMessage(message.c_str());
        if (errorText)
            *errorText = ("Failed to Compile " + kind + " shader " + name + "\n" +
                          compilerMessage(message.c_str()))
                             .c_str();
        else
            keLog(KE_LOG_ERROR, "KeGPU: Failed to Compile %s shader %s\n%s", kind.c_str(),
                  name.c_str(), message.c_str());
        return false;
    }
    entry.bytecode = std::move(bytecode);
    entry.includes = includes.openedFiles();
    // The shader's own file joins the list, so an edit to it is found in the same way as an edit
    // to an include.
    entry.includes.push_back(name);
    // Dependencies are later compared as plain text, so "fx\a.h" and "fx/a.h" have to end up as
    // one spelling.
    for (std::string& path : entry.includes)
        path = keForwardSlashes(std::move(path));
    // std::unique removes only neighbouring duplicates, so the sort has to come first.
    std::sort(entry.includes.begin(), entry.includes.end());
    entry.includes.erase(std::unique(entry.includes.begin(), entry.includes.end()),
                         entry.includes.end());
    return true;
}

// Reloads every program built from one of the changed files and swaps it into the materials using
// it. The file names must be spelled as in the include lists, with forward slashes.
bool CKeGPUProgrammingServices::updateShaders(const std::vector<std::string>& changedFiles,
                                              std::vector<int>& outMaterialTypes,
                                              const std::vector<std::string>* includeDirs,
                                              irr::core::stringc* errorText)
{
    // A recompiled program is of use only if it can be put into an existing material, so both
    // features are required before any work starts.
    if (!backend_ || !backend_->isAvailable(EKeDriverFeature::ShaderFromBytecode) ||
        !backend_->isAvailable(EKeDriverFeature::UpdateShaderMaterial))
        return false;
    std::vector<int> recompiledIds;
    std::string errors;
    const bool recompiled =
        recompileDependents(changedFiles, includeDirs, recompiledIds, errorText, errors);
    updateMaterials(recompiledIds, outMaterialTypes, errorText, errors);
    // The caller's text is overwritten in any case, and ends up empty when nothing failed.
    if (errorText)
        *errorText = errors.c_str();
    // Reports on the recompiling alone. A material the driver refused shows up in the error text
    // and by its absence from outMaterialTypes.
    return recompiled;
}

// Works on the entries in place. File, entry point, macros and target do not change, so the sorted
// order holds, and the ids stay the same, so materials still find their programs.
bool CKeGPUProgrammingServices::recompileDependents(const std::vector<std::string>& changedFiles,
                                                    const std::vector<std::string>* includeDirs,
                                                    std::vector<int>& recompiledIds,
                                                    irr::core::stringc* errorText,
                                                    std::string& errors)
{
    bool anyDependent = false;
    for (SShaderCompiledEntry& entry : entries_)
    {
        const auto changed =
            std::find_if(changedFiles.begin(), changedFiles.end(),
                         [&](const std::string& file) {
                             return std::find(entry.includes.begin(), entry.includes.end(), file) !=
                                    entry.includes.end();
                         });
        // Names are compared exactly, letter case included; a program with no match is left alone.
        if (changed == changedFiles.end())
            continue;
        anyDependent = true;
        announce("KeGPU: recompile " + entry.fileName + " (" + kindName(entry.isVertex) + ")...");
        irr::core::stringc failure;
        std::string compilerText;
        if (compileShader(entry, includeDirs, &failure, &compilerText))
        {
            recompiledIds.push_back(entry.id);
            // The cache is refreshed too, so a later run does not pick up the code from before the
            // edit.
            cache_.writeToCache(entry);
            continue;
        }
        // A failed reload keeps the shader running with its previous code.
        const std::string reason = compilerText.empty() ? failure.c_str() : compilerText;
        // When the compiler was not reached, as with a missing file, compilerText is empty and the
        // general failure text is used in its place.
        errors += "Failed to compile " + entry.fileName + "\n" + reason + "\n";
        if (!errorText)
            keLog(KE_LOG_ERROR, "KeGPU: %s", failure.c_str());
    }
    // True when nothing depended on the changes or at least one program was rebuilt. With three
    // dependents and two failures the answer is true; with one dependent that fails it is false.
    return !anyDependent || !recompiledIds.empty();
}

// Gives the backend new code for each material with at least one recompiled program and lists the
// types that took it. One failure does not stop the others.
void CKeGPUProgrammingServices::updateMaterials(const std::vector<int>& recompiledIds,
                                                std::vector<int>& outMaterialTypes,
                                                irr::core::stringc* errorText, std::string& errors)
{
    const auto wasRecompiled = [&](int id)
    { return std::find(recompiledIds.begin(), recompiledIds.end(), id) != recompiledIds.end(); };
    for (const SShaderMaterialTypeEntry& material : materials_)
    {
        if (!wasRecompiled(material.vertexShaderId) && !wasRecompiled(material.pixelShaderId))
            continue;
        // Both programs are fetched even when only one changed, because the backend replaces them
        // as a pair.
        const SShaderCompiledEntry* vertex = findCompiled(material.vertexShaderId);
        if (!vertex)
        {
            keLog(KE_LOG_ERROR, "KeGPU: updateShaders cannot find vertexShaderID %d",
                  material.vertexShaderId);
            continue;
        }
        const SShaderCompiledEntry* pixel = findCompiled(material.pixelShaderId);
        if (!pixel)
        {
            keLog(KE_LOG_ERROR, "KeGPU: updateShaders cannot find pixelShaderID %d",
                  material.pixelShaderId);
            continue;
        }
        irr::core::stringc driverError;
        if (backend_->replaceShaderMaterialTokens(material.materialType, vertex->bytecode,
                                                  pixel->bytecode, &driverError))
        {
            // The number itself is unchanged; the list tells the caller which of its materials now
            // run new code.
            outMaterialTypes.push_back(material.materialType);
            continue;
        }
        const std::string failure =
            "Failed to update material " + material.pixelShaderFile + "\n" + driverError.c_str();
        // Logged only when the caller gave no text, so a failure is not reported twice.
        if (!errorText)
            keLog(KE_LOG_ERROR, "KeGPU: %s", failure.c_str());
        errors += failure;
    }
}

// False without a backend as well, so the queries below can use it as their only guard.
bool CKeGPUProgrammingServices::hasConstantTables() const
{
    return backend_ && backend_->isAvailable(EKeDriverFeature::ShaderConstantTable);
}

// Without constant tables this succeeds with register -1 and count 0, so a caller must test the
// register and not just the result.
bool CKeGPUProgrammingServices::getPixelShaderConstantDesc(int materialType, const char* name,
                                                           int& outRegister, int& outCount)
{
    if (hasConstantTables())
        return backend_->getPixelShaderConstantDesc(materialType, name, outRegister, outCount);
    outRegister = -1;
    outCount = 0;
    return true;
}

// Same contract as the pixel version: success does not mean the constant was found.
bool CKeGPUProgrammingServices::getVertexShaderConstantDesc(int materialType, const char* name,
                                                            int& outRegister, int& outCount)
{
    if (hasConstantTables())
        return backend_->getVertexShaderConstantDesc(materialType, name, outRegister, outCount);
    outRegister = -1;
    outCount = 0;
    return true;
}

// Handle -1 with a true result is the answer when there are no tables.
bool CKeGPUProgrammingServices::getPixelShaderConstantHandle(int materialType, const char* name,
                                                             int& outHandle)
{
    if (hasConstantTables())
        return backend_->getPixelShaderConstantHandle(materialType, name, outHandle);
    outHandle = -1;
    return true;
}

// Vertex counterpart of the handle query, with the same -1 answer in place of a failure.
bool CKeGPUProgrammingServices::getVertexShaderConstantHandle(int materialType, const char* name,
                                                              int& outHandle)
{
    if (hasConstantTables())
        return backend_->getVertexShaderConstantHandle(materialType, name, outHandle);
    outHandle = -1;
    return true;
}

void CKeGPUProgrammingServices::printShaderConstants(int materialType)
{
    // Without constant tables nothing is printed and nothing is logged.
    if (hasConstantTables())
        backend_->printShaderConstants(materialType);
}
