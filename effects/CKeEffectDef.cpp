/*
 * Looks up and stores entries of an effect definition by exact name, and converts target names.
 * The lists are plain vectors searched front to back, so a lookup returns the first entry of a
 * name, while the set functions overwrite an entry or append one. Returned pointers lead into
 * those vectors and hold only until the vector changes.
 */
#include "effects/CKeEffectDef.h"

#include <algorithm>
#include <array>

namespace
{

// Indexed by the numeric value of EKeFxTarget, so the order must follow that enum: "ps_2_0" sits
// at 5, which is Ps20.
constexpr std::array<const char*, 7> kTargetNames = {"",       "vs_1_1", "vs_2_0", "vs_3_0",
                                                     "ps_1_1", "ps_2_0", "ps_3_0"};

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool keIsFxTextureType(EKeFxType type)
{
    return type == EKeFxType::Texture1D || type == EKeFxType::Texture2D ||
           type == EKeFxType::Texture3D || type == EKeFxType::TextureCube;
}

EKeFxTarget keFxTargetFromName(std::string_view name)
{
    for (size_t code = 1; code < kTargetNames.size(); ++code)
        if (name == kTargetNames[code])
            return static_cast<EKeFxTarget>(code);
    return EKeFxTarget::Unknown;
}

const char* keFxTargetName(EKeFxTarget target)
{
    // A negative code becomes a huge size_t here, so the one bound check covers both ends.
    const auto code = static_cast<size_t>(target);
    return code < kTargetNames.size() ? kTargetNames[code] : "";
}

const CKeEffectDef::SParameter* CKeEffectDef::findParameter(std::string_view parameterName) const
{
    for (const SParameter& parameter : parameters)
        if (parameter.name == parameterName)
            return &parameter;
    return nullptr;
}

bool CKeEffectDef::addParameter(SParameter parameter)
{
    // The first parameter of a name stays untouched; a later one is dropped.
    if (findParameter(parameter.name))
        return false;
    parameters.push_back(std::move(parameter));
    return true;
}

void keSetFxAnnotation(std::vector<CKeEffectDef::SAnnotation>& annotations, std::string_view name,
                       std::string_view value)
{
    for (CKeEffectDef::SAnnotation& annotation : annotations)
        if (annotation.name == name)
        {
            annotation.value = value;
            return;
        }
    annotations.push_back({std::string(name), std::string(value)});
}

const std::string* keFindFxAnnotation(const std::vector<CKeEffectDef::SAnnotation>& annotations,
                                      std::string_view name)
{
    for (const CKeEffectDef::SAnnotation& annotation : annotations)
        if (annotation.name == name)
            return &annotation.value;
    return nullptr;
}

void keSetFxState(std::vector<CKeEffectDef::SState>& states, std::string_view name,
                  std::string_view value)
{
    // A state with a paramRef is a sampler binding and is never overwritten, even under the same
    // name.
    for (CKeEffectDef::SState& state : states)
        if (state.name == name && state.paramRef.empty())
        {
            state.value = value;
            return;
        }
    states.push_back({std::string(name), std::string(value), {}, -1});
}

const std::string* keFindFxState(const std::vector<CKeEffectDef::SState>& states,
                                 std::string_view name)
{
    for (const CKeEffectDef::SState& state : states)
        if (state.name == name)
            return &state.value;
    return nullptr;
}

bool keFxEqualsNoCase(std::string_view a, std::string_view b)
{
    // Sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}
