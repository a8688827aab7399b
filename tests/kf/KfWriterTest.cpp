/*
 * Checks that a parsed document survives being written as text and as binary, and that content the
 * text form cannot hold is reported. One sample document goes through both writers and back
 * through the parser, and is compared as whole strings or bytes rather than entry by entry.
 * Documents the text parser could not supply are assembled with KfBinaryBuilder and loaded through
 * the binary parser.
 */
#include "kf/KfWriter.h"

#include "KfTestSupport.h"

#include <gtest/gtest.h>

namespace
{

// This must match the writer's output byte for byte, indentation included, since the dump is
// compared with it directly. The floats carry nine significant digits, enough to restore the same
// 32-bit value: 29.97 as a float prints as 29.9699993. The empty RUN group, empty string and empty
// array must all survive.
const char* const kDocument = "{ Scene\n"
                              "  { Info\n"
                              "    first I4 -3 4\n"
                              "    mask U4 4294967295\n"
                              "    fps FP 29.9699993 0.100000001\n"
                              "    title STR \"a \"quoted\" title \"\n"
                              "    empty STR \"\"\n"
                              "  }\n"
                              "  track FP_C RUN 10 0.5 DAT 3 1 2 3 RUN 0 7\n"
                              "  rot FP_C [\n"
                              "    RUN 100 0\n"
                              "    DAT 2 1.5 1.75\n"
                              "  ]\n"
                              "  names STR [\n"
                              "    \"one\"\n"
                              "    \"two words\"\n"
                              "  ]\n"
                              "  none I4 [\n"
                              "  ]\n"
                              "}\n";

TEST(KfWriter, TextDumpReloadsToTheSameDocument)
{
    auto doc = kfParseString(kDocument);
    ASSERT_TRUE(doc);
    const std::string dumped = kfWriteText(*doc);
    EXPECT_EQ(dumped, kDocument);
    auto again = kfParseString(dumped);
    ASSERT_TRUE(again);
    EXPECT_EQ(kfWriteText(*again), dumped);
}

TEST(KfWriter, BinaryFormCarriesTheSameTree)
{
    auto doc = kfParseString(kDocument);
    ASSERT_TRUE(doc);
    std::vector<uint8_t> binary = kfWriteBinary(*doc);
    ASSERT_EQ(binary.size() % 4, 0u);
    auto loaded = kfParse(binary);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->form, KF_FORM_BINARY);
    EXPECT_EQ(kfWriteText(*loaded), kDocument);
    // Writing the loaded tree again catches differences in the bytes that the text dump would not
    // show.
    EXPECT_EQ(kfWriteBinary(*loaded), binary);
}

TEST(KfWriter, EmptyNumericValuesPrintOnlyNameAndType)
{
    auto doc = kfParse(KfBinaryBuilder::file().begin("NVAL").name("v").word(KF_FP).end().finish());
    ASSERT_TRUE(doc);
    // The result is not parsed back: kfTextProblem reports this same value in the next test.
    EXPECT_EQ(kfWriteText(*doc), "v FP\n");
}

// The text form has no escapes, so what the binary form can hold beyond it
// is reported by path instead of being written as text that reads back as
// another tree (or not at all).
TEST(KfWriter, TextProblemsNameTheEntryTheTextCannotCarry)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> file;
        const char* problem;
    };
    // Builds a file with a single I4 value, so the name is the only thing that can be at fault.
    const auto value = [](std::string_view name)
    { return KfBinaryBuilder::file().begin("NVAL").name(name).word(KF_I4).word(1).end().finish(); };
    // The expected messages also fix the path format: a slash joins a node to its child, as in
    // 'n/s', and array elements count from zero, so the second element of a is 'a[1]'.
    const Case cases[] = {
        {"blank in a name", value("a b"), "'a b' has a name with a blank"},
        {"empty name", value(""), "'' has an empty name"},
        {"comment", value("#a"), "'#a' has a name the text would read as a comment or a brace"},
        {"brace", value("{a"), "'{a' has a name the text would read as a comment or a brace"},
        {"line break in a node name",
         KfBinaryBuilder::file().begin("NODE").name("a\nb").end().finish(),
         "'a\nb' has a name with a line break"},
        {"line break in a string",
         KfBinaryBuilder::file()
             .begin("NODE")
             .name("n")
             .begin("NVAL")
             .name("s")
             .word(KF_STR)
             .name("x\ry")
             .end()
             .end()
             .finish(),
         "'n/s' has a string with a line break"},
        {"empty numeric value",
         KfBinaryBuilder::file().begin("NVAL").name("v").word(KF_FP).end().finish(),
         "'v' has a value with no items"},
        {"empty array element",
         KfBinaryBuilder::file()
             .begin("NARR")
             .name("a")
             .word(KF_I4)
             .begin("AVAL")
             .word(3)
             .end()
             .begin("AVAL")
             .end()
             .end()
             .finish(),
         "'a[1]' has a value with no items"},
    };
    for (const Case& c : cases)
    {
        auto doc = kfParse(c.file);
        ASSERT_TRUE(doc) << c.what;
        const auto problem = kfTextProblem(*doc);
        // This has to stop the test, because the next line dereferences the result.
        ASSERT_TRUE(problem) << c.what;
        EXPECT_EQ(*problem, c.problem) << c.what;
    }
    // A node name may start with what a value name may not: "{ #a" opens #a.
    auto node = kfParse(KfBinaryBuilder::file().begin("NODE").name("#a").end().finish());
    ASSERT_TRUE(node);
    EXPECT_FALSE(kfTextProblem(*node));
    auto doc = kfParseString(kDocument);
    ASSERT_TRUE(doc);
    // The sample holds an empty array, an empty string and inner quotes, so none of these may be
    // reported; only an element or numeric value without items is.
    EXPECT_FALSE(kfTextProblem(*doc));
}

} // namespace
