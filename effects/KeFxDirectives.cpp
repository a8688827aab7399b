/*
 * Reads header lines one at a time and decides which of them apply. apply cuts a line into
 * keyword, argument and remainder, and applyKeyword acts on them, using a stack of block states
 * and the shared set of names. Conditions go through a recursive evaluator that splits on "|",
 * then "&", then strips "!" or parentheses until a constant or a name is left. Lines must arrive
 * in order, since each result depends on the blocks and names left by earlier ones. Result text is
 * a view into the caller's line, which must outlive it.
 */
#include "effects/KeFxDirectives.h"

#include <algorithm>

namespace
{

constexpr size_t kMaxKeyword = 9;
constexpr size_t kMaxArgument = 255;

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view skipSpaces(std::string_view text)
{
    while (!text.empty() && isSpaceOrTab(text.front()))
        text.remove_prefix(1);
    return text;
}

std::string_view trimTrailingSpaces(std::string_view text)
{
    while (!text.empty() && isSpaceOrTab(text.back()))
        text.remove_suffix(1);
    return text;
}

// These characters end a directive's argument, so they can't be part of an expression or a name.
bool isArgumentEnd(char c)
{
    return c == '#' || c == '/' || c == ':' || c == ';';
}

// Splits at `separator` outside parentheses; empty pieces are dropped, as
// "a||b" reads as "a|b".
std::vector<std::string_view> splitTopLevel(std::string_view expression, char separator)
{
    std::vector<std::string_view> parts;
    int depth = 0;
    size_t start = 0;
    // Runs one step past the last character so that the final piece is stored by the same code as
    // the others.
    for (size_t i = 0; i <= expression.size(); ++i)
    {
        const bool atEnd = i == expression.size();
        if (!atEnd && expression[i] == '(')
            ++depth;
        else if (!atEnd && expression[i] == ')')
            --depth;
        if (atEnd || (depth == 0 && expression[i] == separator))
        {
            if (i > start)
                parts.push_back(expression.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Checks only characters outside parentheses; what is inside gets its turn when evaluatePart
// strips the pair and evaluates the inner text.
bool checkTopLevel(std::string_view expression, std::string& outError)
{
    int depth = 0;
    for (const char c : expression)
    {
        if (c == '(')
            ++depth;
        else if (c == ')')
        {
            // Stopping at -1 leaves depth nonzero, so a ")" that comes too early, as in "a)(b", is
            // reported below even though the counts match.
            if (--depth < 0)
                break;
        }
        else if (depth == 0 && !isLetter(c) && !isDigit(c) && c != '_' && c != '-' && c != '!' &&
                 c != '|' && c != '&')
        {
            outError = "Unknown operator '" + std::string(1, c) + "' in the (sub)expression '" +
                       std::string(expression) + "'.";
            return false;
        }
    }
    if (depth != 0)
    {
        outError =
            "Wrong parenthesis parity in the (sub)expression '" + std::string(expression) + "'.";
        return false;
    }
    return true;
}

// The ")" that closes the "(" at the front, or npos.
size_t closingParenthesis(std::string_view expression)
{
    int depth = 0;
    for (size_t i = 0; i < expression.size(); ++i)
    {
        if (expression[i] == '(')
            ++depth;
        else if (expression[i] == ')' && --depth == 0)
            return i;
    }
    return std::string_view::npos;
}

bool evaluateCompact(std::string_view expression, const KeFxDefinedNames& names, bool& outValue,
                     std::string& outError);

// Needs a part that is not empty, because it reads front() at once; splitTopLevel drops empty
// pieces, which ensures that.
bool evaluatePart(std::string_view part, const KeFxDefinedNames& names, bool& outValue,
                  std::string& outError)
{
    // By now "|" and "&" outside parentheses have been split off, so in "!a&b" the "!" covers only
    // a. The recursion also handles "!!a".
    if (part.front() == '!')
    {
        bool inner = false;
        if (!evaluateCompact(part.substr(1), names, inner, outError))
            return false;
        outValue = !inner;
        return true;
    }
    // The ends are stripped only if they belong together. In "(a)(b)" the first "(" closes at
    // index 2, not 5, and stripping would leave "a)(b".
    if (part.front() == '(' && closingParenthesis(part) == part.size() - 1)
        return evaluateCompact(part.substr(1, part.size() - 2), names, outValue, outError);
    if (part == "1")
        outValue = true;
    else if (part == "0")
        outValue = false;
    else
        outValue = names.find(part) != names.end();
    return true;
}

// Recursion ends because each nested call gets a shorter text: a piece of a split, or a part
// without its "!" or parentheses.
bool evaluateCompact(std::string_view expression, const KeFxDefinedNames& names, bool& outValue,
                     std::string& outError)
{
    if (expression.empty())
    {
        outError = "An empty subexpression was encountered";
        return false;
    }
    if (!checkTopLevel(expression, outError))
        return false;
    // "|" is tried first because it binds looser: "a|b&c" becomes "a" and "b&c", and only the
    // second is split again at "&".
    bool isOr = true;
    std::vector<std::string_view> parts = splitTopLevel(expression, '|');
    if (parts.size() == 1)
    {
        isOr = false;
        parts = splitTopLevel(expression, '&');
    }
    // Reached when the text holds nothing but separators, such as "|" or "&&".
    if (parts.empty())
    {
        outError = "The subexpression " + std::string(expression) + " is not a valid formula.";
        return false;
    }
    if (parts.size() == 1)
        return evaluatePart(parts.front(), names, outValue, outError);
    // Every part is evaluated, so a malformed one is reported whatever the
    // others give.
    bool result = !isOr;
    for (const std::string_view part : parts)
    {
        bool value = false;
        if (!evaluateCompact(part, names, value, outError))
            return false;
        result = isOr ? (result || value) : (result && value);
    }
    outValue = result;
    return true;
}

} // namespace

// Whitespace goes first because checkTopLevel would reject a space as an unknown operator. The
// evaluator's views point into the local copy, which lives until the call returns.
bool keFxEvaluateExpression(std::string_view expression, const KeFxDefinedNames& names,
                            bool& outValue, std::string& outError)
{
    std::string compact;
    compact.reserve(expression.size());
    for (const char c : expression)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f')
            compact.push_back(c);
    return evaluateCompact(compact, names, outValue, outError);
}

// With no open block this is true, so lines outside conditionals apply. Inside nested blocks one
// inactive level is enough to skip a line.
bool KeFxDirectives::isActive() const
{
    return std::all_of(blocks_.begin(), blocks_.end(),
                       [](EBlock block) { return block == EBlock::Active; });
}

SKeFxDirectiveResult KeFxDirectives::apply(std::string_view line)
{
    line = skipSpaces(line);
    if (line.empty() || line.front() != '#')
    {
        if (!isActive())
            return {};
        return {EKeFxDirective::Text, line, {}, {}};
    }
    size_t keywordEnd = 1;
    while (keywordEnd < line.size() && line[keywordEnd] >= 'a' && line[keywordEnd] <= 'z')
        ++keywordEnd;
    const std::string_view keyword = line.substr(1, keywordEnd - 1);
    if (keyword.size() > kMaxKeyword)
        return {};
    // For "#cond FOG: float4 c;" the argument is "FOG" and, once the colon and space are dropped,
    // the remainder is "float4 c;".
    std::string_view rest = skipSpaces(line.substr(keywordEnd));
    size_t argumentEnd = 0;
    while (argumentEnd < rest.size() && argumentEnd < kMaxArgument &&
           !isArgumentEnd(rest[argumentEnd]))
        ++argumentEnd;
    const std::string_view argument = trimTrailingSpaces(rest.substr(0, argumentEnd));
    rest.remove_prefix(argumentEnd);
    while (!rest.empty() && (rest.front() == ' ' || isArgumentEnd(rest.front())))
        rest.remove_prefix(1);
    return applyKeyword(keyword, argument, rest);
}

SKeFxDirectiveResult KeFxDirectives::applyKeyword(std::string_view keyword,
                                                  std::string_view argument,
                                                  std::string_view remainder)
{
    SKeFxDirectiveResult result;
    auto fail = [&result](std::string error)
    {
        result.kind = EKeFxDirective::Error;
        result.error = std::move(error);
        return result;
    };
    // A failed evaluation writes its message into result.error but leaves the kind alone, so
    // callers must still go through fail to report it.
    auto evaluate = [&](bool& value)
    { return keFxEvaluateExpression(argument, names_, value, result.error); };

    // The block keywords come before the isActive test below, since nesting must be tracked in
    // skipped text too.
    if (keyword == "if")
    {
        if (!isActive())
        {
            // The condition is not evaluated here, so a malformed one in skipped text raises no
            // error. The block is still pushed so that its #endif has something to pop.
            blocks_.push_back(EBlock::Skipped);
            return result;
        }
        bool value = false;
        if (!evaluate(value))
            return fail(result.error);
        blocks_.push_back(value ? EBlock::Active : EBlock::Waiting);
        return result;
    }
    if (keyword == "elif" || keyword == "else")
    {
        if (blocks_.empty())
            return fail(keyword == "elif" ? "invalid #elif without #if"
                                          : "invalid #else without #if");
        // Only the innermost block changes. For "#if 0", "#elif 1", "#else" it goes Waiting,
        // Active, Done; Done and Skipped stay as they are, and their #elif conditions are not
        // evaluated.
        EBlock& block = blocks_.back();
        if (block == EBlock::Active)
            block = EBlock::Done;
        else if (block == EBlock::Waiting)
        {
            bool value = true;
            if (keyword == "elif" && !evaluate(value))
                return fail(result.error);
            block = value ? EBlock::Active : EBlock::Waiting;
        }
        return result;
    }
    if (keyword == "endif")
    {
        if (blocks_.empty())
            return fail("invalid #endif without #if");
        blocks_.pop_back();
        return result;
    }
    if (!isActive())
        return result;
    if (keyword == "define")
    {
        // Only the name is kept, so "#define FOG 0" still makes FOG true in expressions. Defining
        // a name twice changes nothing.
        const size_t nameEnd = argument.find_first_of(" \t");
        names_.emplace(argument.substr(0, nameEnd));
        return result;
    }
    // A condition for a single line: it pushes no block and needs no #endif.
    if (keyword == "cond")
    {
        bool value = false;
        if (!evaluate(value))
            return fail(result.error);
        if (value)
        {
            result.kind = EKeFxDirective::Text;
            result.text = remainder;
        }
        return result;
    }
    if (keyword == "include")
    {
        const std::string quoted(argument);
        if (argument.empty() || argument.front() != '"')
            return fail("include '" + quoted + "' miss begin double quote");
        const size_t close = argument.find('"', 1);
        if (close == std::string_view::npos)
            return fail("include '" + quoted + "' miss ending double quote");
        result.kind = EKeFxDirective::Include;
        // The name lies between the quotes: for "fog.fxh" in quotes, close is 8 and 7 characters
        // are taken from index 1.
        result.include = std::string(argument.substr(1, close - 1));
        return result;
    }
    // Other keywords are ignored without an error, and the result keeps its default kind, None.
    return result;
}
