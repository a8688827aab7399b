// The on-disk compiled-shader cache: one flat folder holding, per compiled
// shader, its SPIR-V (<name>.vso / <name>.pso) and the macro text it was
// compiled with (<name>.vso.inf / <name>.pso.inf). A packed demo carries the
// folder read-only, so its first frame needs no compiler.
#pragma once

#include "shader/SShaderCompiledEntry.h"

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Bits of a cache's flags, named as cache folders and kest-shaderc describe them.
// NOLINTBEGIN(readability-identifier-naming)
enum EKeShaderCacheFlag : int
{
    CacheRead = 1,
    CacheCheckDates = 2,
    CacheWrite = 4,
};
// NOLINTEND(readability-identifier-naming)

// The flags a data folder's cache opens with: data mounted from an archive
// or a packed executable is read-only and carries its cache as packed, so it
// is only read; a loose data folder's cache is also date-checked and written.
int keShaderCacheFlags(bool dataFromArchive);

class CKeShaderCache
{
public:
    void setDirectory(const std::string& directory, int flags)
    {
        directory_ = directory;
        flags_ = flags;
    }
    const std::string& directory() const { return directory_; }
    int flags() const { return flags_; }

    std::string cacheFilePath(const SShaderCompiledEntry& entry) const;

    // Whether <cachePath>.inf holds exactly this macro text.
    bool isCachedShaderMatch(const std::string& cachePath, const SShaderMacroList& macros) const;

    // The cached SPIR-V of the entry when it is there, matches its macros,
    // is valid and (with CacheCheckDates) newer than every file it depends
    // on; outIncludes gets those files.
    std::optional<std::vector<uint8_t>> readFromCache(const SShaderCompiledEntry& entry,
                                                      const std::vector<std::string>* includeDirs,
                                                      std::vector<std::string>& outIncludes) const;

    // Stores the entry's bytecode and macro text; failures are logged only.
    bool writeToCache(const SShaderCompiledEntry& entry) const;

    // While a batch lives, the dependencies of a source and the times of
    // its files are looked up once: the vertex and pixel shader of a pair
    // usually come from one file, and a warm start is bound by file access.
    class Batch
    {
    public:
        explicit Batch(const CKeShaderCache& cache);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        const CKeShaderCache& cache_;
        bool outermost_;
    };

private:
    struct Memo
    {
        std::map<std::string, std::vector<std::string>> includes;
        std::map<std::string, std::optional<std::filesystem::file_time_type>> times;
    };

    bool isUpToDate(const std::string& cachePath, const std::vector<std::string>& includes) const;
    std::vector<std::string> dependencies(const std::string& file,
                                          const std::vector<std::string>* includeDirs) const;
    std::optional<std::filesystem::file_time_type> timeOf(const std::string& path) const;

    std::string directory_;
    int flags_ = 0;
    mutable std::optional<Memo> memo_;
};

// SPIR-V as the compiler writes it: whole 32-bit words, a five-word header
// starting with the magic number.
bool keLooksLikeSpirv(std::span<const uint8_t> bytes);
