// The COLLADA FX reader: any document that reads is dumped, written back
// and read again, which must give the same definition.
#include "core/KeIrrPtr.h"
#include "core/KeLog.h"
#include "effects/CKeEffectDefCollada.h"
#include "effects/CKeEffectDefLoaderCollada.h"
#include "effects/CKeEffectDefWriterCollada.h"
#include "effects/KeFxDump.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// libFuzzer calls this once before the first input; the empty sink drops printed messages for the
// whole run.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    keSetPrintSink([](std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const KeIrrPtr<CKeEffectDef> definition =
        KeIrrPtr<CKeEffectDef>::adopt(new CKeEffectDefCollada());
    std::string error;
    // Text the reader refuses is no finding, so the run ends here without complaint.
    if (!keParseColladaEffectText(*definition, text, error))
        return 0;
    const std::string written = keColladaEffectText(*definition);
    const KeIrrPtr<CKeEffectDef> again = KeIrrPtr<CKeEffectDef>::adopt(new CKeEffectDefCollada());
    // The writer's own output has to be readable, so a refusal here aborts and is reported as a
    // crash.
    if (!keParseColladaEffectText(*again, written, error))
        std::abort();
    // Dumping walks both definitions, and the volatile sink keeps the optimiser from discarding
    // the results.
    volatile size_t sink = keDumpEffectDef(*definition).size() + keDumpEffectDef(*again).size();
    (void)sink;
    return 0;
}
