// The expression language of effect headers, evaluated over a set of names.
#include "effects/KeFxDirectives.h"

#include <gtest/gtest.h>

namespace
{

struct SKeExpressionCase
{
    const char* expression;
    bool value;
};

// A name is true when it is in the set, and case matters. Names may contain digits and hyphens,
// and blanks around operators are skipped.
TEST(KeFxExpression, Values)
{
    const KeFxDefinedNames names{"A", "B", "LONG_NAME-2"};
    // The precedence cases are chosen so that the wrong grouping changes the result: C&A|B is
    // (C&A)|B, true through B, while C&(A|B) would be false.
    const SKeExpressionCase cases[] = {
        {"1", true},
        {"0", false},
        {"A", true},
        {"C", false},
        {"a", false},
        {"!A", false},
        {"!!A", true},
        {"!C", true},
        {"A&B", true},
        {"A&C", false},
        {"C|A", true},
        {"C|0", false},
        // "|" binds looser than "&".
        {"C&A|B", true},
        {"A|B&C", true},
        {"(A|B)&C", false},
        {"!(A&C)", true},
        {"((A))", true},
        {" A \t& !C ", true},
        {"LONG_NAME-2", true},
        {"A||C", true},
        {"(A)B", false},
    };
    for (const SKeExpressionCase& c : cases)
    {
        // Starts as the opposite of the expected value, so an evaluator that succeeds without
        // setting it fails the test.
        bool value = !c.value;
        std::string error;
        ASSERT_TRUE(keFxEvaluateExpression(c.expression, names, value, error))
            << c.expression << ": " << error;
        EXPECT_EQ(value, c.value) << c.expression;
    }
}

TEST(KeFxExpression, ErrorsAreReportedWhateverTheOtherParts)
{
    const KeFxDefinedNames names{"A"};
    // A true first part does not hide a malformed later one.
    bool value = false;
    std::string error;
    // A alone would settle the result, but the right side is still parsed. The message quotes the
    // inner part without its parentheses.
    EXPECT_FALSE(keFxEvaluateExpression("A|(B$)", names, value, error));
    EXPECT_EQ(error, "Unknown operator '$' in the (sub)expression 'B$'.");
    EXPECT_FALSE(keFxEvaluateExpression("A&()", names, value, error));
    EXPECT_EQ(error, "An empty subexpression was encountered");
}

// The directives object works on the caller's set, so the test can watch names change as lines are
// applied. The lines build on each other: X is undefined at the #if and defined from the #else
// branch on.
TEST(KeFxDirectives, TextOnlyInActiveBlocks)
{
    KeFxDefinedNames names;
    KeFxDirectives directives(names);
    EXPECT_EQ(directives.apply("  float a").kind, EKeFxDirective::Text);
    EXPECT_EQ(directives.apply("  float a").text, "float a");
    EXPECT_EQ(directives.apply("#if X").kind, EKeFxDirective::None);
    // A block counts as open even while its condition is false.
    EXPECT_TRUE(directives.hasOpenBlock());
    EXPECT_EQ(directives.apply("float a").kind, EKeFxDirective::None);
    EXPECT_EQ(directives.apply("#define X").kind, EKeFxDirective::None);
    EXPECT_TRUE(names.empty()); // not in an inactive block
    directives.apply("#else");
    // The #else branch is active, so the define takes effect. The set records the name X and drops
    // the value Y.
    directives.apply("#define X Y");
    EXPECT_EQ(names, (KeFxDefinedNames{"X"}));
    directives.apply("#endif");
    EXPECT_FALSE(directives.hasOpenBlock());

    // X outlives the #endif, so the condition holds and the text comes back without the separators
    // and blanks before it.
    const SKeFxDirectiveResult cond = directives.apply("#cond X ; ;  config tangents");
    EXPECT_EQ(cond.kind, EKeFxDirective::Text);
    EXPECT_EQ(cond.text, "config tangents");
    // The result is the name between the quotes; what follows the closing quote is ignored.
    const SKeFxDirectiveResult include = directives.apply("#include \"a.fxh\" trailing");
    EXPECT_EQ(include.kind, EKeFxDirective::Include);
    EXPECT_EQ(include.include, "a.fxh");
}

} // namespace
