// Reads the engine's effect format: an HLSL file (".hlsl", ".fx", ".osl")
// that describes itself in comment lines between "[KEST_BEGIN]" and
// "[KEST_END]": entry functions, parameters with semantics and UI hints,
// textures with sampler states, render states, extra techniques, and lines
// that apply only under the request's macros.
#pragma once

#include "effects/IKeEffectDefLoader.h"

#include <string_view>

// Deepest chain of headers including headers; a deeper one (a file that
// includes itself, say) fails the load.
constexpr int KE_FX_MAX_INCLUDE_DEPTH = 16;

// Parses the text of an effect file (its `filePath` already set, for the
// shader sources and includes) into `definition`. False with outError set on
// failure.
bool keParseKestEffectText(CKeEffectDef& definition, std::string_view text,
                           const SKeShaderDefine* macros,
                           const std::vector<std::string>* includeDirectories,
                           std::string& outError);

class CKeEffectDefLoaderKest : public IKeEffectDefLoader
{
public:
    bool isLoadableFileExtension(const std::string& path) const override;
    bool usesMacros() const override { return true; }
    CKeEffectDef* createEffectDef(const std::string& path, const SKeShaderDefine* macros,
                                  const std::vector<std::string>* includeDirectories,
                                  std::string& outError) override;
};
