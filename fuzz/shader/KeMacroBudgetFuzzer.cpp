// The macro-expansion bound over arbitrary text: never reads outside it,
// always ends, and a refusal always says why. The input is split in two at
// the first NUL, as a source and an include whose macros it may use.
#include "shader/KeMacroBudget.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t split = std::min(text.find('\0'), text.size());
    KeMacroBudget budget;
    budget.addText(text.substr(0, split), "");
    if (split < text.size())
        budget.addText(text.substr(split + 1), "include.hlsl");
    std::string error;
    const bool within = budget.check(error);
    if (within != error.empty() || !(budget.expandedTokens() >= 0))
        std::abort();
    return 0;
}
