/*
 * Works out two separate things from a parsed pass. For blending, the pass states are consulted
 * first and the baseMaterial annotation only when they don't enable it, giving a material type and
 * a packed parameter. For macros, the request's list comes first, then each stage's define texts
 * are parsed into a list of their own and merged in, so the earliest definition of a name wins.
 * The merged list can finally be viewed as a pointer table, which is valid only while that list
 * stays alive and unchanged.
 */
#include "effects/KeFxMacros.h"

#include "core/KeLog.h"

#include <utility>

namespace
{

// A name's position is its factor code, so the order must not change: ZERO is 0, ONE is 1,
// SRC_ALPHA is 6.
constexpr const char* kBlendFactors[] = {"ZERO",
                                         "ONE",
                                         "DEST_COLOR",
                                         "ONE_MINUS_DEST_COLOR",
                                         "SRC_COLOR",
                                         "ONE_MINUS_SRC_COLOR",
                                         "SRC_ALPHA",
                                         "ONE_MINUS_SRC_ALPHA",
                                         "DEST_ALPHA",
                                         "ONE_MINUS_DEST_ALPHA",
                                         "SRC_ALPHA_SATURATE"};

struct SKeBaseMaterial
{
    const char* name;
    int materialType;
    // Stays 0 for the types that take no packed factors. 0x105 reads as source 0 (ZERO) and
    // destination 5 (ONE_MINUS_SRC_COLOR).
    int blendParameter;
};

// Irrlicht's material types; the two blended ones pack their factors as
// Irrlicht's pack_textureBlendFunc does (source << 4 | destination, modulate
// 1x in bits 8 to 11).
constexpr SKeBaseMaterial kBaseMaterials[] = {
    {"solid", 0, 0},
    {"transparent_add_color", 12, 0},
    {"transparent_vertex_alpha", 15, 0},
    {"transparent", 13, 0},
    {"transparent_alpha_channel", 13, 0},
    {"transparent_alpha_channel_ref", 14, 0},
    {"transparent_one_one", 23, 0x111},
    {"transparent_sub_color", 23, 0x105},
};

constexpr int kOneTextureBlend = 23;
// Modulate 1x and the texture as alpha source.
constexpr int kBlendStateBase = 0x2100;

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

// The search ignores case. An unknown name gives the same 1 as "ONE", so a caller cannot tell the
// two apart.
int keFxBlendFactor(std::string_view name)
{
    int code = 0;
    for (const char* factor : kBlendFactors)
    {
        if (keFxEqualsNoCase(name, factor))
            return code;
        ++code;
    }
    return 1;
}

bool keGetPassBaseMaterial(const CKeEffectDef::SPass& pass, int& outBaseMaterial,
                           int& outBlendParameter, std::string& outError)
{
    const std::string* blendEnable = keFindFxState(pass.states, "blend_enable");
    // An enabled blend state decides alone: the annotation is not read on this path, so a bad one
    // goes unreported.
    if (blendEnable && keFxEqualsNoCase(*blendEnable, "true"))
    {
        const std::string* source = keFindFxState(pass.states, "blend_func src");
        const std::string* destination = keFindFxState(pass.states, "blend_func dest");
        // A missing source counts as ONE and a missing destination as ZERO, which together simply
        // overwrite the target.
        const int sourceFactor = source ? keFxBlendFactor(*source) : 1;
        const int destinationFactor = destination ? keFxBlendFactor(*destination) : 0;
        outBaseMaterial = kOneTextureBlend;
        // Codes run from 0 to 10, so each fits its four bits. SRC_ALPHA (6) with
        // ONE_MINUS_SRC_ALPHA (7) gives 0x2100 + 0x60 + 7 = 0x2167.
        outBlendParameter = kBlendStateBase + sourceFactor * 16 + destinationFactor;
        return true;
    }
    outBlendParameter = 0;
    const std::string* annotation = keFindFxAnnotation(pass.annotations, "baseMaterial");
    if (!annotation)
    {
        // Naming no material is a success, unlike naming an unknown one, which fails below and
        // leaves outBaseMaterial untouched.
        outBaseMaterial = -1;
        return true;
    }
    for (const SKeBaseMaterial& entry : kBaseMaterials)
        if (keFxEqualsNoCase(*annotation, entry.name))
        {
            outBaseMaterial = entry.materialType;
            outBlendParameter = entry.blendParameter;
            return true;
        }
    outError = "Invalid base material annotation " + *annotation;
    return false;
}

// Each text yields one macro: "#define FOO  1 2" becomes FOO with the definition "1 2". Blanks
// after the value are kept. On failure the macros of earlier texts stay in outMacros, so the
// caller has to discard the list.
bool keGetStageMacros(const CKeEffectDef::SShader& shader, SShaderMacroList& outMacros,
                      std::string& outError)
{
    constexpr std::string_view kDefine = "#define";
    for (const std::string& text : shader.defines)
    {
        // Whatever stands before the first #define in the text is ignored.
        const size_t at = text.find(kDefine);
        if (at == std::string::npos)
        {
            outError = "Invalid source inline : no #define";
            return false;
        }
        std::string_view rest = std::string_view(text).substr(at + kDefine.size());
        while (!rest.empty() && isSpaceOrTab(rest.front()))
            rest.remove_prefix(1);
        if (rest.empty())
        {
            outError = "Invalid source inline : malformed after #define";
            return false;
        }
        const size_t nameEnd = rest.find_first_of(" \t");
        if (nameEnd == std::string_view::npos)
        {
            // A bare name gets an empty definition, which keMacroTable later passes on as null.
            outMacros.push_back({std::string(rest), {}});
            continue;
        }
        std::string_view definition = rest.substr(nameEnd);
        while (!definition.empty() && isSpaceOrTab(definition.front()))
            definition.remove_prefix(1);
        outMacros.push_back({std::string(rest.substr(0, nameEnd)), std::string(definition)});
    }
    return true;
}

// Names compare case-sensitively. Since target grows during the loop, a name repeated within `add`
// is also checked against its own first occurrence.
bool keMergeMacros(SShaderMacroList& target, const SShaderMacroList& add)
{
    for (const SShaderMacro& macro : add)
    {
        // Points into target, whose storage may move on push_back. That is harmless here because
        // it only grows when nothing was found.
        const SShaderMacro* existing = nullptr;
        for (const SShaderMacro& kept : target)
            if (kept.name == macro.name)
            {
                existing = &kept;
                break;
            }
        if (!existing)
            target.push_back(macro);
        else if (existing->definition != macro.definition)
            keLog(KE_LOG_WARN,
                  "Warning: when merging macros, duplicate %s with different definitions '%s' and "
                  "'%s' ",
                  macro.name.c_str(), existing->definition.c_str(), macro.definition.c_str());
    }
    return true;
}

std::optional<SShaderMacroList> keGetPassMacros(const SKeShaderDefine* request,
                                                const CKeEffectDef::SPass& pass,
                                                std::string& outError)
{
    SShaderMacroList macros;
    // These entries bypass the merge, so a name the request lists twice stays twice. A null
    // definition is stored as an empty string.
    for (const SKeShaderDefine* macro = request; macro && macro->name && *macro->name; ++macro)
        macros.push_back({macro->name, macro->definition ? macro->definition : ""});
    for (const CKeEffectDef::SShader& shader : pass.shaders)
    {
        // A fresh list per stage keeps the parser's plain appending away from the merged result,
        // where duplicates have to be filtered. One bad define fails the whole pass.
        SShaderMacroList stage;
        if (!keGetStageMacros(shader, stage, outError))
            return std::nullopt;
        keMergeMacros(macros, stage);
    }
    return macros;
}

std::vector<SKeShaderDefine> keMacroTable(const SShaderMacroList& macros)
{
    std::vector<SKeShaderDefine> table;
    // The extra entry is for the null pair that ends the table.
    table.reserve(macros.size() + 1);
    for (const SShaderMacro& macro : macros)
        table.push_back(
            {macro.name.c_str(), macro.definition.empty() ? nullptr : macro.definition.c_str()});
    table.push_back({nullptr, nullptr});
    return table;
}
