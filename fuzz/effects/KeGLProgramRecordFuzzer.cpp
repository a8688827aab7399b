// Cached program records as a warm start reads them from the compiled-shader
// cache: whatever loads must write back to the same bytes.
#include "core/KeLog.h"
#include "render/gl/KeGLProgramRecord.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    keSetPrintSink([](std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SKeGLProgramRecord record;
    std::string error;
    if (!keReadGLProgramRecord({data, size}, record, error))
        return 0;
    const std::vector<uint8_t> again = keWriteGLProgramRecord(record);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data))
        std::abort();
    return 0;
}
