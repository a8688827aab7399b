/*
 * Finds which files a shader includes, directly and through other includes, by searching the text
 * without preprocessing it. Names taken from #include lines are turned into candidate paths, the
 * first candidate that is found wins, and the winners are collected in a sorted list without
 * duplicates. keGetShaderIncludes runs this recursively with one memo of file contents per call,
 * whereas keResolveShaderInclude resolves a single name by existence tests alone.
 */
#include "shader/KeShaderIncludes.h"

#include "core/KeLog.h"
#include "shader/KeShaderCacheName.h"
#include "shader/KeShaderFiles.h"

#include <algorithm>
#include <map>

namespace
{

constexpr std::string_view kInclude = "#include";

std::optional<std::string> quotedName(std::string_view line)
{
    const size_t open = line.find('"');
    if (open == std::string_view::npos)
        return std::nullopt;
    const size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    return std::string(line.substr(open + 1, close - open - 1));
}

void insertSorted(std::vector<std::string>& list, const std::string& path)
{
    // The binary search relies on the list being sorted already, which also holds for a list the
    // caller of keGetShaderIncludes passes in with entries.
    const auto at = std::lower_bound(list.begin(), list.end(), path);
    if (at == list.end() || *at != path)
        list.insert(at, path);
}

} // namespace

std::string keForwardSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::vector<std::string> keScanIncludeNames(std::string_view text)
{
    std::vector<std::string> names;
    // This is a plain text search, so an #include inside a comment or a dead #if branch counts as
    // well. Names in angle brackets have no quotes and are passed over.
    for (size_t at = text.find(kInclude); at != std::string_view::npos;
         at = text.find(kInclude, at + 1))
    {
        const size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos)
            continue;
        if (auto name = quotedName(text.substr(at, end - at)))
        {
            keLog(KE_LOG_DEBUG, "KeGPU: inc='%s'", name->c_str());
            names.push_back(std::move(*name));
        }
    }
    return names;
}

std::vector<std::string> keIncludeCandidates(const std::string& includerDir,
                                             const std::string& name,
                                             const std::vector<std::string>* includeDirs)
{
    // The includer's own folder comes first and is added unconditionally, so the list is never
    // empty and front() is valid for the callers. From "fx" with the folder "inc", the name
    // "lib\a.h" gives "fx/lib/a.h", then "inc/lib/a.h".
    std::vector<std::string> candidates{keForwardSlashes(includerDir + "/" + name)};
    if (includeDirs)
        for (const std::string& dir : *includeDirs)
            candidates.push_back(keForwardSlashes(dir + "/" + name));
    return candidates;
}

std::string keResolveShaderInclude(const std::string& includerDir, const std::string& name,
                                   const std::vector<std::string>* includeDirs)
{
    const auto candidates = keIncludeCandidates(includerDir, name, includeDirs);
    for (const std::string& candidate : candidates)
        if (keShaderFileExists(candidate))
            return candidate;
    // When nothing exists the path beside the includer is returned, so the result alone does not
    // tell that the include was found.
    return candidates.front();
}

namespace
{

// One scan reads each file once: a resolved include is read again to be
// scanned, and libraries are often included from several files.
using FileMemo = std::map<std::string, std::optional<std::vector<uint8_t>>>;

const std::optional<std::vector<uint8_t>>& readOnce(FileMemo& memo, const std::string& path)
{
    // A failed read is remembered too, as an empty optional, so a missing candidate is tried once
    // per scan. Map entries do not move on insertion, which keeps the returned reference valid
    // while the memo grows.
    auto [at, inserted] = memo.try_emplace(path);
    if (inserted)
        at->second = keShaderFileRead(path);
    return at->second;
}

std::string resolveOnce(FileMemo& memo, const std::string& includerDir, const std::string& name,
                        const std::vector<std::string>* includeDirs)
{
    const auto candidates = keIncludeCandidates(includerDir, name, includeDirs);
    for (const std::string& candidate : candidates)
        if (readOnce(memo, candidate))
            return candidate;
    return candidates.front();
}

void scanIncludes(FileMemo& memo, const std::string& file,
                  const std::vector<std::string>* includeDirs, int depth,
                  std::vector<std::string>& result)
{
    const auto& bytes = readOnce(memo, file);
    if (!bytes)
    {
        keLog(KE_LOG_ERROR, "KeGPU: getShaderIncludes:read file '%s' FAILED", file.c_str());
        return;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    const std::string includerDir = keShaderFileDir(file);
    std::vector<std::string> resolved;
    for (const std::string& name : keScanIncludeNames(text))
    {
        resolved.push_back(resolveOnce(memo, includerDir, name, includeDirs));
        insertSorted(result, resolved.back());
    }
    // Depth 0 lists only the direct includes, and depth 1 adds the includes of those. No visited
    // set is kept, so this limit is what ends files that include each other. The loop runs over
    // its own list because the recursion inserts into result.
    if (depth > 0)
        for (const std::string& include : resolved)
            scanIncludes(memo, include, includeDirs, depth - 1, result);
}

} // namespace

void keGetShaderIncludes(const std::string& file, const std::vector<std::string>* includeDirs,
                         int depth, std::vector<std::string>& result)
{
    FileMemo memo;
    scanIncludes(memo, file, includeDirs, depth, result);
}
