/*
 * Looks up compiled shaders on disk and stores new ones, each as a bytecode file paired with a
 * .inf file of macro text. A read passes through the flags, the bytecode file, the macro text, the
 * optional date check and the SPIR-V check, and a failure at any of them is a miss that returns no
 * bytes. A write puts the .inf down last, so a pair cut short reads as a miss. Dependency lists
 * and source file times go through a memo that exists only while a Batch lives; without one, each
 * call goes back to the files.
 */
#include "shader/CKeShaderCache.h"

#include "core/KeByteReader.h"
#include "core/KeLog.h"
#include "shader/KeShaderCacheName.h"
#include "shader/KeShaderFiles.h"
#include "shader/KeShaderIncludes.h"

#include <algorithm>

namespace
{

constexpr uint32_t kSpirvMagic = 0x07230203u;
// Five 32-bit words, so anything under 20 bytes is rejected before the magic number is read.
constexpr size_t kSpirvHeaderBytes = 5 * 4;
// Deep enough for the engine's shader libraries, shallow enough that an
// include cycle ends quickly.
constexpr int kIncludeScanDepth = 4;

// The span only borrows the text, which must outlive its use. A temporary string passed within a
// single call expression lives long enough.
std::span<const uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace

int keShaderCacheFlags(bool dataFromArchive)
{
    // An archive gives 1, read only; a loose folder gives 1 | 2 | 4 = 7.
    return dataFromArchive ? CacheRead : CacheRead | CacheCheckDates | CacheWrite;
}

bool keLooksLikeSpirv(std::span<const uint8_t> bytes)
{
    // SPIR-V is a stream of whole words: 22 bytes pass the size test but leave a remainder of 2,
    // so they are refused.
    if (bytes.size() < kSpirvHeaderBytes || bytes.size() % 4 != 0)
        return false;
    KeByteReader reader(bytes);
    uint32_t magic = 0;
    return reader.readLE(magic) && magic == kSpirvMagic;
}

std::string CKeShaderCache::cacheFilePath(const SShaderCompiledEntry& entry) const
{
    return keCacheFilePath(entry.fileName, entry.entryPoint, keMacroText(entry.macros),
                           entry.isVertex, directory_);
}

bool CKeShaderCache::isCachedShaderMatch(const std::string& cachePath,
                                         const SShaderMacroList& macros) const
{
    // A .inf that cannot be read counts as a mismatch, so bytecode without its macro text is not
    // used.
    const std::string infPath = cachePath + ".inf";
    const auto stored = keShaderFileRead(infPath);
    if (!stored)
    {
        keLog(KE_LOG_ERROR, "KeGPU: isCachedShaderMatch:read file '%s' FAILED", infPath.c_str());
        return false;
    }
    // Compared with its length: the file holds no terminating zero.
    const std::string storedText(stored->begin(), stored->end());
    const std::string newText = keMacroText(macros);
    if (storedText == newText)
        return true;
    keLog(KE_LOG_WARN,
          "KeGPU: WARNING ! Conflict in Shader Cache on '%s' : Cached Macros : '%s' ; New Macros "
          "'%s'",
          cachePath.c_str(), storedText.c_str(), newText.c_str());
    return false;
}

// Batches may nest. Only the one that finds no memo creates it, and only that one clears it, so an
// inner batch ending early does not discard what the outer one has gathered.
CKeShaderCache::Batch::Batch(const CKeShaderCache& cache) : cache_(cache), outermost_(!cache.memo_)
{
    if (outermost_)
        cache_.memo_.emplace();
}

CKeShaderCache::Batch::~Batch()
{
    // Dropping the memo lets later lookups see source files edited since the batch began.
    if (outermost_)
        cache_.memo_.reset();
}

std::vector<std::string>
CKeShaderCache::dependencies(const std::string& file,
                             const std::vector<std::string>* includeDirs) const
{
    // The include folders are part of the key because the same source can resolve to other files
    // under other folders. Their order counts too: "a" then "b" gives a different key from "b"
    // then "a".
    std::string key = file;
    if (includeDirs)
        for (const std::string& dir : *includeDirs)
            key += '\n' + dir;
    if (memo_)
        if (const auto found = memo_->includes.find(key); found != memo_->includes.end())
            return found->second;
    std::vector<std::string> includes;
    keGetShaderIncludes(file, includeDirs, kIncludeScanDepth, includes);
    // The source itself joins the list, so editing it makes the cache stale just as editing an
    // include does. Sorting first is needed because unique drops only neighbouring duplicates.
    includes.push_back(keForwardSlashes(file));
    std::sort(includes.begin(), includes.end());
    includes.erase(std::unique(includes.begin(), includes.end()), includes.end());
    if (memo_)
        memo_->includes.emplace(key, includes);
    return includes;
}

std::optional<std::filesystem::file_time_type> CKeShaderCache::timeOf(const std::string& path) const
{
    if (!memo_)
        return keShaderFileTime(path);
    // A new path starts as an empty optional and is filled once. A failed lookup is remembered as
    // empty too, so it is not retried within the batch.
    auto [at, inserted] = memo_->times.try_emplace(path);
    if (inserted)
        at->second = keShaderFileTime(path);
    return at->second;
}

bool CKeShaderCache::isUpToDate(const std::string& cachePath,
                                const std::vector<std::string>& includes) const
{
    // Read directly and not through the memo, since writeToCache can replace this file while a
    // batch is alive.
    const auto cacheTime = keShaderFileTime(cachePath);
    if (!cacheTime)
    {
        keLog(KE_LOG_ERROR, "KeGPU: failed to stat '%s'", cachePath.c_str());
        return false;
    }
    for (const std::string& include : includes)
    {
        const auto time = timeOf(include);
        if (!time)
        {
            keLog(KE_LOG_ERROR, "KeGPU: failed to stat file '%s'", include.c_str());
            // A file with no readable time is logged and passed over; only a time known to be
            // later makes the cache stale.
            continue;
        }
        // Strictly later: a source with the same time as the cache file still counts as up to
        // date.
        if (*time > *cacheTime)
        {
            keLog(KE_LOG_DEBUG, "KeGPU: file '%s' more recent", include.c_str());
            keLog(KE_LOG_DEBUG, "KeGPU: '%s' not up to date against shader files",
                  cachePath.c_str());
            return false;
        }
    }
    keLog(KE_LOG_DEBUG, "KeGPU: '%s' is up to date", cachePath.c_str());
    return true;
}

std::optional<std::vector<uint8_t>>
CKeShaderCache::readFromCache(const SShaderCompiledEntry& entry,
                              const std::vector<std::string>* includeDirs,
                              std::vector<std::string>& outIncludes) const
{
    // A cache with no directory or with flags 0, as it is before setDirectory, always misses here.
    if (!(flags_ & CacheRead) || directory_.empty())
    {
        keLog(KE_LOG_DEBUG, "KeGPU: Cache not read enabled");
        return std::nullopt;
    }
    const std::string path = cacheFilePath(entry);
    keLog(KE_LOG_DEBUG, "KeGPU: Read from cache = '%s'", path.c_str());
    // Read at once: a warm start-up is bound by file operations, and a
    // missing file is the common case of a cold one.
    auto bytes = keShaderFileRead(path);
    if (!bytes)
    {
        if (keShaderFileExists(path))
            keLog(KE_LOG_ERROR, "KeGPU: Cached Compiled Shader file cannot be read %s",
                  path.c_str());
        else
            keLog(KE_LOG_DEBUG, "KeGPU: File does not exist in the cache '%s'", path.c_str());
        return std::nullopt;
    }
    // The macro text is compared before the dependencies are gathered, so a mismatch costs no
    // include scan.
    if (!isCachedShaderMatch(path, entry.macros))
        return std::nullopt;

    // Gathered even when dates are not checked, because the caller receives the list on a hit.
    std::vector<std::string> includes = dependencies(entry.fileName, includeDirs);
    if ((flags_ & CacheCheckDates) && !isUpToDate(path, includes))
        return std::nullopt;
    if (!keLooksLikeSpirv(*bytes))
    {
        keLog(KE_LOG_ERROR, "KeGPU: Cached Compiled Shader is not valid SPIR-V '%s'", path.c_str());
        return std::nullopt;
    }
    // Set only on a hit; every earlier return leaves the caller's list untouched.
    outIncludes = std::move(includes);
    return bytes;
}

bool CKeShaderCache::writeToCache(const SShaderCompiledEntry& entry) const
{
    if (!(flags_ & CacheWrite) || directory_.empty())
    {
        keLog(KE_LOG_DEBUG, "KeGPU: Cache not write enabled");
        return false;
    }
    const std::string path = cacheFilePath(entry);
    const std::string infPath = path + ".inf";
    keLog(KE_LOG_DEBUG, "KeGPU: Write to cache '%s'", path.c_str());
    // Without its .inf a cache file is never used: dropping the old one first
    // means no moment shows new macros beside old code or the reverse.
    keShaderFileRemove(infPath);
    // Returning on failure here skips the .inf, so whatever bytecode is on disk is not paired with
    // the new macro text.
    switch (keShaderFileReplace(path, entry.bytecode))
    {
    case EKeFileWrite::OpenFailed:
        keLog(KE_LOG_DEBUG, "KeGPU: Cached Compiled Shader cannot be opened for write '%s'",
              path.c_str());
        return false;
    case EKeFileWrite::WriteFailed:
        keLog(KE_LOG_ERROR, "KeGPU: Cached Compiled Shader file cannot be write %s", path.c_str());
        return false;
    case EKeFileWrite::Written:
        break;
    }
    // Written last, this completes the pair: from here on a read with the same macros can match.
    switch (keShaderFileReplace(infPath, bytesOf(keMacroText(entry.macros))))
    {
    case EKeFileWrite::OpenFailed:
        keLog(KE_LOG_ERROR, "KeGPU: Cached Shader Info cannot be opened for write '%s'",
              infPath.c_str());
        return false;
    case EKeFileWrite::WriteFailed:
        keLog(KE_LOG_ERROR, "KeGPU: Cached Shader Info cannot be write %s", infPath.c_str());
        return false;
    case EKeFileWrite::Written:
        break;
    }
    return true;
}
