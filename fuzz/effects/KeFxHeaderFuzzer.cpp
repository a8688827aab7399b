// The effect header parser: the input follows a begin line so that every
// input is read as header lines. Includes point into a folder that does not
// exist, so the run never reads a file. Every definition that loads is
// dumped and its passes asked for their macros and base material, as the
// builder would.
#include "core/KeIrrPtr.h"
#include "core/KeLog.h"
#include "effects/CKeEffectDefKest.h"
#include "effects/CKeEffectDefLoaderKest.h"
#include "effects/KeFxDump.h"
#include "effects/KeFxMacros.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    keSetPrintSink([](std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text = "// [KEST_BEGIN]\n";
    text.append(reinterpret_cast<const char*>(data), size);
    static const SKeShaderDefine macros[] = {
        {"USE_FOO", "1"}, {"BAR", nullptr}, {nullptr, nullptr}};
    static const std::vector<std::string> includeDirectories{"/nonexistent-kest-fuzz/include"};

    const KeIrrPtr<CKeEffectDef> definition = KeIrrPtr<CKeEffectDef>::adopt(new CKeEffectDefKest());
    definition->filePath = "/nonexistent-kest-fuzz/effect.fx";
    std::string error;
    if (!keParseKestEffectText(*definition, text.c_str(), macros, &includeDirectories, error))
        return 0;
    volatile size_t sink = keDumpEffectDef(*definition).size();
    for (const CKeEffectDef::STechnique& technique : definition->techniques)
        for (const CKeEffectDef::SPass& pass : technique.passes)
        {
            int baseMaterial = 0;
            int blend = 0;
            sink =
                sink + static_cast<size_t>(keGetPassBaseMaterial(pass, baseMaterial, blend, error));
            if (const std::optional<SShaderMacroList> passMacros =
                    keGetPassMacros(macros, pass, error))
                sink = sink + keMacroTable(*passMacros).size();
        }
    (void)sink;
    return 0;
}
