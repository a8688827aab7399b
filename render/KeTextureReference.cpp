/*
 * Parses a texture reference by cutting pieces off the bracket content until nothing may be left.
 * Names without brackets, and names whose brackets hold only digits, end early as plain
 * references. Otherwise the period is cut from the back, the offset from the front, and the rest
 * must be a range. Each refusal goes through one helper that sets the error text and returns
 * false.
 */
#include "render/KeTextureReference.h"

#include <cstdint>

namespace
{
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A run of decimal digits at the front of text, taken off it; false when
// there is none or the number would pass `limit`.
bool takeNumber(std::string_view& text, int64_t limit, int64_t& out)
{
    // The limit is tested after each digit, so with limits up to INT32_MAX the 64-bit value cannot
    // overflow however long the run is. On failure neither text nor out is changed.
    size_t used = 0;
    int64_t value = 0;
    while (used < text.size() && isDigit(text[used]))
    {
        value = value * 10 + (text[used] - '0');
        if (value > limit)
            return false;
        ++used;
    }
    if (used == 0)
        return false;
    text.remove_prefix(used);
    out = value;
    return true;
}

bool allDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!isDigit(c))
            return false;
    return true;
}

bool refuse(std::string_view text, const char* why, std::string& outError)
{
    outError = "bad texture reference '" + std::string(text) + "': " + why;
    return false;
}
} // namespace

bool keParseTextureReference(std::string_view text, bool asOutput, SKeTextureReference& out,
                             std::string& outError)
{
    // Resets what an earlier parse left in the record. A later refusal can leave it partly filled,
    // so it counts only after true.
    out = SKeTextureReference();
    if (text.empty())
        return refuse(text, "no name", outError);
    if (asOutput && text == "Display")
    {
        out.kind = KE_TEXREF_DISPLAY;
        out.base = "Display";
        return true;
    }
    const size_t open = text.find('[');
    if (open == std::string_view::npos)
    {
        if (text.find(']') != std::string_view::npos)
            return refuse(text, "']' without '['", outError);
        out.kind = KE_TEXREF_PLAIN;
        out.base.assign(text);
        return true;
    }
    if (open == 0)
        return refuse(text, "no base name before '['", outError);
    if (text.back() != ']')
        return refuse(text, "the brackets must end the name", outError);
    // The last character is ']' and open is a '[', so the size is at least open + 2 and the
    // subtraction cannot wrap. "Acc[0-3]" has size 8 and open 3, which leaves the three characters
    // "0-3".
    std::string_view content = text.substr(open + 1, text.size() - open - 2);
    if (content.find_first_of("[]") != std::string_view::npos)
        return refuse(text, "more than one pair of brackets", outError);

    // "BackRTT[0]": one index names that one texture, so the engine's own
    // bracketed targets can be used as plain references.
    if (allDigits(content))
    {
        out.kind = KE_TEXREF_PLAIN;
        out.base.assign(text);
        return true;
    }

    out.kind = KE_TEXREF_FLIPFLOP;
    out.base.assign(text.substr(0, open));
    out.first = 0;
    out.last = 1;

    // The period first: "%N" ends the content and may stand alone ("Name[%4]"
    // rotates over Name[0] and Name[1], as "Name[]" flip-flops over them).
    const size_t percent = content.find('%');
    if (percent != std::string_view::npos)
    {
        std::string_view period = content.substr(percent + 1);
        int64_t n = 0;
        // Anything after the number is refused too, so "0-1%4%2" fails with "%2" left over.
        if (!takeNumber(period, KE_TEXTURE_ROTATING_PERIOD_MAX, n) || !period.empty() || n < 1)
            return refuse(text, "the period after '%' must be 1 to 16777215", outError);
        out.kind = KE_TEXREF_ROTATING;
        out.period = int(n);
        content = content.substr(0, percent);
    }
    if (content.empty())
        return true; // "Name[]" or "Name[%N]"

    // [o:]a-b: the offset may be negative (it wraps), the indices may not.
    const size_t colon = content.find(':');
    if (colon != std::string_view::npos)
    {
        std::string_view offset = content.substr(0, colon);
        // The sign is taken off by hand because takeNumber reads digits only: "-1:0-3" gives
        // offset -1 and leaves "0-3". An empty offset, as in ":0-3", is refused.
        const bool negative = !offset.empty() && offset.front() == '-';
        if (negative)
            offset.remove_prefix(1);
        int64_t o = 0;
        if (!takeNumber(offset, INT32_MAX, o) || !offset.empty())
            return refuse(text, "the offset before ':' must be a whole number", outError);
        out.offset = int(negative ? -o : o);
        content.remove_prefix(colon + 1);
    }
    int64_t a = 0;
    int64_t b = 0;
    if (!takeNumber(content, INT32_MAX, a) || content.empty() || content.front() != '-')
        return refuse(text, "a range 'first-last' is expected in the brackets", outError);
    content.remove_prefix(1);
    if (!takeNumber(content, INT32_MAX, b) || !content.empty())
        return refuse(text, "a range 'first-last' is expected in the brackets", outError);
    if (b < a)
        return refuse(text, "the last index is below the first: the set would be empty",
                      outError);
    // The count is taken in 64 bits, so "0-2147483647" cannot overflow here. "0-1023" is the
    // largest set starting at 0.
    if (b - a + 1 > KE_TEXTURE_SET_MAX)
        return refuse(text, "a set holds at most 1024 textures", outError);
    out.first = int(a);
    out.last = int(b);
    return true;
}

std::string keTextureSetMemberName(const SKeTextureReference& ref, int index)
{
    // Adding in 64 bits keeps a first index near INT32_MAX from overflowing. The index is not
    // compared with last.
    return ref.base + "[" + std::to_string(int64_t(ref.first) + index) + "]";
}
