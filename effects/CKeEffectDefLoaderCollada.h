// Reads COLLADA 1.5 FX effect definitions (".dae", ".xml"): the first effect
// of the document with its parameters, techniques, passes, render states and
// shader programs. Malformed sections are skipped with a log line rather
// than failing the load.
#pragma once

#include "effects/IKeEffectDefLoader.h"

#include <string_view>

// Parses a document's text into `definition`; false with outError set when
// it is no COLLADA document.
bool keParseColladaEffectText(CKeEffectDef& definition, std::string_view text,
                              std::string& outError);

class CKeEffectDefLoaderCollada : public IKeEffectDefLoader
{
public:
    bool isLoadableFileExtension(const std::string& path) const override;
    bool usesMacros() const override { return false; }
    CKeEffectDef* createEffectDef(const std::string& path, const SKeShaderDefine* macros,
                                  const std::vector<std::string>* includeDirectories,
                                  std::string& outError) override;
};
