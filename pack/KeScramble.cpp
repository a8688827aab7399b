#include "pack/KeScramble.h"

#include <bit>
#include <cstring>

#ifndef KEST_SCRAMBLE_KEY
#error "KEST_SCRAMBLE_KEY comes from the build (pack/CMakeLists.txt)"
#endif

uint32_t keScrambleKey()
{
    return static_cast<uint32_t>(KEST_SCRAMBLE_KEY);
}

size_t keScramble(uint8_t* buffer, size_t length)
{
    if (!buffer)
        return 0;
    const uint32_t key = keScrambleKey();
    const size_t words = length / 4;
    const size_t end = words * 4;
    // Eight bytes at a time: the key repeats every four, so a 64-bit value of
    // two keys, read and written in little-endian order, is the same XOR.
    const uint64_t key2 = uint64_t{key} | (uint64_t{key} << 32);
    size_t i = 0;
    for (; i + 8 <= end; i += 8)
    {
        uint64_t v = 0;
        std::memcpy(&v, buffer + i, 8);
        if constexpr (std::endian::native == std::endian::big)
            v = __builtin_bswap64(v);
        v ^= key2;
        if constexpr (std::endian::native == std::endian::big)
            v = __builtin_bswap64(v);
        std::memcpy(buffer + i, &v, 8);
    }
    for (; i < end; ++i)
        buffer[i] ^= static_cast<uint8_t>(key >> (8 * (i & 3)));
    return words;
}
