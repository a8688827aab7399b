/*
 * Turns a parameter's default text into its fixed slot. The text is split at blanks by a cursor
 * that moves forward word by word, and the parameter's type decides how many words are read and
 * how each is stored. Floats share the integer words by bit pattern, so a slot must be read as the
 * kind it was written as.
 */
#include "effects/KeFxValueSlot.h"

#include "core/KeParse.h"

#include <bit>
#include <charconv>
#include <string_view>

namespace
{

constexpr std::string_view kBlanks = " \t\r\n";

// The next number of `text` from `at`, empty at the end.
std::string_view nextWord(std::string_view text, size_t& at)
{
    const size_t start = text.find_first_not_of(kBlanks, at);
    if (start == std::string_view::npos)
    {
        at = text.size();
        return {};
    }
    // At the last word the search returns npos, which the minimum turns into the text's length.
    const size_t end = std::min(text.find_first_of(kBlanks, start), text.size());
    at = end;
    return text.substr(start, end - start);
}

float parseFloat(std::string_view word)
{
    float value = 0.0f;
    // std::from_chars does not accept a leading plus, so it is removed first.
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
    // Only the leading number counts: "1.5f" gives 1.5, while a word without one gives 0.
    return result.ec == std::errc() ? value : 0.0f;
}

} // namespace

float SKeFxValueSlot::floatAt(size_t index) const
{
    // An index of 16 or more throws std::out_of_range.
    return std::bit_cast<float>(words.at(index));
}

void SKeFxValueSlot::setFloat(size_t index, float value)
{
    words.at(index) = std::bit_cast<uint32_t>(value);
}

SKeFxValueSlot keFxDefaultSlot(const CKeEffectDef::SParameter& parameter)
{
    SKeFxValueSlot slot;
    const std::string_view text = parameter.defaultValue;
    size_t at = 0;
    switch (parameter.type)
    {
    case EKeFxType::Bool:
    case EKeFxType::Int:
    {
        const std::string_view word = nextWord(text, at);
        int value = 0;
        if (parameter.type == EKeFxType::Bool && keFxEqualsNoCase(word, "true"))
            value = 1;
        else
            keParseInt(word, value);
        // Bools are reduced to 0 or 1 because boolValue looks at the low byte only, where 256
        // would read as false. A negative int keeps its bits, and intValue casts them back.
        slot.words[0] = parameter.type == EKeFxType::Bool ? (value != 0 ? 1u : 0u)
                                                          : static_cast<uint32_t>(value);
        break;
    }
    case EKeFxType::Float:
    case EKeFxType::Float2:
    case EKeFxType::Float3:
    case EKeFxType::Float4:
    case EKeFxType::Float4x4:
        for (size_t index = 0; index < slot.words.size(); ++index)
        {
            const std::string_view word = nextWord(text, at);
            if (word.empty())
                break;
            slot.setFloat(index, parseFloat(word));
        }
        break;
    default:
        break;
    }
    return slot;
}
