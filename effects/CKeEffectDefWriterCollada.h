// Writes any definition as a COLLADA 1.5 FX document (".dae"), one element
// per line: asset, then one effect with its includes, parameters and a
// profile holding the techniques and passes.
#pragma once

#include "effects/IKeEffectDefWriter.h"

// The document text of `definition`.
std::string keColladaEffectText(const CKeEffectDef& definition);

class CKeEffectDefWriterCollada : public IKeEffectDefWriter
{
public:
    bool isWritableFileExtension(const std::string& path) const override;
    bool writeEffectDef(const std::string& path, const CKeEffectDef& definition,
                        std::string& outError) override;
};
