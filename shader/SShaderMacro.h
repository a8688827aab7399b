// Preprocessor macros as the shader services keep them: sorted, so the order
// a caller lists them in never changes which compiled shader or cache file a
// request maps to.
#pragma once

#include "shader/SKeShaderDefine.h"

#include <array>
#include <compare>
#include <string>
#include <vector>

struct SShaderMacro
{
    std::string name;
    std::string definition; // a missing definition is the empty text

    // By name, then definition, byte by byte (std::string compares its chars
    // as unsigned); a proper prefix sorts first.
    std::strong_ordering operator<=>(const SShaderMacro& other) const
    {
        if (const int byName = name.compare(other.name); byName != 0)
            return byName <=> 0;
        return definition.compare(other.definition) <=> 0;
    }
    bool operator==(const SShaderMacro& other) const = default;
};

using SShaderMacroList = std::vector<SShaderMacro>;

// A caller's list (ended by an empty name, may be null) in sorted order.
SShaderMacroList keSortedMacros(const SKeShaderDefine* defines);

// Fewer macros first, then pair by pair.
std::strong_ordering keCompareMacroLists(const SShaderMacroList& a, const SShaderMacroList& b);

// "name definition~" per macro: what names a cache file and fills its .inf.
std::string keMacroText(const SShaderMacroList& macros);

// The fixed table the compiler takes, ended by an empty pair; pointers into
// `macros`, which must outlive the table. False when the macros do not fit.
using SKeShaderDefineTable = std::array<SKeShaderDefine, KE_MAX_SHADER_DEFINES>;
bool keFillDefineTable(const SShaderMacroList& macros, SKeShaderDefineTable& table);
