/*
 * Serves the include requests of a shader compile. open keeps the first candidate it can read in
 * open_, keyed by the address of its bytes, and hands that address out. The same address comes
 * back as the parent of a nested include and in close, which drops the bytes. openOrder_ holds the
 * files still open, while openedFiles_ keeps each path after its close.
 */
#include "shader/ShaderIncludeCallback.h"

#include "core/KeLog.h"
#include "shader/KeShaderCacheName.h"
#include "shader/KeShaderFiles.h"
#include "shader/KeShaderIncludes.h"

#include <algorithm>

ShaderIncludeCallback::ShaderIncludeCallback(const std::string& sourceFile,
                                             const std::vector<std::string>* includeDirs)
{
    searchDirectories_.push_back(keShaderFileDir(sourceFile));
    if (includeDirs)
    {
        includeDirs_ = *includeDirs;
        searchDirectories_.insert(searchDirectories_.end(), includeDirs->begin(),
                                  includeDirs->end());
    }
}

std::string ShaderIncludeCallback::includerDirectory(const void* parentData) const
{
    // Without a known parent the file opened last and not yet closed stands in for it, and with
    // none open the source file's folder, which the constructor puts first.
    if (const auto parent = open_.find(parentData); parentData && parent != open_.end())
        return keShaderFileDir(parent->second.path);
    if (!openOrder_.empty())
        return keShaderFileDir(open_.at(openOrder_.back()).path);
    return searchDirectories_.front();
}

bool ShaderIncludeCallback::open(const char* fileName, const void* parentData, const void** outData,
                                 size_t* outSize)
{
    const std::string name = fileName ? fileName : "";
    keLog(KE_LOG_DEBUG, "KeGPU: ShaderIncludeCallback: FileName='%s'", name.c_str());
    for (const std::string& candidate :
         keIncludeCandidates(includerDirectory(parentData), name, &includeDirs_))
    {
        auto bytes = keShaderFileRead(candidate);
        if (!bytes)
        {
            keLog(KE_LOG_DEBUG, "KeGPU: Include Not found: '%s'", candidate.c_str());
            continue;
        }
        keLog(KE_LOG_DEBUG, "KeGPU: Include found: '%s'", candidate.c_str());
        // Taken before the zero is appended, so the reported size leaves that byte out.
        const size_t size = bytes->size();
        bytes->push_back(0);
        // Read after push_back, which may move the buffer and make an earlier address stale.
        const void* data = bytes->data();
        open_[data] = OpenFile{candidate, std::move(*bytes)};
        openOrder_.push_back(data);
        openedFiles_.push_back(candidate);
        if (outData)
            *outData = data;
        if (outSize)
            *outSize = size;
        return true;
    }
    keLog(KE_LOG_ERROR, "KeGPU: ShaderIncludeCallback:Open FileName='%s' FAILED", name.c_str());
    return false;
}

bool ShaderIncludeCallback::close(const void* data)
{
    if (!data)
    {
        keLog(KE_LOG_ERROR, "KeGPU: ShaderIncludeCallback:Close pData IS NULL!");
        return false;
    }
    keLog(KE_LOG_DEBUG, "ShaderIncludeCallback:Close pData=0x%08x",
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(data)));
    open_.erase(data);
    // Both containers must drop the address together: one left in openOrder_ would make open_.at
    // in includerDirectory throw.
    std::erase(openOrder_, data);
    return false;
}
