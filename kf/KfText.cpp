/*
 * Turns KF text into calls on a KfDocumentBuilder, one line at a time, and stops at the first line
 * it cannot take. TextParser sorts each line by its first character and by whether the builder has
 * an array open; the nesting state lives in the builder, while the parser tracks only its line
 * number. Value text goes through kfConvertValue, which fills a block with a string or 32-bit
 * words and, for FP_C, appends the group index to the builder's shared vector. A block reaches the
 * builder only after its conversion has succeeded.
 */
#include "kf/KfText.h"

#include "core/KeLog.h"
#include "kf/KfTrack.h"

#include <bit>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// CR and LF do not count as blanks: lineEnd has already cut them off parsed lines, and
// convertString tests for them itself.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view skipBlanks(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    return text.substr(i);
}

// Splits off the token at the front of text (which starts non-blank) and
// returns it; text keeps the rest from its first non-blank character.
std::string_view takeToken(std::string_view& text)
{
    size_t end = 0;
    while (end < text.size() && !isBlank(text[end]))
        ++end;
    // With "a I4 5" this yields "a" and leaves "I4 5"; on empty text it yields an empty token,
    // which is how entryLine notices a missing one.
    std::string_view token = text.substr(0, end);
    text = skipBlanks(text.substr(end));
    return token;
}

// Decimal digits after an optional sign, up to the first non-digit, wrapped
// to 32 bits; no digits give 0.
uint32_t convertInteger(std::string_view token)
{
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        negative = token[i++] == '-';
    // Unsigned arithmetic keeps the wrap well defined: "4294967297" gives 1, and "-1" gives 0 - 1,
    // the word 0xFFFFFFFF that an I4 shows as -1.
    uint32_t value = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
        value = value * 10u + static_cast<uint32_t>(token[i] - '0');
    return negative ? 0u - value : value;
}

float convertFloat(std::string_view token)
{
    std::string_view digits = token;
    // from_chars does not accept a leading '+', so it has to go first.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    float value = 0.0f;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars leaves value unchanged here, whereas strtof gives infinity for "1e50" and zero or
    // a tiny number on underflow. It needs the copy because a string_view has no terminating NUL.
    if (result.ec == std::errc::result_out_of_range)
        return std::strtof(std::string(token).c_str(), nullptr);
    if (result.ec != std::errc())
        return 0.0f;
    return value;
}

const char* skipBlanks(const char* at, const char* end)
{
    while (at < end && isBlank(*at))
        ++at;
    return at;
}

const char* tokenEnd(const char* at, const char* end)
{
    while (at < end && !isBlank(*at))
        ++at;
    return at;
}

// The float token at the front of [at, end) and the character after it.
// Most tokens are plain numbers that from_chars reads whole; anything else
// (a leading '+', trailing characters, out of range) takes the full rule.
const char* takeFloat(const char* at, const char* end, uint32_t& word)
{
    const char* const last = tokenEnd(at, end);
    float value = 0.0f;
    const auto result = std::from_chars(at, last, value);
    // The word holds the float's bit pattern, not a rounded integer: "1" becomes 0x3F800000.
    if (result.ec == std::errc() && result.ptr == last)
        word = std::bit_cast<uint32_t>(value);
    else
        word = std::bit_cast<uint32_t>(convertFloat(std::string_view(at, last - at)));
    // The whole token is consumed even when it holds no number, so the loop in convertNumbers
    // moves on with every pass.
    return last;
}

// Whether the token at the front of [at, end) is exactly the three letters.
bool isKeyword(const char* at, const char* end, const char (&keyword)[4])
{
    // The length tests come first so that no character at or past end is read. "RUNS" is refused
    // because a blank or the end must follow the third letter.
    return end - at >= 3 && at[0] == keyword[0] && at[1] == keyword[1] && at[2] == keyword[2] &&
           (end - at == 3 || isBlank(at[3]));
}

// Appends the words of text's blank-separated tokens.
void convertNumbers(KfValueType type, std::string_view text, std::vector<uint32_t>& words)
{
    const char* at = text.data();
    const char* const end = at + text.size();
    // Marks that the next token is a group's count and must be read as an integer. "RUN 10 1.5"
    // gives the words 0, 10 and the bits of 1.5; without the flag, 10 would be stored as float
    // bits.
    bool afterKeyword = false;
    for (at = skipBlanks(at, end); at < end; at = skipBlanks(at, end))
    {
        uint32_t word = 0;
        if (type == KF_FP)
        {
            at = takeFloat(at, end, word);
        }
        else if (type != KF_FP_C)
        {
            const char* last = tokenEnd(at, end);
            word = convertInteger(std::string_view(at, last - at));
            at = last;
        }
        else if (isKeyword(at, end, "RUN") || isKeyword(at, end, "DAT"))
        {
            // A keyword is a tag wherever it stands, even where a count was due.
            word = at[0] == 'R' ? KF_TRACK_RUN : KF_TRACK_DAT;
            at += 3;
            afterKeyword = true;
        }
        else if (afterKeyword)
        {
            const char* last = tokenEnd(at, end);
            word = convertInteger(std::string_view(at, last - at));
            at = last;
            afterKeyword = false;
        }
        else
        {
            at = takeFloat(at, end, word);
        }
        words.push_back(word);
    }
}

// A leading quote starts the string; the last character that is not a
// blank, CR or LF ends it when it is a quote too.
std::string convertString(std::string_view text)
{
    text = skipBlanks(text);
    if (text.empty() || text.front() != '"')
        return std::string(text);
    // The trimmed length only serves to find a closing quote. A string without one keeps its
    // trailing blanks.
    size_t last = text.size();
    while (last > 0 &&
           (isBlank(text[last - 1]) || text[last - 1] == '\r' || text[last - 1] == '\n'))
        --last;
    // Requiring two characters stops a lone quote from counting as both the opening and the
    // closing one. Only the outer pair goes, so "a"b" gives a"b.
    if (last >= 2 && text[last - 1] == '"')
        return std::string(text.substr(1, last - 2));
    return std::string(text.substr(1));
}

// Walks one text once. It keeps a view and a reference, so the text and the builder must outlive
// it.
class TextParser
{
public:
    TextParser(std::string_view text, KfDocumentBuilder& builder) : text_(text), builder_(builder)
    {
    }

    bool run()
    {
        size_t pos = 0;
        while (pos < text_.size())
        {
            const size_t end = lineEnd(pos);
            if (!parseLine(text_.substr(pos, end - pos)))
                return false;
            // For a last line without a break, end is the text size and pos becomes one more,
            // which still ends the loop.
            pos = skipLineBreak(end);
            ++line_;
        }
        return true;
    }

private:
    // The first CR or LF from pos on, or the end of the text: two library
    // scans beat a loop that tests every character for both.
    size_t lineEnd(size_t pos) const
    {
        const char* const begin = text_.data() + pos;
        size_t length = text_.size() - pos;
        if (const void* lf = std::memchr(begin, '\n', length))
            length = static_cast<size_t>(static_cast<const char*>(lf) - begin);
        // This scan covers only what precedes the LF. In "ab\r\ncd" the LF is found at 3, then the
        // CR at 2, so the line ends at 2.
        if (const void* cr = std::memchr(begin, '\r', length))
            length = static_cast<size_t>(static_cast<const char*>(cr) - begin);
        return pos + length;
    }

    // CR LF counts as one break; taken as two, it would add an empty line and put the logged line
    // numbers off.
    size_t skipLineBreak(size_t at) const
    {
        if (at < text_.size() && text_[at] == '\r' && at + 1 < text_.size() &&
            text_[at + 1] == '\n')
            return at + 2;
        return at + 1;
    }

    bool parseLine(std::string_view raw)
    {
        const std::string_view line = skipBlanks(raw);
        // Tested before the array state, so blank lines and comments may stand between elements,
        // and an element cannot begin with '#' or '/'.
        if (line.empty() || line.front() == '#' || line.front() == '/')
            return true;
        // Must come before the brace test: while an array is open, a line starting with '}' is an
        // element, and only ']' ends the array.
        if (builder_.arrayOpen())
            return arrayLine(line);
        if (line.front() == '}')
            return closeNode();
        return entryLine(line);
    }

    bool arrayLine(std::string_view line)
    {
        if (line.front() == ']')
        {
            builder_.closeArray();
            return true;
        }
        KfBlock element;
        if (!convert(builder_.arrayType(), line, element))
            return false;
        builder_.addElement(std::move(element));
        return true;
    }

    bool closeNode()
    {
        if (builder_.depth() == 0)
        {
            keLog(KE_LOG_ERROR, "line %d: too many }\n", line_);
            return false;
        }
        builder_.closeNode();
        return true;
    }

    bool entryLine(std::string_view line)
    {
        std::string_view rest = line;
        const std::string_view first = takeToken(rest);
        const std::string_view second = takeToken(rest);
        if (second.empty())
            return invalidLine("Line does not have enough token\n");
        // parseLine passes a non-empty line without leading blanks, so first has at least one
        // character. The brace needs a blank before the name: "{name" alone is a single token and
        // was refused above.
        if (first.front() == '{')
            return openNode(second);
        if (rest.empty())
            return invalidLine("Line value does not have enough token\n");
        KfValueType type;
        if (!kfValueTypeFromName(second, type))
        {
            keLog(KE_LOG_ERROR, "line %d: unknown value type %s\n", line_,
                  std::string(second).c_str());
            return false;
        }
        // rest is everything after the type, inner blanks included, so strings stay whole. A '['
        // opens an array whatever the type, so a string that starts with one needs its quotes.
        if (rest.front() == '[')
        {
            builder_.openArray(std::string(first), type);
            return true;
        }
        KfBlock value;
        if (!convert(type, rest, value))
            return false;
        builder_.addValue(std::string(first), type, std::move(value));
        return true;
    }

    bool openNode(std::string_view name)
    {
        // At depth 18 one more node may open; at depth 19 it is refused.
        if (builder_.depth() >= KF_MAX_NESTING)
        {
            keLog(KE_LOG_ERROR, "line %d: nodes nest deeper than %d levels\n", line_,
                  KF_MAX_NESTING);
            return false;
        }
        builder_.openNode(std::string(name));
        return true;
    }

    // Adds the line number, which kfConvertValue does not know, to its message.
    bool convert(KfValueType type, std::string_view text, KfBlock& block)
    {
        std::string error;
        if (kfConvertValue(type, text, block, builder_.trackIndex(), error))
            return true;
        keLog(KE_LOG_ERROR, "line %d: %s\n", line_, error.c_str());
        return false;
    }

    bool invalidLine(const char* reason)
    {
        keLog(KE_LOG_ERROR, "%s", reason);
        keLog(KE_LOG_ERROR, "line %d: Invalid line\n", line_);
        return false;
    }

    std::string_view text_;
    KfDocumentBuilder& builder_;
    // Counts blank and comment lines too, so it matches what an editor shows.
    int line_ = 1;
};

} // namespace

bool kfValueTypeFromName(std::string_view keyword, KfValueType& type)
{
    // Tries the codes in turn against kfValueTypeName, so the codes must stay contiguous from 0.
    // type is left untouched when nothing matches.
    for (uint32_t code = 0; code < KF_VALUE_TYPE_COUNT; ++code)
    {
        if (keyword == kfValueTypeName(static_cast<KfValueType>(code)))
        {
            type = static_cast<KfValueType>(code);
            return true;
        }
    }
    return false;
}

// Expects a fresh block, because numeric words are appended to ownedWords. After a failure out is
// partly filled and should be dropped.
bool kfConvertValue(KfValueType type, std::string_view text, KfBlock& out,
                    std::vector<uint32_t>& trackIndex, std::string& error)
{
    out.owned = true;
    if (type == KF_STR)
    {
        out.ownedText = convertString(text);
        out.count = static_cast<uint32_t>(out.ownedText.size());
        return true;
    }
    convertNumbers(type, text, out.ownedWords);
    out.words = static_cast<uint32_t>(out.ownedWords.size());
    if (type != KF_FP_C)
    {
        out.count = out.words;
        return true;
    }
    KfTrackShape shape;
    // indexAt is a position in trackIndex rather than a pointer, since the vector may move when
    // later tracks are added.
    if (!kfAddTrack(out.ownedWords, trackIndex, shape, out.indexAt, error))
        return false;
    // For a track, count means frames, not words: "RUN 10 1.5" has 3 words, a count of 10 and one
    // indexed group.
    out.count = shape.frames;
    out.indexedGroups = shape.coveringGroups;
    return true;
}

bool kfParseText(std::string_view text, KfDocumentBuilder& builder)
{
    if (const void* nul = std::memchr(text.data(), 0, text.size()))
        text = text.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - text.data()));
    return TextParser(text, builder).run();
}
