/*
 * Pins down how texture reference strings are parsed and how the members of a set are named.
 * Accepted strings stand in one table beside the fields they must yield, refused strings in
 * another, and one loop runs through each table, so a new case is a new row. The row's text is
 * streamed into the assertions, which is how a failure tells its row. The last test parses a set
 * first and then asks for names by position.
 */
#include "render/KeTextureReference.h"

#include <gtest/gtest.h>

namespace
{
struct SGoodCase
{
    const char* text;
    bool asOutput;
    KeTextureReferenceKind kind;
    const char* base;
    // Compared only for flip-flop and rotating rows; in the other rows this and the three fields
    // below are not checked.
    int first;
    int last;
    int offset;
    int period;
};

// The fullest form shows the order of the parts: "Acc[1:2-5%16777215]" gives offset 1, first 2,
// last 5 and period 16777215. A part left out falls back to offset 0, range 0 to 1 or period 0, as
// "Acc[%4]" shows.
const SGoodCase kGood[] = {
    {"Display", true, KE_TEXREF_DISPLAY, "Display", 0, 1, 0, 0},
    {"Display", false, KE_TEXREF_PLAIN, "Display", 0, 1, 0, 0},
    {"Albedo", false, KE_TEXREF_PLAIN, "Albedo", 0, 1, 0, 0},
    {"BackRTT[0]", false, KE_TEXREF_PLAIN, "BackRTT[0]", 0, 1, 0, 0},
    {"HalfScreen[1]", true, KE_TEXREF_PLAIN, "HalfScreen[1]", 0, 1, 0, 0},
    {"Acc[]", false, KE_TEXREF_FLIPFLOP, "Acc", 0, 1, 0, 0},
    {"Acc[0-1]", false, KE_TEXREF_FLIPFLOP, "Acc", 0, 1, 0, 0}, // the same pair as Acc[]
    {"Acc[2:0-3]", false, KE_TEXREF_FLIPFLOP, "Acc", 0, 3, 2, 0},
    {"Acc[-1:0-3]", false, KE_TEXREF_FLIPFLOP, "Acc", 0, 3, -1, 0},
    {"Acc[4-4]", false, KE_TEXREF_FLIPFLOP, "Acc", 4, 4, 0, 0},
    {"Acc[%4]", false, KE_TEXREF_ROTATING, "Acc", 0, 1, 0, 4},
    {"Acc[0-3%2]", false, KE_TEXREF_ROTATING, "Acc", 0, 3, 0, 2},
    {"Acc[1:2-5%16777215]", false, KE_TEXREF_ROTATING, "Acc", 2, 5, 1, 16777215},
    {"Acc[0-1023]", false, KE_TEXREF_FLIPFLOP, "Acc", 0, 1023, 0, 0},
};

TEST(TextureReferenceTest, GoodReferences)
{
    for (const SGoodCase& c : kGood)
    {
        SKeTextureReference ref;
        std::string error;
        ASSERT_TRUE(keParseTextureReference(c.text, c.asOutput, ref, error)) << c.text << error;
        EXPECT_EQ(ref.kind, c.kind) << c.text;
        EXPECT_EQ(ref.base, c.base) << c.text;
        if (c.kind == KE_TEXREF_FLIPFLOP || c.kind == KE_TEXREF_ROTATING)
        {
            EXPECT_EQ(ref.first, c.first) << c.text;
            EXPECT_EQ(ref.last, c.last) << c.text;
            EXPECT_EQ(ref.offset, c.offset) << c.text;
            EXPECT_EQ(ref.period, c.period) << c.text;
        }
    }
}

const char* const kBad[] = {
    "",
    "[0-1]",          // no base name
    "Acc[0-1",        // unclosed
    "Acc[0-1]x",      // text after the brackets
    "Acc]",
    "Acc[[0-1]]",
    "Acc[3-1]",       // a > b: an empty set
    "Acc[1-]",        // too short
    "Acc[-3]",
    "Acc[-]",
    "Acc[:]",
    "Acc[1:]",
    "Acc[:0-1]",
    "Acc[a-b]",
    "Acc[0-1-2]",
    "Acc[ 0-1]",
    "Acc[%0]",        // period 1 to 16777215
    "Acc[%16777216]",
    "Acc[%]",
    "Acc[0-1%]",
    "Acc[0-1%2%3]",
    "Acc[%-4]",
    "Acc[0-1024]",    // more than the set limit
    "Acc[0-99999999999]",
    "Acc[99999999999:0-1]",
};

TEST(TextureReferenceTest, BadReferencesAreRefusedWithAReason)
{
    for (const char* text : kBad)
    {
        SKeTextureReference ref;
        std::string error;
        EXPECT_FALSE(keParseTextureReference(text, true, ref, error)) << text;
        // A refusal must also fill in the error text, so a bare false is not enough.
        EXPECT_NE(error.find("bad texture reference"), std::string::npos) << text;
    }
}

TEST(TextureReferenceTest, SetMembersAreNamedFromTheirFirstIndex)
{
    SKeTextureReference ref;
    std::string error;
    ASSERT_TRUE(keParseTextureReference("Acc[1:2-4]", false, ref, error));
    EXPECT_EQ(keTextureSetMemberName(ref, 0), "Acc[2]");
    // The position is added to the first index, 2 + 2 = 4; the offset of 1 plays no part in the
    // name.
    EXPECT_EQ(keTextureSetMemberName(ref, 2), "Acc[4]");
    ASSERT_TRUE(keParseTextureReference("Acc[]", false, ref, error));
    EXPECT_EQ(keTextureSetMemberName(ref, 1), "Acc[1]");
}
} // namespace
