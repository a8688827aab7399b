// The small expression language of render command conditions
// ("Glow #if !baking"): numbers, "baking", "pi", "e", the maths functions,
// "," "|" "&" "+" "-" "*" "/" "%" "^" and prefix "+" "-" "!". Compiled once,
// evaluated before each run of the command.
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
