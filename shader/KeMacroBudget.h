// An upper bound on how many tokens a shader's macros can expand into,
// worked out from the #define lines before the compiler sees the text.
//
// The compiler expands macros without any limit: forty object-like macros
// that each use the previous one twice make 2^40 tokens and fill the memory
// of the machine. Expansion is a tree, so its size follows from the macro
// graph alone: an object-like macro is as large as its body with every macro
// in it expanded; a function-like one is c + k * (size of its arguments),
// k being the number of parameter uses in its body. Each text's use sites are
// then priced with those figures, nested calls in arguments included, and a
// compile whose texts could expand past the budget is refused.
//
// The bound errs upwards only: every definition of a name counts (an #undef
// or a dead #if branch does not lower it), and a call whose macro is known
// only at expansion time (a parameter or a pasted name followed by '(', a
// function-like name left without arguments in a body) is priced as the
// costliest function-like macro there is, refined round by round because
// such chains cannot be longer than the number of macros that make them.
// Not covered: a '(' that a macro body produces without its ')'.
#pragma once

#include <memory>
#include <string>
#include <string_view>

// Most tokens a compile's macros may expand its texts into. Real shaders stay
// near ten thousand; glslang takes about 2 s and 400 MB for a million, so
// this refuses only runaway expansion and keeps the worst accepted compile
// affordable.
constexpr double KE_MAX_SHADER_EXPANDED_TOKENS = 1'000'000;

class KeMacroBudget
{
public:
    explicit KeMacroBudget(double maxTokens = KE_MAX_SHADER_EXPANDED_TOKENS);
    ~KeMacroBudget();
    KeMacroBudget(const KeMacroBudget&) = delete;
    KeMacroBudget& operator=(const KeMacroBudget&) = delete;

    // Adds a text's definitions and use sites; a text already added (the same
    // name and bytes) counts once. fileName names it in the error text.
    void addText(std::string_view text, const std::string& fileName);

    // False, with "file:line: 'NAME' : ..." in outError, when the texts added
    // so far could expand past the budget.
    bool check(std::string& outError) const;

    // The bound for every text added so far, for tests.
    double expandedTokens() const;

private:
    struct Model;
    std::unique_ptr<Model> model_;
};
