// The scrambling of packed data inside an executable: every complete 4-byte
// little-endian word XOR a key fixed when the engine is built (CMake setting
// KEST_SCRAMBLE_KEY). It keeps the archive from being found by a casual look
// into the executable; it is no protection. The same call scrambles and
// unscrambles.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t keScrambleKey();

// Scrambles the buffer in place; the number of words processed. The last 1 to
// 3 bytes of a length that is not a multiple of 4 stay as they are.
size_t keScramble(uint8_t* buffer, size_t length);
