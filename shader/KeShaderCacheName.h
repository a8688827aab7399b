// Names of compiled-shader cache files:
//   <folder>!<base>!<entry point>!<32 symbols>.vso|.pso
// where the symbols fingerprint the macro text.
#pragma once

#include <cstdint>
#include <string>

// The directory of a file as Irrlicht's file system gives it: everything
// before the last '/' or '\', or "." when there is none.
std::string keShaderFileDir(const std::string& file);
// The file name without directory and extension (Irrlicht's base-name rule).
std::string keShaderFileBase(const std::string& file);
// The last component of a directory: the text after its last separator, or
// the whole text when it has none.
std::string keLastFolder(const std::string& directory);

// Only the last folder of a source shows in a cache name. The folders above
// it seed the fingerprint, so two shader folders of the same name never share
// cache files. They are taken relative to the data folder that holds the
// cache, so a cache moved or packed together with its data keeps its names:
// sources directly in a folder of that data folder give seed 0.
uint32_t keCacheFolderSeed(const std::string& file, const std::string& cacheDirectory);

// The 32 symbols for a macro text and seed; 32 "X" when encoding fails.
std::string keMacroSymbols(const std::string& macroText, uint32_t seed);

// The entry point as it appears in a cache name: identifiers unchanged, any
// other character as %XX.
std::string keCacheEntryPointName(const std::string& entryPoint);

// The file name alone (no directory).
std::string keCacheFileName(const std::string& file, const std::string& entryPoint,
                            const std::string& macroText, bool isVertex,
                            const std::string& cacheDirectory);
// cacheDirectory + "/" + the file name.
std::string keCacheFilePath(const std::string& file, const std::string& entryPoint,
                            const std::string& macroText, bool isVertex,
                            const std::string& cacheDirectory);
