#include "shader/CKeShaderIncludeCallback.h"

#include "core/KeLog.h"
#include "shader/KeShaderCacheName.h"
#include "shader/KeShaderFiles.h"
#include "shader/KeShaderIncludes.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace
{

// One spelling per file, so "lib/../a.hlsl" and "a.hlsl" are one file.
std::string sameFileKey(const std::string& path)
{
    return std::filesystem::path(path).lexically_normal().generic_string();
}

std::string fileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().generic_string();
}

bool hasPragmaOnce(const std::vector<uint8_t>& bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (size_t at = text.find("once"); at != std::string_view::npos;
         at = text.find("once", at + 1))
    {
        const size_t lineStart = text.rfind('\n', at) + 1; // npos + 1 is 0
        std::string words;
        for (char c : text.substr(lineStart, at + 4 - lineStart))
            if (c != ' ' && c != '\t')
                words += c;
        if (words == "#pragmaonce")
            return true;
    }
    return false;
}

} // namespace

CKeShaderIncludeCallback::CKeShaderIncludeCallback(const std::string& sourceFile,
                                                   const std::vector<std::string>* includeDirs)
    : sourcePath_(sameFileKey(sourceFile))
{
    // The source counts as served from the start, so a guarded source that is included back yields
    // empty text.
    served_.insert(sourcePath_);
    searchDirectories_.push_back(keShaderFileDir(sourceFile));
    if (includeDirs)
    {
        includeDirs_ = *includeDirs;
        searchDirectories_.insert(searchDirectories_.end(), includeDirs->begin(),
                                  includeDirs->end());
    }
}

std::string CKeShaderIncludeCallback::includerDirectory(const void* parentData) const
{
    if (const auto parent = open_.find(parentData); parentData && parent != open_.end())
        return keShaderFileDir(parent->second.path);
    if (!openOrder_.empty())
        return keShaderFileDir(open_.at(openOrder_.back()).path);
    // Never empty, as the constructor puts the source's folder first.
    return searchDirectories_.front();
}

std::vector<std::string> CKeShaderIncludeCallback::nesting() const
{
    std::vector<std::string> files{sourcePath_};
    for (const void* data : openOrder_)
        files.push_back(sameFileKey(open_.at(data).path));
    return files;
}

// A guarded file entered a second time reads nothing and so never asks for a
// third entry; a file about to be open three times at once recurses without
// a guard, and would do so until memory runs out.
bool CKeShaderIncludeCallback::isCycle(const std::string& path)
{
    const std::vector<std::string> files = nesting();
    if (std::count(files.begin(), files.end(), path) < 2)
        return false;
    // The last earlier entry, so only one lap is told: with a, b, a, b open and a asked for again,
    // the text is "a -> b -> a".
    const auto from = std::find(files.rbegin(), files.rend(), path).base() - 1;
    openError_ = "#include cycle: ";
    for (auto file = from; file != files.end(); ++file)
        openError_ += fileNameOf(*file) + " -> ";
    openError_ += fileNameOf(path);
    return true;
}

bool CKeShaderIncludeCallback::open(const char* fileName, const void* parentData,
                                    const void** outData, size_t* outSize)
{
    const std::string name = fileName ? fileName : "";
    // Without this, a file that is merely not found would report the cycle of an earlier open.
    openError_.clear();
    keLog(KE_LOG_DEBUG, "KeGPU: CKeShaderIncludeCallback: FileName='%s'", name.c_str());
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
        const std::string key = sameFileKey(candidate);
        // The guard is tested before the cycle, so a guarded file that includes itself gets empty
        // text instead of a refusal.
        if (hasPragmaOnce(*bytes) && served_.contains(key))
            bytes->clear();
        else if (isCycle(key))
        {
            keLog(KE_LOG_DEBUG, "KeGPU: %s", openError_.c_str());
            return false;
        }
        served_.insert(key);
        // Taken before the terminator is added, so the reported size leaves it out.
        const size_t size = bytes->size();
        // Also gives an emptied file a buffer, so its data pointer is not null and can serve as a
        // key.
        bytes->push_back(0);
        const void* data = bytes->data();
        // Moving the vector keeps its buffer, so `data` still points at the stored bytes.
        open_[data] = OpenFile{candidate, std::move(*bytes)};
        openOrder_.push_back(data);
        openedFiles_.push_back(candidate);
        if (outData)
            *outData = data;
        if (outSize)
            *outSize = size;
        return true;
    }
    keLog(KE_LOG_ERROR, "KeGPU: CKeShaderIncludeCallback:Open FileName='%s' FAILED", name.c_str());
    return false;
}

bool CKeShaderIncludeCallback::close(const void* data)
{
    if (!data)
    {
        keLog(KE_LOG_ERROR, "KeGPU: CKeShaderIncludeCallback:Close pData IS NULL!");
        return false;
    }
    keLog(KE_LOG_DEBUG, "CKeShaderIncludeCallback:Close pData=0x%08x",
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(data)));
    // Frees the text, so the pointer must not be read after this.
    open_.erase(data);
    std::erase(openOrder_, data);
    return false;
}
