// The text form: the input follows a fixed first line so that every input
// gets past form detection into the line parser.
#include "fuzz/kf/KfFuzzSupport.h"
#include "kf/KfLoad.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kfFuzzQuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char header[] = "# fuzz text\n";
    std::vector<uint8_t> buffer(header, header + sizeof header - 1);
    buffer.insert(buffer.end(), data, data + size);
    if (KfDocumentPtr document = kfParse(std::move(buffer)))
        kfFuzzDocument(*document);
    return 0;
}
