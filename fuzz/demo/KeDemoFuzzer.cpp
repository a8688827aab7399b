// A demo description from arbitrary bytes: parsing fills the record within
// its limits, and the timing rules run over it with a scene music for every
// part that has a scene (named by its file, offset by its time), so that
// every rule is reachable.
#include "core/KeLog.h"
#include "demo/KeDemo.h"
#include "platform/KeMemFile.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = []
    {
        keSetPrintSink([](std::string_view) {});
        keSetDebugOutputHook([](std::string_view) {});
        keDisableMessageBoxes();
        return true;
    }();
    (void)quiet;
    const KeMemFile file(std::span<const uint8_t>(data, size));
    if (!file.valid())
        return 0;
    SKeDemo demo;
    if (keDemoParse(demo, file.path().c_str()) != 0)
        return 0;
    keDemoCheckTiming(demo,
                      [](const SKeDemoPart& part) -> std::optional<SKeDemoSceneMusic>
                      {
                          if (part.filename.size() % 2 == 0)
                              return std::nullopt;
                          return SKeDemoSceneMusic{part.filename, part.time % 3 == 0 ? 0 : 40};
                      });
    return 0;
}
