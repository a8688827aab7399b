#include "core/KeParse.h"

#include <climits>
#include <cstdlib>
#include <string>

bool keParseInt(std::string_view text, int& out)
{
    // strtoll needs a terminated string and gives the automatic base.
    const std::string copy(text);
    char* end = nullptr;
    const long long value = std::strtoll(copy.c_str(), &end, 0);
    if (value > INT_MAX)
        out = INT_MAX;
    else if (value < INT_MIN)
        out = INT_MIN;
    else
        out = static_cast<int>(value);
    const bool readDigits = end != copy.c_str();
    return readDigits && *end == '\0';
}
