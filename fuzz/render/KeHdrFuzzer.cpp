// Radiance HDR decoding of arbitrary bytes: never reads outside the input,
// and a decoded picture always has all its pixels.
#include "render/images/KeRadianceHdr.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SKeHdrPicture picture;
    const EKeHdrError error = keDecodeRadianceHdr({data, size}, picture);
    if (error == EKeHdrError::None &&
        picture.rgba.size() != size_t{picture.width} * picture.height * 4)
        std::abort();
    return 0;
}
