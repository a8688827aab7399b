// Point caches: the header, every frame in order as a load decodes them,
// then a walk back and forth that takes the decoder's random-access paths.
#include "deform/KeKmdd.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    KeKmddDecoder decoder;
    std::string error;
    if (!decoder.open(std::span(data, size), error))
        return 0;
    const int frames = int(decoder.header().frames);
    volatile float sink = 0;
    for (int f = -1; f < frames; ++f)
    {
        if (!decoder.seekFrame(f, error))
            break;
        for (int c = 0; c < 3; ++c)
            if (const auto values = decoder.channel(c); !values.empty())
                sink = sink + values[0] + values[values.size() - 1];
    }
    for (const int f : {frames - 1, frames / 2, 0, frames - 1, frames / 3, -1, frames + 1})
        decoder.seekFrame(f, error);
    return 0;
}
