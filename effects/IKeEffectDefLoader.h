// Reads effect definitions of one file format.
#pragma once

#include "effects/CKeEffectDef.h"
#include "shader/SKeShaderDefine.h"

#include <string>
#include <vector>

class IKeEffectDefLoader : public irr::IReferenceCounted
{
public:
    ~IKeEffectDefLoader() override = default;

    virtual bool isLoadableFileExtension(const std::string& path) const = 0;
    // Whether definitions of this format depend on the request's macros.
    virtual bool usesMacros() const = 0;
    // Always returns a new definition (the caller owns the reference). When
    // outError is not empty afterwards the load failed and the definition is
    // to be discarded. `macros` ends with an empty name and may be null;
    // `includeDirectories` may be null.
    virtual CKeEffectDef* createEffectDef(const std::string& path, const SKeShaderDefine* macros,
                                          const std::vector<std::string>* includeDirectories,
                                          std::string& outError) = 0;
};

// Whether `path` ends in "." + `extension`, without regard to case.
bool keHasFileExtension(const std::string& path, const char* extension);
