#include "overlay/KeText.h"

#include "overlay/KeDrawList2D.h"

#include <array>
#include <cstdint>

namespace
{
// The length of the valid sequence starting at text, with its code point;
// 0 when the lead byte does not start one.
size_t decodeOne(const unsigned char* text, char32_t& out)
{
    const unsigned char lead = text[0];
    size_t length = 0;
    char32_t code = 0;
    char32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, code = lead & 0x1Fu, lowest = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, code = lead & 0x0Fu, lowest = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, code = lead & 0x07u, lowest = 0x10000;
    else
        return 0;
    for (size_t i = 1; i < length; ++i)
    {
        // A NUL is no continuation byte, so this stops at the end of the text.
        if ((text[i] & 0xC0u) != 0x80u)
            return 0;
        code = (code << 6) | (text[i] & 0x3Fu);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    out = code;
    return length;
}
} // namespace

void keWidenText(const char* text, irr::core::stringw& out)
{
    std::array<wchar_t, KE_2D_TEXT_BYTES> wide;
    size_t used = 0;
    const auto* at = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*at && used + 1 < wide.size())
    {
        char32_t code = 0;
        const size_t length = *at >= 0x80 ? decodeOne(at, code) : 0;
        if (length == 0)
        {
            wide[used++] = static_cast<wchar_t>(*at++);
            continue;
        }
        wide[used++] = static_cast<wchar_t>(code);
        at += length;
    }
    wide[used] = L'\0';
    out = wide.data();
}
