#include "pack/KeScramble.h"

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
    const uint8_t keyBytes[4] = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
                                 static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 24)};
    const size_t words = length / 4;
    for (size_t i = 0; i < words * 4; ++i)
        buffer[i] ^= keyBytes[i & 3];
    return words;
}
