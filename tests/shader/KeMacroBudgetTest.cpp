// The bound on macro expansion: exact where expansion is a plain tree, and
// never below what the preprocessor would produce where it is not.
#include "shader/KeMacroBudget.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace
{

// `count` macros, each twice the one before: NAME<count> is 2^count tokens.
std::string doubling(const std::string& name, int count, const std::string& first = "1")
{
    // With count 3, NAME3 becomes two NAME2, four NAME1 and at last eight copies of first. The
    // text grows by one line per step while the expansion doubles.
    std::string text = "#define " + name + "0 " + first + "\n";
    for (int i = 1; i <= count; ++i)
        text += "#define " + name + std::to_string(i) + " " + name + std::to_string(i - 1) + " " +
                name + std::to_string(i - 1) + "\n";
    return text;
}

// `count` nested calls of `macro` around `inner`, spread over lines.
std::string nested(const std::string& macro, int count, const std::string& inner)
{
    // For "D", 2 and "1" the result is D( and D( and 1)) on three lines, so the outermost call
    // stands on the first line.
    std::string text;
    for (int i = 0; i < count; ++i)
        text += macro + "(\n";
    text += inner;
    for (int i = 0; i < count; ++i)
        text += ")";
    return text + "\n";
}

struct ExactCase
{
    const char* name;
    const char* text;
    double tokens;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// raw bytes.
void PrintTo(const ExactCase& test, std::ostream* out)
{
    *out << test.name;
}

// X stops at its own name and gives X + 1, three tokens. A becomes B B, and each B becomes A A
// with A barred from expanding again, four tokens. An empty macro counts one per use, f(x, y)
// counts its brackets and comma, and of an #if line the expression is counted.
const ExactCase kExact[] = {
    {"plain", "float4 a = b + c;", 7},
    {"object", "#define TWO 1 1\nTWO TWO", 4},
    {"function", "#define D(x) x x\nD(D(1))", 4},
    {"emptyCountsOne", "#define NOTHING\nNOTHING NOTHING", 2},
    {"selfReference", "#define X X + 1\nX", 3},
    {"mutual", "#define A B B\n#define B A A\nA", 4},
    {"undefinedCall", "f(x, y)", 6},
    {"ifExpression", "#define TWO 1 1\n#if TWO\n#endif", 2},
    {"continuedDefinition", "#define TWO 1 \\\n 1\nTWO", 2},
    {"commentedOut", "// TWO TWO\n/* TWO\n TWO */ 1", 1},
};

class MacroBudgetExact : public testing::TestWithParam<ExactCase>
{
};

TEST_P(MacroBudgetExact, CountsWhatThePreprocessorProduces)
{
    KeMacroBudget budget;
    budget.addText(GetParam().text, "");
    EXPECT_EQ(budget.expandedTokens(), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(Cases, MacroBudgetExact, testing::ValuesIn(kExact),
                         [](const auto& test) { return std::string(test.param.name); });

struct RunawayCase
{
    const char* name;
    std::string text;
    bool refused;
};

void PrintTo(const RunawayCase& test, std::ostream* out)
{
    *out << test.name;
}

class MacroBudgetRunaway : public testing::TestWithParam<RunawayCase>
{
};

// check() returns true for text within the budget; a refusal must also name the file it came from.
TEST_P(MacroBudgetRunaway, RefusesOnlyWhatCouldExpandPastTheBudget)
{
    KeMacroBudget budget;
    budget.addText(GetParam().text, "a.hlsl");
    std::string error;
    EXPECT_EQ(budget.check(error), !GetParam().refused) << budget.expandedTokens();
    if (GetParam().refused)
    {
        EXPECT_NE(error.find("a.hlsl:"), std::string::npos) << error;
    }
}

const std::string kDouble = "#define D(x) x x\n";
const std::string kApply = "#define APPLY(f, x) f(x)\n";

// The cases bracket the limit: the 2^18 tokens of A18 pass, while F5, which squares the 65536 of
// F4 to 2^32, is refused. A40 costs nothing as long as it is merely defined. Other cases reach the
// doubling by a detour: G stands for D, ID(D) yields D before its bracket, and CAT(A, 40) pastes
// the name A40.
INSTANTIATE_TEST_SUITE_P(
    Cases, MacroBudgetRunaway,
    testing::Values(
        RunawayCase{"objectChainUsed", doubling("A", 40) + "float x = A40;\n", true},
        RunawayCase{"objectChainUnused", doubling("A", 40) + "float x = A18;\n", false},
        RunawayCase{"functionNestedInSource", kDouble + nested("D", 40, "1"), true},
        RunawayCase{"functionNestedShallow", kDouble + nested("D", 10, "1"), false},
        RunawayCase{"functionChain",
                    "#define F0(x) x x\n#define F1(x) F0(F0(x))\n#define F2(x) F1(F1(x))\n"
                    "#define F3(x) F2(F2(x))\n#define F4(x) F3(F3(x))\n#define F5(x) "
                    "F4(F4(x))\nF5(1)\n",
                    true},
        RunawayCase{"throughAParameter", kDouble + kApply + nested("APPLY(D,", 40, "1"), true},
        RunawayCase{"throughAnObjectName", kDouble + "#define G D\n" + nested("G", 40, "1"), true},
        RunawayCase{"throughAnIdentityCall",
                    kDouble + "#define ID(x) x\n" + nested("ID(D)", 40, "1"), true},
        RunawayCase{"throughAPastedName",
                    doubling("A", 40) + "#define CAT(a, b) a##b\nCAT(A, 40)\n", true},
        RunawayCase{"variadic", "#define V(...) __VA_ARGS__ __VA_ARGS__\n" + nested("V", 40, "1"),
                    true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(MacroBudget, MacrosOfOneTextExpandInAnother)
{
    KeMacroBudget budget;
    // D has no definition yet, so the nested calls count as ordinary tokens.
    budget.addText(nested("D", 40, "1"), "main.hlsl");
    std::string error;
    EXPECT_TRUE(budget.check(error));
    budget.addText(kDouble, "defs.hlsl");
    EXPECT_FALSE(budget.check(error));
    // rfind at position 0 tests for a prefix. The error points to the use in main.hlsl, not to the
    // definition that made it expensive.
    EXPECT_EQ(error.rfind("main.hlsl:1: 'D' : ", 0), 0u) << error;
}

TEST(MacroBudget, ALaterDefinitionRepricesTheMacrosThatUseIt)
{
    KeMacroBudget budget;
    // Without a definition of B, A is worth two tokens.
    budget.addText("#define A B B\nA\n", "main.hlsl");
    std::string error;
    EXPECT_TRUE(budget.check(error));
    budget.addText("#define UNUSED 1\n", "other.hlsl");
    EXPECT_TRUE(budget.check(error));
    // B now leads to C40, which makes A worth 2 x 2^40 tokens, so a price worked out for A before
    // this text must not be kept.
    budget.addText(doubling("C", 40) + "#define B C40\n", "defs.hlsl");
    EXPECT_FALSE(budget.check(error));
    EXPECT_EQ(error.rfind("main.hlsl:2: 'A' : ", 0), 0u) << error;
}

} // namespace
