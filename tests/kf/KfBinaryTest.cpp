/*
 * Checks how binary KF bytes become a document, and that malformed bytes give no document and a
 * log message. KfBinaryBuilder writes big-endian words and fills in each chunk size when the chunk
 * is closed; kfParse turns the bytes into a tree, which the tests read back with the lookup and
 * sampling functions. The valid file from sampleFile serves the tree, reload and truncation tests,
 * while loadError gives the header and malformed-file tests their log text. The last test checks
 * kfSwapWords on plain buffers.
 */
#include "kf/KfBinary.h"

#include "KfTestSupport.h"
#include "kf/KfDocument.h"
#include "kf/KfSample.h"
#include "kf/KfWriter.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace
{

using B = KfBinaryBuilder;

// Expects the parse to fail and returns what was logged meanwhile. The capture has to exist before
// kfParse runs, and the check is non-fatal, so the caller gets the text even when a file loads
// unexpectedly.
std::string loadError(std::vector<uint8_t> bytes)
{
    KeLogCapture log;
    EXPECT_FALSE(kfParse(std::move(bytes)));
    return log.text();
}

TEST(KfBinaryHeader, ShortFilesAndSizeMismatchFail)
{
    EXPECT_THAT(loadError(kfBytes("FORM\0\0\0\3KST")), HasSubstr("Error, file size < 12 bytes\n"));
    auto bytes = B::file().finish();
    // Byte 7 is the low byte of the big-endian FORM size. An empty file has size 4, for KSTF
    // alone, so this writes 3 while the buffer still holds 12 bytes.
    bytes[7] -= 1;
    const std::string log = loadError(bytes);
    EXPECT_THAT(log, HasSubstr("Error, KF binary FORM size mismatch file size\n"));
    EXPECT_THAT(log, HasSubstr("Error, Not a KF file\n"));
}

TEST(KfBinaryHeader, TwelveByteFileIsAnEmptyRoot)
{
    // FORM, the size word and KSTF take exactly 12 bytes, so this is the shortest input that
    // passes the size check.
    auto doc = kfParse(B::file().finish());
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->form, KF_FORM_BINARY);
    EXPECT_EQ(kfChildCount(doc->root), 0u);
}

TEST(KfBinaryHeader, FormWithAnotherTypeIsReadAsText)
{
    auto doc = kfParseString("FORMxxxxKSTX\nv I4 5\n");
    ASSERT_FALSE(doc); // "FORMxxxxKSTX" is one token
    // This also starts with FORM, but bytes 8 to 11 hold 1234 where a binary file has KSTF, so the
    // line is read as an ordinary I4 value.
    doc = kfParseString("FORM I4 1234\nv I4 5\n");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->form, KF_FORM_TEXT);
    EXPECT_EQ(kfInt(kfFind(doc->root, "FORM")), 1234);
    EXPECT_EQ(kfInt(kfFind(doc->root, "v")), 5);
}

// The first AVAL holds tag 0, count 10 and one float, a RUN of ten frames; the second holds tag 1,
// count 3 and three floats, a DAT group. Scene is the only top-level chunk and reaches the end of
// the file, which the truncation test relies on.
std::vector<uint8_t> sampleFile()
{
    return B::file()
        .begin("NODE")
        .name("Scene")
        .begin("NVAL")
        .name("abcd")
        .word(KF_FP)
        .fp(1.5f)
        .fp(2.5f)
        .end()
        .begin("NVAL")
        .name("s")
        .word(KF_STR)
        .name("hi")
        .end()
        .begin("NARR")
        .name("pos")
        .word(KF_FP_C)
        .begin("AVAL")
        .word(0)
        .word(10)
        .fp(2.0f)
        .end()
        .begin("AVAL")
        .word(1)
        .word(3)
        .fp(0)
        .fp(10)
        .fp(20)
        .end()
        .end()
        .begin("NODE")
        .name("empty")
        .end()
        .begin("NARR")
        .name("none")
        .word(KF_I4)
        .end()
        .end()
        .finish();
}

TEST(KfBinary, ReadsTheTreeInPlace)
{
    std::vector<uint8_t> bytes = sampleFile();
    // A name of exactly four characters is followed by four NUL bytes.
    const std::vector<uint8_t> abcd = {'a', 'b', 'c', 'd', 0, 0, 0, 0, 0, 0, 0, KF_FP};
    // The three zero bytes after the padding are the high bytes of the big-endian type word, so
    // the pattern pins both the padding and where the type starts.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), abcd.begin(), abcd.end()), bytes.end());

    auto doc = kfParse(bytes);
    ASSERT_TRUE(doc);
    const KfNode* scene = kfFind(doc->root, "Scene");
    ASSERT_EQ(kfChildCount(scene), 5u);
    const KfNode* value = kfFind(scene, "abcd");
    EXPECT_EQ(value->count, 2u);
    EXPECT_FLOAT_EQ(kfFloatItem(value, 1), 2.5f);
    EXPECT_STREQ(kfString(kfFind(scene, "s")), "hi");
    EXPECT_EQ(kfCount(kfFind(scene, "s")), 2u);

    const KfNode* pos = kfFind(scene, "pos");
    ASSERT_EQ(kfElementCount(pos), 2u);
    EXPECT_EQ(kfElement(pos, 0)->count, 10u);
    EXPECT_EQ(kfElement(pos, 1)->count, 3u);
    // Halfway between frames 0 and 1 the RUN stays at 2 and the DAT track gives (0 + 10) / 2 = 5.
    EXPECT_EQ(KF_FP2_Lerp(pos, 0.5f), (KfFloat2{2.0f, 5.0f}));

    EXPECT_EQ(kfFind(scene, "empty")->kind, KF_NODE);
    EXPECT_EQ(kfChildCount(kfFind(scene, "empty")), 0u);
    EXPECT_EQ(kfElementCount(kfFind(scene, "none")), 0u);

    // Names and data point into the document's own buffer.
    const uint8_t* begin = doc->fileBuffer.data();
    const auto* name = reinterpret_cast<const uint8_t*>(value->name);
    EXPECT_TRUE(name >= begin && name < begin + doc->fileBuffer.size());
}

TEST(KfBinary, SameBytesLoadTwiceIntoIndependentDocuments)
{
    const std::vector<uint8_t> bytes = sampleFile();
    auto first = kfParse(bytes);
    auto second = kfParse(bytes);
    ASSERT_TRUE(first && second);
    const KfNode* a = kfFind(kfFind(first->root, "Scene"), "abcd");
    const KfNode* b = kfFind(kfFind(second->root, "Scene"), "abcd");
    EXPECT_NE(a->data, b->data);
    EXPECT_EQ(kfFloat(a), kfFloat(b));
    EXPECT_EQ(kfFloat(a), 1.5f);
}

// The literal has five bytes, abc and two NULs, and raw adds no padding, so the first chunk holds
// 4 + 4 + 5 = 13 bytes. The second chunk then starts at file offset 12 + 8 + 13 = 33 and its float
// at 49, neither a multiple of four.
TEST(KfBinary, WordsAfterAnUnpaddedStringAreReadAligned)
{
    auto bytes = B::file()
                     .begin("NVAL")
                     .name("s")
                     .word(KF_STR)
                     .raw(std::string_view("abc\0", 5))
                     .end()
                     .begin("NVAL")
                     .name("v")
                     .word(KF_FP)
                     .fp(4.0f)
                     .end()
                     .finish();
    auto doc = kfParse(bytes);
    ASSERT_TRUE(doc);
    EXPECT_STREQ(kfString(kfFind(doc->root, "s")), "abc");
    EXPECT_EQ(kfFloat(kfFind(doc->root, "v")), 4.0f);
}

struct MalformedCase
{
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
};

class KfBinaryMalformed : public ::testing::TestWithParam<MalformedCase>
{
};

TEST_P(KfBinaryMalformed, FailsCleanlyWithItsMessage)
{
    EXPECT_THAT(loadError(GetParam().bytes), HasSubstr(GetParam().message)) << GetParam().what;
}

// Leaves each node open and lets finish close them from the innermost outwards, so each size
// covers the nodes inside it. With two levels the inner size is 4, its name alone, and the outer
// is 4 + 12 = 16.
std::vector<uint8_t> nestedNodes(int levels)
{
    B b = B::file();
    for (int i = 0; i < levels; ++i)
        b.begin("NODE").name("n");
    return b.finish();
}

// Chunk IDs are logged as big-endian words, so JUNK appears as 0x4a554e4b. The argument of end
// makes a size differ from the bytes written. In the case of an AVAL beyond its array, the chunk
// claims 12 bytes while the array, shortened by 8, has 4 left for it; in the node case the value
// claims 16 where 12 remain. Extra words keep both claims inside the file, so the enclosing
// chunk's bound is what gets tested. The long DAT group needs two header words plus five values, 7
// in all, and has 3.
INSTANTIATE_TEST_SUITE_P(
    Files, KfBinaryMalformed,
    ::testing::Values(
        MalformedCase{"unknown chunk", B::file().begin("JUNK").end().finish(),
                      "unknown chunk ID 0x4a554e4b\n"},
        MalformedCase{"AVAL outside an array", B::file().begin("AVAL").end().finish(),
                      "unknown chunk ID 0x4156414c\n"},
        MalformedCase{"non-AVAL in an array",
                      B::file().begin("NARR").name("a").word(KF_I4).begin("NVAL").end().finish(),
                      "expected AVAL chunk, found 0x4e56414c\n"},
        MalformedCase{"AVAL beyond its array",
                      B::file()
                          .begin("NARR")
                          .name("a")
                          .word(KF_I4)
                          .begin("AVAL")
                          .word(1)
                          .end(8)
                          .word(0)
                          .word(0)
                          .end(-8)
                          .finish(),
                      "exceed array size at level 0\n"},
        MalformedCase{"chunk beyond its node",
                      B::file()
                          .begin("NODE")
                          .name("n")
                          .begin("NVAL")
                          .name("v")
                          .word(KF_I4)
                          .word(1)
                          .end(4)
                          .end()
                          .word(0)
                          .finish(),
                      "exceed chunk size at level 1\n"},
        MalformedCase{
            "chunk size beyond the file",
            B::file().begin("NVAL").name("v").word(KF_I4).word(1).end(0x7fffff00).finish(),
            "exceed chunk size at level 0\n"},
        MalformedCase{"truncated chunk header", B::file().raw("NOD").finish(),
                      "exceed chunk size at level 0\n"},
        MalformedCase{"name without NUL", B::file().begin("NODE").raw("abcd").end().finish(),
                      "is not terminated in the chunk\n"},
        MalformedCase{"padding beyond the chunk",
                      B::file().begin("NODE").raw(std::string_view("ab\0", 3)).end().finish(),
                      "exceeds the chunk\n"},
        MalformedCase{"no room for the type", B::file().begin("NVAL").name("abc").end().finish(),
                      "has no room for"},
        MalformedCase{"unknown type code", B::file().begin("NVAL").name("v").word(9).end().finish(),
                      "unknown value type 9"},
        MalformedCase{"STR without NUL",
                      B::file().begin("NVAL").name("s").word(KF_STR).raw("abcd").end().finish(),
                      "STR data at offset"},
        MalformedCase{
            "DAT group longer than its data",
            B::file().begin("NVAL").name("t").word(KF_FP_C).word(1).word(5).fp(1).end().finish(),
            "FP_C group at word 0 needs 7 words, only 3 left"},
        MalformedCase{"bad group tag",
                      B::file()
                          .begin("NARR")
                          .name("t")
                          .word(KF_FP_C)
                          .begin("AVAL")
                          .word(2)
                          .word(1)
                          .fp(1)
                          .end()
                          .finish(),
                      "FP_C group tag 2 at word 0 is neither 0 (RUN) nor 1 (DAT)"},
        MalformedCase{"group without count",
                      B::file().begin("NVAL").name("t").word(KF_FP_C).word(0).end().finish(),
                      "has no count"},
        MalformedCase{"too deep", nestedNodes(20), "nests deeper than 19 levels"}));

// Together with the twenty-level case above, this fixes the limit at exactly 19 nodes below the
// root.
TEST(KfBinary, NineteenNestedNodesLoad)
{
    EXPECT_TRUE(kfParse(nestedNodes(19)));
}

// Every prefix of a valid file, with the header size patched to match,
// fails or loads without touching memory outside the buffer.
TEST(KfBinary, EveryTruncationFailsCleanly)
{
    const std::vector<uint8_t> whole = sampleFile();
    KeLogCapture log;
    // Twelve bytes would be a valid empty file, so the cuts start at 13. Each cut falls inside
    // Scene, whose own size is not patched, and therefore fails.
    for (size_t length = 13; length < whole.size(); ++length)
    {
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(length));
        // The FORM size leaves out its own ID and size word, 8 bytes. It has to match each cut, or
        // the parse would stop at the size mismatch and not reach the chunks.
        const auto size = static_cast<uint32_t>(length - 8);
        for (int i = 0; i < 4; ++i)
            bytes[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (24 - 8 * i));
        EXPECT_FALSE(kfParse(bytes)) << length;
    }
}

// A file past the size at which the load sizes its pools from its first
// part, sparse there (long tracks) and dense after (many short values), so
// the pools outgrow the guess: it reads back exactly as its text, and a cut
// late in the file still fails cleanly.
TEST(KfBinary, ALargeFileWhoseDensityChangesLoadsLikeItsText)
{
    std::string text = "{ Scene\n";
    for (int object = 0; object < 200; ++object)
    {
        // A 600-frame DAT track is 602 words, so 200 of them take 481,600 bytes, under half of the
        // 1 MiB checked below, yet they add few entries.
        text += "{ Sparse\nt FP_C [\nDAT 600";
        for (int i = 0; i < 600; ++i)
            text += " " + std::to_string(object + i);
        text += "\n]\n}\n";
    }
    for (int object = 0; object < 20000; ++object)
        text += "{ Dense\nv I4 " + std::to_string(object) + "\nt FP_C [\nRUN 2 1\n]\n}\n";
    text += "}\n";
    const KfDocumentPtr fromText = kfParseString(text);
    ASSERT_TRUE(fromText);
    const std::vector<uint8_t> binary = kfWriteBinary(*fromText);
    ASSERT_GT(binary.size(), size_t{1} << 20);
    const KfDocumentPtr fromBinary = kfParse(binary);
    ASSERT_TRUE(fromBinary);
    EXPECT_EQ(kfWriteText(*fromBinary), kfWriteText(*fromText));

    std::vector<uint8_t> cut(binary.begin(), binary.end() - 6);
    const auto size = static_cast<uint32_t>(cut.size() - 8);
    for (int i = 0; i < 4; ++i)
        cut[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (24 - 8 * i));
    KeLogCapture log;
    EXPECT_FALSE(kfParse(std::move(cut)));
}

// Word counts around the two-word step, at every byte offset: each word is
// reversed in its own place and nothing past the last word is touched.
TEST(KfBinary, SwapReversesEachWordInPlaceAtAnyOffset)
{
    for (size_t offset = 0; offset < 4; ++offset)
    {
        for (size_t words = 0; words <= 5; ++words)
        {
            std::vector<uint8_t> bytes(offset + words * 4 + 3);
            // The values differ from byte to byte; the longest buffer has 3 + 20 + 3 = 26 bytes,
            // so none wraps. With offset 1 and one word, 1 2 3 4 5 6 7 8 must become 1 5 4 3 2 6 7
            // 8.
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<uint8_t>(i + 1);
            std::vector<uint8_t> expected = bytes;
            for (size_t w = 0; w < words; ++w)
                std::reverse(expected.begin() + offset + w * 4,
                             expected.begin() + offset + w * 4 + 4);
            kfSwapWords(bytes.data() + offset, words);
            EXPECT_EQ(bytes, expected) << "offset " << offset << ", words " << words;
        }
    }
}

} // namespace
