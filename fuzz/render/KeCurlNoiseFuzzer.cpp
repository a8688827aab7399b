// The curl-noise cache from arbitrary bytes: a table is taken only when its
// size is 3 * N^3, and samples anywhere, on any table, stay inside it.
#include "render/KeCurlNoise.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KeCurlNoise noise;
    const bool taken = noise.loadCurlNoiseBytes({data, size});
    if (taken != !noise.isEmpty())
        std::abort();
    const size_t side = static_cast<size_t>(noise.side());
    if (taken && (noise.data().size() != size || side * side * side * 3 != size))
        std::abort();
    // The first twelve bytes double as a sample position.
    float p[3] = {0.5f, -1.25f, 1e7f};
    if (size >= sizeof p)
        std::memcpy(p, data, sizeof p);
    const irr::core::vector3df s = noise.sampleCurlNoise({p[0], p[1], p[2]});
    if (!(s.X >= -128.f && s.X <= 127.f && s.Y >= -128.f && s.Y <= 127.f && s.Z >= -128.f &&
          s.Z <= 127.f))
        std::abort();
    return 0;
}
