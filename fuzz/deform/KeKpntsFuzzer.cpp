// Point-index files.
#include "deform/KeKpnts.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The result is ignored because refusing malformed input is a normal outcome; the run only looks
// for crashes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint32_t> indices;
    std::string error;
    keReadKpnts(std::span(data, size), indices, error);
    return 0;
}
