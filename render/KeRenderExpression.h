// The small expression language of render command conditions
// ("Glow #if !baking"): numbers, "baking", "pi", "e", the maths functions,
// "," "|" "&" "+" "-" "*" "/" "%" "^" and prefix "+" "-" "!". Compiled once,
// evaluated before each run of the command.
//
// For the command renderer:
// - compile() returns 0 or the 1-based position of the first character it
//   could not use (text length + 1 for an unexpected end); the expression
//   is then not compiled and evaluate() gives NaN.
// - A command runs when the value is non-zero, and NaN counts as non-zero:
//   only `value == 0.0` switches the command off.
// - "|", "&" and "!" truncate their operands to 64-bit integers; NaN
//   truncates to 0 and values beyond the range saturate (never undefined).
// - Functions take exactly their argument count ("pow(2,3)"; "sin(1,2)" is
//   an error); "," between arguments is the separator, elsewhere the
//   sequence operator ("1,2" is 2).
// - Parentheses and calls nest at most 64 deep; deeper is an error.
// - evaluate() runs a postfix program on a small stack of its own: it never
//   recurses, however long the operator chains of the text are.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class CKeRenderExpression
{
public:
    CKeRenderExpression();
    ~CKeRenderExpression();
    CKeRenderExpression(CKeRenderExpression&&) noexcept;
    CKeRenderExpression& operator=(CKeRenderExpression&&) noexcept;

    // 0 on success, else the 1-based position of the error in text.
    int compile(std::string_view text);
    bool compiled() const;
    // The value with the variable "baking" set; NaN when nothing is compiled.
    double evaluate(double baking) const;

private:
    struct SProgram;
    std::unique_ptr<SProgram> program_;
};

// The condition a command name carries after "#if " (or "#IF "): up to the
// next "#", else up to a trailing "(digits)", else to the end. False when
// the name has none.
bool keCommandCondition(std::string_view commandName, std::string& outExpression);
