/*
 * Turns a condition's text into a flat list of steps in postfix order, then runs that list on a
 * stack of doubles. The parser's methods go from the loosest operator, the comma, down to single
 * operands, and share one read position and one output list. A binary operator is emitted after
 * both its operands, so evaluation needs neither parentheses nor precedence. A failed parse leaves
 * nothing compiled, so compile must succeed before evaluate can give a value. A separate function
 * cuts the condition out of a command name.
 */
#include "render/KeRenderExpression.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Command names come from scene files: parentheses nested deeper than this
// are refused rather than recursed into.
constexpr int kMaxNesting = 64;

// Number and Baking push a value; Negate, Not and Call1 replace the top one; the rest take two
// values and leave one. A new kind needs its case in evaluate or binary, since evaluate treats
// unlisted kinds as taking two.
enum class EKeExprOp : uint8_t
{
    Number,
    Baking,
    Negate,
    Not,
    Comma,
    Or,
    And,
    Add,
    Subtract,
    Multiply,
    Divide,
    Remainder,
    Power,
    Call1,
    Call2,
};

using KeFunction1 = double (*)(double);
using KeFunction2 = double (*)(double, double);

// The op decides which other field counts: number for Number, call1 for Call1, call2 for Call2.
struct SKeExprStep
{
    EKeExprOp op = EKeExprOp::Number;
    double number = 0;
    KeFunction1 call1 = nullptr;
    KeFunction2 call2 = nullptr;
};

struct SKeNamedFunction1
{
    const char* name;
    KeFunction1 fn;
};

struct SKeNamedFunction2
{
    const char* name;
    KeFunction2 fn;
};

double naturalLog(double x)
{
    return std::log(x);
}

double log10Of(double x)
{
    return std::log10(x);
}

// Wrapped so that the overload set of <cmath> picks the double versions.
const std::array<SKeNamedFunction1, 16> kFunctions1 = {{
    {"acos", [](double x) { return std::acos(x); }},
    {"asin", [](double x) { return std::asin(x); }},
    {"atan", [](double x) { return std::atan(x); }},
    {"ceil", [](double x) { return std::ceil(x); }},
    {"cos", [](double x) { return std::cos(x); }},
    {"cosh", [](double x) { return std::cosh(x); }},
    {"exp", [](double x) { return std::exp(x); }},
    {"floor", [](double x) { return std::floor(x); }},
    {"ln", naturalLog},
    {"log", log10Of},
    {"log10", log10Of},
    {"sin", [](double x) { return std::sin(x); }},
    {"sinh", [](double x) { return std::sinh(x); }},
    {"sqrt", [](double x) { return std::sqrt(x); }},
    {"tan", [](double x) { return std::tan(x); }},
    {"tanh", [](double x) { return std::tanh(x); }},
}};

const std::array<SKeNamedFunction2, 2> kFunctions2 = {{
    {"atan2", [](double y, double x) { return std::atan2(y, x); }},
    {"pow", [](double x, double y) { return std::pow(x, y); }},
}};

// Truncation to an integer that stays defined for every double: NaN reads 0
// and values beyond the 64-bit range saturate.
int64_t truncated(double v)
{
    if (std::isnan(v))
        return 0;
    // The limit sits a little below 2^63 (about 9.223e18), so the cast at the end gets a value
    // that fits.
    if (v >= 9.2e18)
        return INT64_MAX;
    if (v <= -9.2e18)
        return INT64_MIN;
    return int64_t(v);
}

bool isNameStart(char c)
{
    // Lower case only, so "Sin(1)" is refused at position 1.
    return (c >= 'a' && c <= 'z') || c == '_';
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Recursive descent over the text, emitting the program in postfix order.
// Each level is a loop over its operators, so only parentheses and calls
// recurse (bounded by kMaxNesting).
class KeExprParser
{
public:
    KeExprParser(std::string_view text, std::vector<SKeExprStep>& out) : text_(text), out_(out) {}

    // 0 or the 1-based error position.
    int parse()
    {
        // The method that fails sets errorAt_, and its callers pass the false up without changing
        // it.
        if (!list(0))
            return errorAt_;
        skipBlanks();
        // Text left after a complete expression is an error: "1 2" gives position 3.
        if (at_ < text_.size())
            return int(at_) + 1;
        return 0;
    }

private:
    void skipBlanks()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\r' || text_[at_] == '\n'))
            ++at_;
    }

    // Looks at the next significant character without taking it.
    char peek()
    {
        // at_ moves past the blanks, so a caller can take the character with ++at_ or report an
        // error at it.
        skipBlanks();
        // The end reads as a zero character, which matches no operator, so the operator loops stop
        // there by themselves.
        return at_ < text_.size() ? text_[at_] : '\0';
    }

    bool fail(size_t position)
    {
        errorAt_ = int(position) + 1;
        return false;
    }

    void emit(EKeExprOp op)
    {
        SKeExprStep step;
        step.op = op;
        out_.push_back(step);
    }

    // Groups from the left, as do the levels below: "1,2,3" emits 1 2 Comma 3 Comma.
    bool list(int depth)
    {
        if (!bitOr(depth))
            return false;
        while (peek() == ',')
        {
            ++at_;
            if (!bitOr(depth))
                return false;
            emit(EKeExprOp::Comma);
        }
        return true;
    }

    // Looser than "&": "1|2&3" emits 1 2 3 And Or, which is 1|2, so 3.
    bool bitOr(int depth)
    {
        if (!bitAnd(depth))
            return false;
        while (peek() == '|')
        {
            ++at_;
            if (!bitAnd(depth))
                return false;
            emit(EKeExprOp::Or);
        }
        return true;
    }

    bool bitAnd(int depth)
    {
        if (!sum(depth))
            return false;
        while (peek() == '&')
        {
            ++at_;
            if (!sum(depth))
                return false;
            emit(EKeExprOp::And);
        }
        return true;
    }

    // Tighter than "&", so "6&1+2" is 6&3, which is 2.
    bool sum(int depth)
    {
        if (!product(depth))
            return false;
        for (char c = peek(); c == '+' || c == '-'; c = peek())
        {
            ++at_;
            if (!product(depth))
                return false;
            // c still holds the operator seen before the right operand was parsed; at_ has moved
            // on since.
            emit(c == '+' ? EKeExprOp::Add : EKeExprOp::Subtract);
        }
        return true;
    }

    bool product(int depth)
    {
        if (!power(depth))
            return false;
        for (char c = peek(); c == '*' || c == '/' || c == '%'; c = peek())
        {
            ++at_;
            if (!power(depth))
                return false;
            emit(c == '*' ? EKeExprOp::Multiply
                          : (c == '/' ? EKeExprOp::Divide : EKeExprOp::Remainder));
        }
        return true;
    }

    // Groups from the left too, so "2^3^2" is 8^2 = 64. Prefixes bind tighter than "^": "-2^2" is
    // 4 and "2^-1" is 0.5.
    bool power(int depth)
    {
        if (!prefixed(depth))
            return false;
        while (peek() == '^')
        {
            ++at_;
            if (!prefixed(depth))
                return false;
            emit(EKeExprOp::Power);
        }
        return true;
    }

    // A run of "+", "-" and "!": any "!" makes the logical not of the
    // operand, otherwise an odd count of "-" negates it.
    bool prefixed(int depth)
    {
        bool hasNot = false;
        int minuses = 0;
        for (char c = peek(); c == '+' || c == '-' || c == '!'; c = peek())
        {
            hasNot = hasNot || c == '!';
            minuses += c == '-' ? 1 : 0;
            ++at_;
        }
        if (!primary(depth))
            return false;
        // Emitted after the operand, as postfix order needs. "--3" emits just 3, and "-!0" emits 0
        // Not, giving 1.
        if (hasNot)
            emit(EKeExprOp::Not);
        else if (minuses % 2 == 1)
            emit(EKeExprOp::Negate);
        return true;
    }

    bool primary(int depth)
    {
        const char c = peek();
        if (c == '(')
        {
            // depth counts open parentheses and calls together: 64 are accepted and the 65th fails
            // at its bracket.
            if (depth >= kMaxNesting)
                return fail(at_);
            ++at_;
            // Starts again at the loosest level, so a comma inside parentheses is the sequence
            // operator even within a call: "sin((1,0))" is the sine of 0.
            if (!list(depth + 1))
                return false;
            if (peek() != ')')
                return fail(at_);
            ++at_;
            return true;
        }
        // A leading point needs a digit after it, so ".5" is a number and "." an error. A trailing
        // point needs none: "5." is 5.
        if (isDigit(c) || (c == '.' && at_ + 1 < text_.size() && isDigit(text_[at_ + 1])))
            return number();
        if (isNameStart(c))
            return name(depth);
        return fail(at_);
    }

    // Digits, an optional fraction and an optional exponent; an "e" not
    // followed by digits is not part of the number.
    bool number()
    {
        const size_t start = at_;
        size_t end = at_;
        while (end < text_.size() && isDigit(text_[end]))
            ++end;
        if (end < text_.size() && text_[end] == '.')
        {
            ++end;
            while (end < text_.size() && isDigit(text_[end]))
                ++end;
        }
        if (end < text_.size() && (text_[end] == 'e' || text_[end] == 'E'))
        {
            // Looks ahead without moving end. In "2e" the number stops after the 2, no operator
            // matches the "e", and parse reports position 2.
            size_t exponent = end + 1;
            if (exponent < text_.size() && (text_[exponent] == '+' || text_[exponent] == '-'))
                ++exponent;
            if (exponent < text_.size() && isDigit(text_[exponent]))
            {
                while (exponent < text_.size() && isDigit(text_[exponent]))
                    ++exponent;
                end = exponent;
            }
        }
        SKeExprStep step;
        step.op = EKeExprOp::Number;
        // The scan above and from_chars must agree on where the number ends; a mismatch is
        // reported at its first character.
        const std::from_chars_result read =
            std::from_chars(text_.data() + start, text_.data() + end, step.number);
        // Out of range reads as the infinity (or zero) it tends to.
        if (read.ec == std::errc::result_out_of_range)
            step.number = std::strtod(std::string(text_.substr(start, end - start)).c_str(), nullptr);
        else if (read.ec != std::errc() || read.ptr != text_.data() + end)
            return fail(start);
        out_.push_back(step);
        at_ = end;
        return true;
    }

    bool name(int depth)
    {
        const size_t start = at_;
        while (at_ < text_.size() && isNameChar(text_[at_]))
            ++at_;
        // The longest run of name characters counts as one word, so "log10" is not log followed by
        // 10, and "pix" is unknown rather than pi.
        const std::string_view word = text_.substr(start, at_ - start);
        if (word == "baking" || word == "pi" || word == "e")
        {
            SKeExprStep step;
            step.op = word == "baking" ? EKeExprOp::Baking : EKeExprOp::Number;
            // A baking step gets the value of e here too, but evaluate does not read it.
            step.number = word == "pi" ? 3.14159265358979323846 : 2.71828182845904523536;
            out_.push_back(step);
            return true;
        }
        for (const SKeNamedFunction1& f : kFunctions1)
            if (word == f.name)
                return call(depth, 1, f.fn, nullptr);
        for (const SKeNamedFunction2& f : kFunctions2)
            if (word == f.name)
                return call(depth, 2, nullptr, f.fn);
        return fail(start);
    }

    // The arguments are parsed below ",", which separates them.
    bool call(int depth, int arguments, KeFunction1 fn1, KeFunction2 fn2)
    {
        if (peek() != '(')
            return fail(at_);
        if (depth >= kMaxNesting)
            return fail(at_);
        ++at_;
        for (int i = 0; i < arguments; ++i)
        {
            if (i > 0)
            {
                // Too few arguments are caught here: "pow(2)" fails at its ")", position 6.
                if (peek() != ',')
                    return fail(at_);
                ++at_;
            }
            if (!bitOr(depth + 1))
                return false;
        }
        // Too many arguments are caught here: "sin(1,2)" fails at its comma, position 6.
        if (peek() != ')')
            return fail(at_);
        ++at_;
        SKeExprStep step;
        step.op = arguments == 1 ? EKeExprOp::Call1 : EKeExprOp::Call2;
        step.call1 = fn1;
        step.call2 = fn2;
        out_.push_back(step);
        return true;
    }

    // The text and the step list belong to the caller and must outlive the parser.
    std::string_view text_;
    std::vector<SKeExprStep>& out_;
    size_t at_ = 0;
    int errorAt_ = 0;
};

double binary(EKeExprOp op, double a, double b)
{
    switch (op)
    {
    case EKeExprOp::Comma:
        return b;
    case EKeExprOp::Or:
        // Bitwise, not logical: 1|2 is 3.
        return double(truncated(a) | truncated(b));
    case EKeExprOp::And:
        // Two non-zero operands can give zero: 1&2 is 0, which switches a command off.
        return double(truncated(a) & truncated(b));
    case EKeExprOp::Add:
        return a + b;
    case EKeExprOp::Subtract:
        return a - b;
    case EKeExprOp::Multiply:
        return a * b;
    case EKeExprOp::Divide:
        // Not guarded against zero: in IEEE arithmetic 1/0 is infinity and 0/0 is NaN, and both
        // count as non-zero for a condition.
        return a / b;
    case EKeExprOp::Remainder:
        // Works on fractions and keeps the left operand's sign: 5.5%2 is 1.5 and -7%3 is -1.
        return std::fmod(a, b);
    case EKeExprOp::Power:
        return std::pow(a, b);
    default:
        // Not reached from evaluate, which handles the remaining kinds itself.
        return std::nan("");
    }
}
} // namespace

struct CKeRenderExpression::SProgram
{
    std::vector<SKeExprStep> steps;
};

// These are defaulted here, after SProgram is complete, because destroying the unique_ptr needs
// the full type.
CKeRenderExpression::CKeRenderExpression() = default;
CKeRenderExpression::~CKeRenderExpression() = default;
CKeRenderExpression::CKeRenderExpression(CKeRenderExpression&&) noexcept = default;
CKeRenderExpression& CKeRenderExpression::operator=(CKeRenderExpression&&) noexcept = default;

int CKeRenderExpression::compile(std::string_view text)
{
    // Dropped before parsing, so a failed compile does not leave the previous expression in force.
    program_.reset();
    auto program = std::make_unique<SProgram>();
    // On an error the steps may be half filled; they go away with the local program.
    const int error = KeExprParser(text, program->steps).parse();
    if (error != 0)
        return error;
    program_ = std::move(program);
    return 0;
}

bool CKeRenderExpression::compiled() const
{
    return program_ != nullptr;
}

double CKeRenderExpression::evaluate(double baking) const
{
    if (!program_)
        return std::nan("");
    // A postfix program: no recursion however long the operator chains are.
    std::vector<double> stack;
    // A step pushes at most one value, so the stack cannot outgrow this.
    stack.reserve(program_->steps.size());
    // "1+2*3" runs as 1 2 3 Multiply Add: the stack holds 1 2 3, then 1 6, then 7.
    for (const SKeExprStep& step : program_->steps)
    {
        switch (step.op)
        {
        case EKeExprOp::Number:
            stack.push_back(step.number);
            break;
        case EKeExprOp::Baking:
            stack.push_back(baking);
            break;
        case EKeExprOp::Negate:
            // The stack is not empty here, because the parser emits an operator only after its
            // operands.
            stack.back() = -stack.back();
            break;
        case EKeExprOp::Not:
            // Truncates before comparing, so !0.5 is 1 and !1.5 is 0. NaN truncates to 0 and gives
            // 1.
            stack.back() = truncated(stack.back()) == 0 ? 1.0 : 0.0;
            break;
        case EKeExprOp::Call1:
            stack.back() = step.call1(stack.back());
            break;
        default:
        {
            // The right operand was pushed last and comes off first; swapping the two would break
            // "-", "/", "%", "^" and atan2.
            const double b = stack.back();
            stack.pop_back();
            stack.back() = step.op == EKeExprOp::Call2 ? step.call2(stack.back(), b)
                                                       : binary(step.op, stack.back(), b);
            break;
        }
        }
    }
    return stack.empty() ? std::nan("") : stack.back();
}

// "Glow #if !baking(12)" gives "!baking". When there is no marker, outExpression keeps its old
// content.
bool keCommandCondition(std::string_view commandName, std::string& outExpression)
{
    const size_t lower = commandName.find("#if ");
    const size_t upper = commandName.find("#IF ");
    // npos is the largest size_t, so the smaller of the two is the marker that exists, or the
    // earlier one when both do.
    const size_t marker = std::min(lower, upper);
    if (marker == std::string_view::npos)
        return false;
    // Skips the four characters of the marker, its blank included.
    const size_t start = marker + 4;
    size_t end = commandName.find('#', start);
    if (end == std::string_view::npos)
    {
        end = commandName.size();
        // A trailing "(digits)" is a counter that keeps names unique, not
        // part of the expression.
        if (end > start && commandName[end - 1] == ')')
        {
            const size_t open = commandName.rfind('(');
            // The parenthesis must open inside the expression and hold at least one character, so
            // an empty "()" at the end is kept.
            if (open != std::string_view::npos && open >= start && open + 2 < end)
            {
                bool digits = true;
                for (size_t i = open + 1; i + 1 < end; ++i)
                    digits = digits && isDigit(commandName[i]);
                if (digits)
                    end = open;
            }
        }
    }
    // The result can be empty, which compile refuses at position 1.
    outExpression.assign(commandName.substr(start, end - start));
    return true;
}
