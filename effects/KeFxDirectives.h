// The directive layer of effect headers: conditional blocks (#if, #elif,
// #else, #endif), #define, #cond and #include over a set of defined names,
// with a small boolean expression language. One object per header parse;
// included headers share it, so their blocks and names are the same ones.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

using KeFxDefinedNames = std::set<std::string, std::less<>>;

// Evaluates an expression over `names`: "|" and "&" (or binds looser than
// and), "!", parentheses, "1", "0" and names. False with outError set when
// the expression is malformed.
bool keFxEvaluateExpression(std::string_view expression, const KeFxDefinedNames& names,
                            bool& outValue, std::string& outError);

enum class EKeFxDirective
{
    Text,    // the line applies: `text` is what remains of it
    None,    // nothing further to do with the line
    Include, // `include` names a file whose header is parsed here
    Error,   // `error` says why the parse fails
};

struct SKeFxDirectiveResult
{
    EKeFxDirective kind = EKeFxDirective::None;
    std::string_view text;
    std::string include;
    std::string error;
};

class KeFxDirectives
{
public:
    explicit KeFxDirectives(KeFxDefinedNames& names) : names_(names) {}

    // `line` is the header text after its "//".
    SKeFxDirectiveResult apply(std::string_view line);
    bool hasOpenBlock() const { return !blocks_.empty(); }

private:
    enum class EBlock
    {
        Active,  // the branch being read applies
        Waiting, // no branch has applied yet
        Done,    // a branch has applied; the rest are skipped
        Skipped, // the enclosing block is inactive
    };

    bool isActive() const;
    SKeFxDirectiveResult applyKeyword(std::string_view keyword, std::string_view argument,
                                      std::string_view remainder);

    KeFxDefinedNames& names_;
    std::vector<EBlock> blocks_;
};
