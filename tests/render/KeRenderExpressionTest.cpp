/*
 * Checks the compiler and evaluator for render expressions, and the search for a condition in a
 * command's name, mostly with tables of cases. compile() returns 0 or the place of the error, and
 * evaluate() then takes the value of "baking". An object holds one program at a time, and a
 * refused text leaves it with none, so evaluate() gives NaN. keCommandCondition() works on the
 * name alone and hands back the text behind the marker, which is not compiled here.
 */
#include "render/KeRenderExpression.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
struct SValueCase
{
    const char* text;
    double baking;
    double value;
};

// Precedence, associativity, the prefix run and every function and constant.
const SValueCase kValues[] = {
    {"1,2", 0, 2},
    {"2^3^2", 0, 64}, // left-associative
    {"7%4", 0, 3},
    {"-7.5%2", 0, -1.5}, // floating remainder keeps the sign
    {"5|2", 0, 7},
    {"6&3", 0, 2},
    {"5.9|0.9", 0, 5}, // operands truncated
    {"-(-3)", 0, 3},
    {"--3", 0, 3},
    {"---3", 0, -3},
    {"+-+3", 0, -3},
    {"-2^2", 0, 4}, // the prefix binds tighter than "^"
    {"!baking", 0, 1},
    {"!baking", 1, 0},
    {"!0.5", 0, 1}, // the truncated operand
    {"-!0", 0, 1},  // any "!" in the run: the logical not, no negation
    {"!-3", 0, 0},
    {"baking", 0.25, 0.25},
    {"1+2*3", 0, 7},
    {"(1+2)*3", 0, 9},
    {"1|2+4", 0, 7},   // "+" binds tighter than "|"
    {"3&1|4", 0, 5},   // "&" binds tighter than "|"
    {"1,2|4", 0, 6},   // "," lowest
    {"8/2/2", 0, 2},
    {"10-4-3", 0, 3},
    {" 1 +\t2 ", 0, 3},
    {"1.5e2", 0, 150},
    {"2E-1", 0, 0.2},
    {".5", 0, 0.5},
    {"3.", 0, 3},
    {"pi", 0, 3.14159265358979323846},
    {"e", 0, 2.71828182845904523536},
    {"ln(e)", 0, 1},
    {"log(1000)", 0, 3},
    {"log10(100)", 0, 2},
    {"exp(0)", 0, 1},
    {"pow(2,10)", 0, 1024},
    {"atan2(1,1)*4", 0, 3.14159265358979323846},
    {"floor(-1.5)+ceil(1.2)", 0, 0},
    {"sqrt(16)", 0, 4},
    {"cos(0)+sin(0)+tan(0)", 0, 1},
    {"acos(1)+asin(0)+atan(0)", 0, 0},
    {"cosh(0)+sinh(0)+tanh(0)", 0, 1},
    {"pow(2,(1,3))", 0, 8}, // a parenthesised "," inside an argument
};

TEST(RenderExpressionTest, Values)
{
    for (const SValueCase& c : kValues)
    {
        CKeRenderExpression expression;
        // An assertion, since the value below means nothing without a program. It ends the whole
        // table, while a wrong value lets the next row run.
        ASSERT_EQ(expression.compile(c.text), 0) << c.text;
        EXPECT_TRUE(expression.compiled());
        EXPECT_NEAR(expression.evaluate(c.baking), c.value, 1e-9) << c.text;
    }
}

struct SErrorCase
{
    const char* text;
    // 0 is kept for success. An error at the end of the text lies one past its last character:
    // "1+" gives 3, "sin" gives 4.
    int position; // 1-based
};

const SErrorCase kErrors[] = {
    {"baking == 0", 8}, // "=" is no operator
    {"", 1},
    {"1+", 3},
    {"(1", 3},
    {"1)", 2},
    {"Baking", 1}, // names are lower-case
    {"bake", 1},
    {"baking_", 1},
    {"sin", 4},
    {"sin 1", 5},
    {"sin(1,2)", 6}, // one argument only
    {"pow(2)", 6},
    {"pi(1)", 3},
    {"1 2", 3},
    {"1e", 2}, // "e" without exponent digits is the constant after a number
    {"2 $ 3", 3},
    {"!", 2},
    {"1..2", 3},
};

TEST(RenderExpressionTest, ErrorsGiveTheirPositionAndLeaveNothingCompiled)
{
    for (const SErrorCase& c : kErrors)
    {
        CKeRenderExpression expression;
        EXPECT_EQ(expression.compile(c.text), c.position) << c.text;
        EXPECT_FALSE(expression.compiled()) << c.text;
        EXPECT_TRUE(std::isnan(expression.evaluate(0))) << c.text;
    }
}

TEST(RenderExpressionTest, AFailedCompileDropsTheEarlierProgram)
{
    CKeRenderExpression expression;
    ASSERT_EQ(expression.compile("1"), 0);
    // The same object is used again: the program for "1" must go, or evaluate() would keep giving
    // 1 for a text that was refused.
    EXPECT_NE(expression.compile("1+"), 0);
    EXPECT_FALSE(expression.compiled());
}

TEST(RenderExpressionTest, NaNAndHugeOperandsStayDefined)
{
    CKeRenderExpression expression;
    ASSERT_EQ(expression.compile("sqrt(-1)"), 0);
    EXPECT_TRUE(std::isnan(expression.evaluate(0)));
    // The operands of "&" are far outside a 64-bit integer, where a plain C++ cast is undefined.
    // The result must be a number, but no certain one is required.
    ASSERT_EQ(expression.compile("!sqrt(-1) | 1e300 & -1e300"), 0);
    EXPECT_FALSE(std::isnan(expression.evaluate(0)));
    ASSERT_EQ(expression.compile("1/0"), 0);
    EXPECT_TRUE(std::isinf(expression.evaluate(0)));
    ASSERT_EQ(expression.compile("1e999"), 0);
    EXPECT_TRUE(std::isinf(expression.evaluate(0)));
}

TEST(RenderExpressionTest, DeepNestingIsRefusedAndLongChainsEvaluate)
{
    CKeRenderExpression expression;
    // The limit is 64 open parentheses, and the object that refused 65 must still accept 64.
    EXPECT_NE(expression.compile(std::string(65, '(') + "1" + std::string(65, ')')), 0);
    EXPECT_EQ(expression.compile(std::string(64, '(') + "1" + std::string(64, ')')), 0);
    // 20000 operators in a row, but no nesting, so the depth limit must not count them.
    std::string chain = "0";
    for (int i = 0; i < 20000; ++i)
        chain += "+1";
    ASSERT_EQ(expression.compile(chain), 0);
    EXPECT_EQ(expression.evaluate(0), 20000);
}

struct SConditionCase
{
    const char* name;
    bool has;
    const char* expression;
};

// The marker is "#if" or "#IF" with a space behind it. The expression ends at the next "#" or at a
// closing number in parentheses, and the space before that stays: "Glow #if !baking (3)" gives
// "!baking ".
const SConditionCase kConditions[] = {
    {"Glow", false, ""},
    {"Glow #if !baking (3)", true, "!baking "},
    {"Glow #IF baking", true, "baking"},
    {"Glow #if baking # more", true, "baking "},
    {"Glow #if baking (x)", true, "baking (x)"},
    {"Glow #if (1)", true, ""}, // the counter is not the expression
    {"Glow #if baking ()", true, "baking ()"},
    {"Glow (2) #if baking", true, "baking"},
    {"Glow #If baking", false, ""},
    {"Glow #ifbaking", false, ""},
    {"A #IF 1 #if 0", true, "1 "}, // the first marker
};

TEST(RenderExpressionTest, CommandConditions)
{
    for (const SConditionCase& c : kConditions)
    {
        std::string expression = "unchanged";
        EXPECT_EQ(keCommandCondition(c.name, expression), c.has) << c.name;
        if (c.has)
        {
            EXPECT_EQ(expression, c.expression) << c.name;
        }
    }
}
} // namespace
