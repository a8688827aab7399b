/*
 * Turns a caller's define list into a sorted list that owns its strings, and compares that list,
 * writes it as text or lays it out as the compiler's table.
 */
#include "shader/SShaderMacro.h"

#include <algorithm>

SShaderMacroList keSortedMacros(const SKeShaderDefine* defines)
{
    SShaderMacroList macros;
    for (const SKeShaderDefine* d = defines; d && d->name && d->name[0]; ++d)
        macros.push_back({d->name, d->definition ? d->definition : ""});
    std::sort(macros.begin(), macros.end());
    return macros;
}

std::strong_ordering keCompareMacroLists(const SShaderMacroList& a, const SShaderMacroList& b)
{
    // The count decides before any name, so {Z} sorts before {A, B}.
    if (a.size() != b.size())
        return a.size() <=> b.size();
    for (size_t i = 0; i < a.size(); ++i)
        if (const auto order = a[i] <=> b[i]; order != 0)
            return order;
    return std::strong_ordering::equal;
}

std::string keMacroText(const SShaderMacroList& macros)
{
    // A defined as 1 and B with no definition give "A 1~B ~".
    std::string text;
    for (const SShaderMacro& macro : macros)
    {
        text += macro.name;
        text += ' ';
        text += macro.definition;
        text += '~';
    }
    return text;
}

bool keFillDefineTable(const SShaderMacroList& macros, SKeShaderDefineTable& table)
{
    table.fill({});
    // One slot must stay empty as the terminator, so 40 slots hold at most 39 macros. On false the
    // table is left cleared.
    if (macros.size() >= table.size())
        return false;
    for (size_t i = 0; i < macros.size(); ++i)
        table[i] = {macros[i].name.c_str(), macros[i].definition.c_str()};
    return true;
}
