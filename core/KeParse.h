// The engine's one integer reader, for setup files, the command line of the
// tools and anything else that writes integers as text.
#pragma once

#include <string_view>

// Reads an integer the way setup files have always written them: optional
// leading blanks, an optional sign, then "0x" or "0X" and hexadecimal digits,
// a leading "0" and octal digits, or decimal digits. A value beyond the
// range of int saturates at INT_MIN or INT_MAX.
//
// out receives the value of the longest leading number in every case (0 when
// the text does not start with one), which is what setup files rely on
// ("7 fps" is 7, "09" is 0). The result says whether the whole text was that
// number: callers that must refuse "7 fps" check it.
bool keParseInt(std::string_view text, int& out);
