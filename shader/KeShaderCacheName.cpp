/*
 * Builds the cache file name of a compiled shader by pure string and path work, apart from
 * resolving full paths. The source path supplies the visible folder and base name, while the
 * folders above it become a seed through keCacheFolderSeed. That seed and the macro text go
 * through keMacroSymbols into the fingerprint, and keCacheFileName joins the parts with '!'. The
 * contents of the source play no part, so an edited shader keeps its cache name.
 */
#include "shader/KeShaderCacheName.h"

#include "core/KeLog.h"
#include "shader/KeMacroDigest.h"
#include "pack/KeFileSystem.h"

#include <cctype>
#include <filesystem>

namespace
{

size_t lastSeparator(const std::string& path)
{
    return path.find_last_of("/\\");
}

std::filesystem::path normalisedAbsolute(const std::string& path)
{
    return std::filesystem::path(kePathFull(path)).lexically_normal();
}

// A directory without trailing separators, so its parent is the folder above.
std::filesystem::path withoutTrailingSeparator(std::filesystem::path path)
{
    // A path ending in a separator has an empty filename, and its parent is the same folder
    // without the separator. The root is its own parent, so the has_relative_path test is what
    // ends the loop there.
    while (path.has_relative_path() && !path.has_filename())
        path = path.parent_path();
    return path;
}

} // namespace

std::string keShaderFileDir(const std::string& file)
{
    const size_t separator = lastSeparator(file);
    return separator == std::string::npos ? std::string(".") : file.substr(0, separator);
}

std::string keShaderFileBase(const std::string& file)
{
    const size_t separator = lastSeparator(file);
    const size_t start = separator == std::string::npos ? 0 : separator + 1;
    const size_t dot = file.find_last_of('.');
    // A dot before the last separator belongs to a folder: "shaders/v1.2/sky" has its dot at 10
    // and its separator at 12, so the base is "sky". For "a/.fx" start and end are both 2, which
    // gives an empty base.
    const size_t end =
        (dot == std::string::npos || (separator != std::string::npos && dot < separator))
            ? file.size()
            : dot;
    return end > start ? file.substr(start, end - start) : std::string();
}

std::string keLastFolder(const std::string& directory)
{
    const size_t separator = lastSeparator(directory);
    return separator == std::string::npos ? directory : directory.substr(separator + 1);
}

uint32_t keCacheFolderSeed(const std::string& file, const std::string& cacheDirectory)
{
    if (cacheDirectory.empty())
        return 0;
    const auto sourceDir = withoutTrailingSeparator(normalisedAbsolute(keShaderFileDir(file)));
    const auto dataDir = withoutTrailingSeparator(normalisedAbsolute(cacheDirectory)).parent_path();
    // With the cache in /game/data/cache, a source in /game/data/shaders yields "." and seed 0,
    // while one in /game/data/mods/shaders yields "mods", which is hashed. The relative path is
    // empty when the two have different roots, such as two Windows drives; the absolute folder is
    // used then.
    auto above = sourceDir.parent_path().lexically_relative(dataDir);
    if (above.empty())
        above = sourceDir.parent_path();
    const std::string text = above.generic_string();
    if (text.empty() || text == ".")
        return 0;
    return keMacroDigest160(text, 0)[0];
}

std::string keMacroSymbols(const std::string& macroText, uint32_t seed)
{
    const auto bytes = keDigestBytes(keMacroDigest160(macroText, seed));
    if (auto symbols = keEncodeBase32(bytes))
        return *symbols;
    keLog(KE_LOG_ERROR, "KeGPU: Failed to encode base32");
    return std::string(32, 'X');
}

std::string keCacheEntryPointName(const std::string& entryPoint)
{
    // Entry points come from effect files. A real one is an identifier and
    // stays as it is; anything else is escaped so that it can never name a
    // path outside the cache folder, and never the file of a real one.
    static const char hex[] = "0123456789ABCDEF";
    std::string name;
    for (const char c : entryPoint)
    {
        // isalnum is undefined for negative values, which a plain char above 127 can have. '%' is
        // itself escaped, so "a/b" becomes "a%2Fb" and a literal "a%2Fb" becomes "a%252Fb".
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '_')
        {
            name += c;
            continue;
        }
        name += '%';
        name += hex[u >> 4];
        name += hex[u & 15];
    }
    return name;
}

std::string keCacheFileName(const std::string& file, const std::string& entryPoint,
                            const std::string& macroText, bool isVertex,
                            const std::string& cacheDirectory)
{
    const std::string symbols = keMacroSymbols(macroText, keCacheFolderSeed(file, cacheDirectory));
    return keLastFolder(keShaderFileDir(file)) + "!" + keShaderFileBase(file) + "!" +
           keCacheEntryPointName(entryPoint) + "!" + symbols + (isVertex ? ".vso" : ".pso");
}

std::string keCacheFilePath(const std::string& file, const std::string& entryPoint,
                            const std::string& macroText, bool isVertex,
                            const std::string& cacheDirectory)
{
    return cacheDirectory + "/" +
           keCacheFileName(file, entryPoint, macroText, isVertex, cacheDirectory);
}
