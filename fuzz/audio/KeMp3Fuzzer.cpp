// Any bytes as an mp3 file: decoded whole from memory, refused or not, never
// a crash, and never more decoded data than the bound allows.
#include "audio/KeMp3Decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kBound = size_t(16) << 20;
    std::string error;
    const auto pcm = keDecodeMp3({data, size}, error, kBound);
    if (pcm && (pcm->samples.size() * 2 > kBound || pcm->frames() <= 0 ||
                (pcm->channels != 1 && pcm->channels != 2)))
        std::abort();
    if (!pcm && error.empty())
        std::abort();
    return 0;
}
