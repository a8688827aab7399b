// The binary form: the input is the chunk stream after a header whose size
// the harness fills in, so every input reaches the chunk reader.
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
    if (size > (1u << 24))
        return 0;
    const auto formSize = static_cast<uint32_t>(size + 4);
    std::vector<uint8_t> buffer = {'F',
                                   'O',
                                   'R',
                                   'M',
                                   static_cast<uint8_t>(formSize >> 24),
                                   static_cast<uint8_t>(formSize >> 16),
                                   static_cast<uint8_t>(formSize >> 8),
                                   static_cast<uint8_t>(formSize),
                                   'K',
                                   'S',
                                   'T',
                                   'F'};
    buffer.insert(buffer.end(), data, data + size);
    if (KfDocumentPtr document = kfParse(std::move(buffer)))
        kfFuzzDocument(*document);
    return 0;
}
