// 16-bit greyscale PNG decoding of arbitrary bytes: never reads outside the
// input, and a decoded picture always has all its samples.
#include "render/images/KePng16.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SKePng16Picture picture;
    if (keDecodePng16Grey({data, size}, picture) &&
        picture.samples.size() != size_t{picture.width} * picture.height)
        std::abort();
    return 0;
}
