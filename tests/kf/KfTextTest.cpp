/*
 * Checks how KF text becomes a document: the order of the tree, the conversion of values, the
 * messages for bad lines, and the limits on size and nesting. Most inputs go through
 * kfParseString, whose added comment line lifts even one short line over the 12-byte minimum;
 * tests about the raw bytes call kfParse themselves. The value and error tests are tables of short
 * inputs, each run through a shared body, and the rest mostly read the tree with the lookup
 * functions.
 */
#include "KfExample.h"
#include "KfTestSupport.h"
#include "kf/KfDocument.h"

#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace
{

TEST(KfText, ExampleSceneBuildsTheTreeInFileOrder)
{
    auto doc = kfParseString(kExample);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->form, KF_FORM_TEXT);
    EXPECT_STREQ(doc->root->name, "root");
    const KfNode* scene = kfFind(doc->root, "Scene");
    ASSERT_TRUE(scene);
    ASSERT_EQ(kfChildCount(scene), 3u);
    EXPECT_EQ(kfInt(kfFind(kfFind(scene, "SceneInfo"), "frameStart")), 0);
    EXPECT_FLOAT_EQ(kfFloat(kfFind(kfFind(scene, "SceneInfo"), "framesPerSecond")), 30.0f);

    const KfNode* position = kfChild(scene, 1);
    ASSERT_EQ(position->kind, KF_ARRAY);
    EXPECT_EQ(position->type, KF_FP_C);
    ASSERT_EQ(kfElementCount(position), 2u);
    EXPECT_EQ(kfElement(position, 0)->count, 100u);
    EXPECT_EQ(kfElement(position, 1)->count, 2u);

    const KfNode* name = kfFind(scene, "name");
    EXPECT_STREQ(kfString(name), "Light 1");
    EXPECT_EQ(kfCount(name), 7u);

    // Pre-order pools: root, Scene, SceneInfo, its two values, position, name.
    ASSERT_EQ(doc->entries.size(), 7u);
    EXPECT_STREQ(doc->entries[2].name, "SceneInfo");
    EXPECT_STREQ(doc->entries[5].name, "position");
    // The two tracks of position sit in a pool of their own, which is why entries holds seven and
    // not nine.
    EXPECT_EQ(doc->elements.size(), 2u);
}

struct ValueCase
{
    const char* line;
    KfValueType type;
    uint32_t count;
    // Raw 32-bit patterns, so that infinity and the sign of a zero are compared exactly. Track
    // tags and counts appear as integers between the float bits.
    std::vector<uint32_t> words; // numeric types
    const char* text;            // STR
};

class KfTextValue : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(KfTextValue, ConvertsAsTheCFunctionsWould)
{
    const ValueCase& c = GetParam();
    auto doc = kfParseString(c.line);
    ASSERT_TRUE(doc) << c.line;
    const KfNode* value = kfChild(doc->root, 0);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->kind, KF_VALUE);
    EXPECT_EQ(value->type, c.type);
    EXPECT_EQ(value->count, c.count) << c.line;
    if (c.type == KF_STR)
    {
        EXPECT_STREQ(kfString(value), c.text) << c.line;
        return;
    }
    // Has to be fatal: with a different length the loop below could read past the value's data.
    ASSERT_EQ(value->words, c.words.size());
    for (size_t i = 0; i < c.words.size(); ++i)
        EXPECT_EQ(static_cast<const uint32_t*>(value->data)[i], c.words[i]) << c.line << " #" << i;
}

uint32_t bitsOf(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// For tracks the count is frames, and the words include two header words per group: RUN 2 1.0 DAT
// 1 5.0 is 3 frames in 6 words. In RUN RUN 5 the second RUN is read as count 0, so that group
// covers no frames and the total of 2 comes from DAT. A string loses its opening quote even if
// none closes it, and its closing quote only when nothing but blanks follows; unquoted text keeps
// its trailing blanks.
INSTANTIATE_TEST_SUITE_P(
    Lines, KfTextValue,
    ::testing::Values(
        ValueCase{"v FP 1 2 3", KF_FP, 3, {bitsOf(1), bitsOf(2), bitsOf(3)}, nullptr},
        ValueCase{"v FP +1.5 abc 2e1x", KF_FP, 3, {bitsOf(1.5f), 0, bitsOf(20)}, nullptr},
        // Out of range goes to strtof: infinity, and a signed zero.
        ValueCase{"v FP 1e999\t-1e-999  -inf", KF_FP, 3, {0x7f800000u, 0x80000000u, 0xff800000u},
                  nullptr},
        ValueCase{"i I4 -12 7z abc", KF_I4, 3, {static_cast<uint32_t>(-12), 7, 0}, nullptr},
        ValueCase{"u U4 4000000000", KF_U4, 1, {4000000000u}, nullptr},
        ValueCase{"s STR \"a b\"   ", KF_STR, 3, {}, "a b"},
        ValueCase{"s STR abc  ", KF_STR, 5, {}, "abc  "},
        ValueCase{"s STR \"a\" b", KF_STR, 4, {}, "a\" b"},
        ValueCase{"s STR \"open ended ", KF_STR, 11, {}, "open ended "},
        ValueCase{"s STR \"\"", KF_STR, 0, {}, ""},
        ValueCase{
            "t FP_C RUN 2 1.0 DAT 1 5.0", KF_FP_C, 3, {0, 2, bitsOf(1), 1, 1, bitsOf(5)}, nullptr},
        // A keyword where a count is due is still a tag; the count after it
        // is read as an integer, a value as a float up to trailing junk.
        ValueCase{"t FP_C RUN RUN 5 DAT 2 2x RUNX",
                  KF_FP_C,
                  2,
                  {0, 0, 5, 1, 2, bitsOf(2), 0},
                  nullptr},
        ValueCase{"t FP_C RUN 10 0.5 DAT 3 1 2 3",
                  KF_FP_C,
                  13,
                  {0, 10, bitsOf(0.5f), 1, 3, bitsOf(1), bitsOf(2), bitsOf(3)},
                  nullptr}));

struct ErrorCase
{
    const char* text;
    std::vector<const char*> messages;
};

class KfTextError : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(KfTextError, FailsWithItsMessages)
{
    KeLogCapture log;
    EXPECT_FALSE(kfParseString(GetParam().text));
    for (const char* message : GetParam().messages)
        EXPECT_THAT(log.text(), HasSubstr(message)) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, KfTextError,
    ::testing::Values(
        ErrorCase{"{ A\n}\n}\n", {"line 3: too many }\n"}},
        ErrorCase{"{Scene\n", {"Line does not have enough token\n", "line 1: Invalid line\n"}},
        ErrorCase{"]\n", {"Line does not have enough token\n", "line 1: Invalid line\n"}},
        ErrorCase{"v FP\n", {"Line value does not have enough token\n", "line 1: Invalid line\n"}},
        ErrorCase{"v FP   \n", {"Line value does not have enough token\n"}},
        ErrorCase{"v fp 1\n", {"line 1: unknown value type fp\n"}},
        // Physical line numbers: blank lines, CR LF pairs and lone CRs all count.
        ErrorCase{"# c\n\n\r\n\rv XX 1\n", {"line 5: unknown value type XX\n"}},
        // Track groups must fit their words and carry a known tag.
        ErrorCase{"t FP_C DAT 3 1 2\n", {"line 1: FP_C group at word 0 needs 5 words"}},
        ErrorCase{"t FP_C RUN 2\n", {"line 1: FP_C group at word 0 needs 3 words"}},
        ErrorCase{"a FP_C [\nRUN 1 1 5 2\n]\n", {"line 2: FP_C group tag"}},
        ErrorCase{"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c",
                  {"Error, file is not KF format\n", "Error, Not a KF file\n"}}));

TEST(KfText, FilesShorterThanTwelveBytesAreRefused)
{
    KeLogCapture log;
    // Calls kfParse directly, since kfParseString would add enough text to pass the minimum; this
    // input has 7 bytes.
    EXPECT_FALSE(kfParse(kfBytes("v I4 1\n")));
    EXPECT_THAT(log.text(), HasSubstr("Error, file size < 12 bytes\n"));
    EXPECT_THAT(log.text(), HasSubstr("Error, Not a KF file\n"));
}

TEST(KfText, CommentsAndBlankLinesOnlyGiveAnEmptyRoot)
{
    auto doc = kfParseString("# one\n\n   / two\n\t\n#three");
    ASSERT_TRUE(doc);
    EXPECT_EQ(kfChildCount(doc->root), 0u);
}

TEST(KfText, NodeLinesTakeTheSecondTokenAndIgnoreTheRest)
{
    // The opening token only has to begin with a brace, so {x opens a node as well; the name is
    // the token after it.
    auto doc = kfParseString("{ Scene extra words\n} anything\n{x Other\n");
    ASSERT_TRUE(doc);
    ASSERT_EQ(kfChildCount(doc->root), 2u);
    EXPECT_STREQ(kfChild(doc->root, 0)->name, "Scene");
    // An unclosed node at the end of the file is accepted.
    EXPECT_STREQ(kfChild(doc->root, 1)->name, "Other");
}

TEST(KfText, InsideAnArrayBracesAreElementsAndCommentsAreSkipped)
{
    // Between the brackets each line that is neither a comment nor the closing bracket is one
    // element, so the braces open and close nothing. Reading b afterwards shows that the array
    // ended at its bracket.
    auto doc = kfParseString("a STR [ ignored\n# comment\n{ x\n}\n\"q\"\n]\nb I4 1\n");
    ASSERT_TRUE(doc);
    const KfNode* array = kfFind(doc->root, "a");
    ASSERT_EQ(kfElementCount(array), 3u);
    EXPECT_STREQ(static_cast<const char*>(kfElement(array, 0)->data), "{ x");
    EXPECT_STREQ(static_cast<const char*>(kfElement(array, 1)->data), "}");
    EXPECT_STREQ(static_cast<const char*>(kfElement(array, 2)->data), "q");
    EXPECT_EQ(kfInt(kfFind(doc->root, "b")), 1);
}

TEST(KfText, TextStopsAtANulByte)
{
    const char text[] = "frameStart I4 1\n\0b I4 2\n";
    // The length is given explicitly so that the NUL stays in the input; only the literal's own
    // terminator is dropped.
    auto doc = kfParse(kfBytes(std::string_view(text, sizeof text - 1)));
    ASSERT_TRUE(doc);
    EXPECT_EQ(kfChildCount(doc->root), 1u);
}

std::string nested(int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "{ n" + std::to_string(i) + "\n";
    return text + "v I4 1\n";
}

TEST(KfText, NineteenLevelsBelowTheRootLoadAndTwentyFail)
{
    EXPECT_TRUE(kfParseString(nested(19)));
    KeLogCapture log;
    EXPECT_FALSE(kfParseString(nested(20)));
    EXPECT_THAT(log.text(), HasSubstr("line 20: nodes nest deeper than 19 levels\n"));
    // Far deeper input fails the same way, without recursion.
    EXPECT_FALSE(kfParseString(nested(100000)));
}

TEST(KfText, LookupTakesTheFirstOfTwoEqualNamesAndAcceptsMissingNodes)
{
    auto doc = kfParseString("v I4 1\nv I4 2\n");
    ASSERT_TRUE(doc);
    EXPECT_EQ(kfInt(kfFind(doc->root, "v")), 1);
    // Lookups accept null and give null, so they can be chained without checks, and a value has no
    // children to find. Names are case-sensitive.
    EXPECT_EQ(kfFind(nullptr, "v"), nullptr);
    EXPECT_EQ(kfFind(kfFind(doc->root, "v"), "x"), nullptr);
    EXPECT_EQ(kfFind(doc->root, "V"), nullptr);
    EXPECT_EQ(kfInt(nullptr), 0);
    EXPECT_EQ(kfString(kfFind(doc->root, "v")), nullptr);
    EXPECT_EQ(kfChild(doc->root, 2), nullptr);
}

} // namespace
