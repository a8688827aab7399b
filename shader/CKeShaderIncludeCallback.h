// Serves the #include requests of one shader compile from the engine's file
// layer and remembers every file it handed out, which become the shader's
// dependencies for hot reload. It refuses an include that recurses without
// a guard and keeps the promise of "#pragma once", which the compiler ignores.
#pragma once

#include "shader/IKeIncludeCallback.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class CKeShaderIncludeCallback final : public IKeIncludeCallback
{
public:
    // The source's own folder first, then the include folders in order.
    CKeShaderIncludeCallback(const std::string& sourceFile,
                             const std::vector<std::string>* includeDirs);

    bool open(const char* fileName, const void* parentData, const void** outData,
              size_t* outSize) override;
    bool close(const void* data) override;
    std::string openError() const override { return openError_; }

    const std::vector<std::string>& searchDirectories() const { return searchDirectories_; }
    const std::vector<std::string>& openedFiles() const { return openedFiles_; }

private:
    struct OpenFile
    {
        std::string path;
        std::vector<uint8_t> bytes; // zero-terminated copy of the file
    };

    // The folder of the file whose text holds the #include: the parent the
    // compiler names, else the innermost include still open (the compiler
    // closes an include when it has read it), else the source itself.
    std::string includerDirectory(const void* parentData) const;
    // The files being read, outermost (the source) first.
    std::vector<std::string> nesting() const;
    bool isCycle(const std::string& path);

    std::string sourcePath_;
    std::vector<std::string> searchDirectories_;
    std::vector<std::string> includeDirs_;
    std::vector<std::string> openedFiles_;
    std::map<const void*, OpenFile> open_;
    std::vector<const void*> openOrder_;
    std::set<std::string> served_;
    std::string openError_;
};
