// Where a quoted #include of a shader is found: first beside the file that
// includes it, then in the include folders in their order. The compiler's
// include callback and the dependency scan of the cache date check both use
// this one rule, so they always name the same file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The quoted names of every "#include" that has a line end after it, in
// order, comments not excluded: the scan is cheap and errs on the side of
// recompiling.
std::vector<std::string> keScanIncludeNames(std::string_view text);

// includerDir + "/" + name, then each include folder + "/" + name, with
// backslashes turned into forward slashes.
std::vector<std::string> keIncludeCandidates(const std::string& includerDir,
                                             const std::string& name,
                                             const std::vector<std::string>* includeDirs);

// The first candidate that exists, or the first candidate when none does.
std::string keResolveShaderInclude(const std::string& includerDir, const std::string& name,
                                   const std::vector<std::string>* includeDirs);

// Adds every file `file` includes (followed `depth` more levels down) to the
// sorted `result`, each once.
void keGetShaderIncludes(const std::string& file, const std::vector<std::string>* includeDirs,
                         int depth, std::vector<std::string>& result);

// Backslashes to forward slashes.
std::string keForwardSlashes(std::string path);
