// Morph-map files, read for a mesh of 64 source points (the seeds' quad has
// four; larger indices take the refusal path).
#include "deform/KeKmorph.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SKeKmorphFile file;
    std::string error;
    keReadKmorph(std::span(data, size), 64, file, error);
    return 0;
}
