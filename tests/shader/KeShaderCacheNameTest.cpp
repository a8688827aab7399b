/*
 * Pins down how a shader's cache file name is formed, from the macro list through the sorted macro
 * text and its 160-bit digest to the base32 symbols. The first tests check these steps alone
 * against fixed values, and later ones put folder, base name, entry point and digest together.
 * Cache files outlive the program, so a change in these results would leave existing files
 * unreachable under their old names. The text scan that finds a source's includes is tested here
 * too.
 */
#include "shader/KeShaderCacheName.h"

#include "shader/KeMacroDigest.h"
#include "shader/KeShaderIncludes.h"
#include "shader/SShaderMacro.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace
{

std::string hex(const std::array<uint8_t, 20>& bytes)
{
    std::string text;
    // Room for two hex digits and the terminating zero that snprintf writes.
    char pair[3];
    for (uint8_t byte : bytes)
    {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

struct DigestCase
{
    const char* text;
    const char* digestHex;
    const char* symbols;
};

class MacroDigestTest : public testing::TestWithParam<DigestCase>
{
};

TEST_P(MacroDigestTest, MatchesTheCheckValues)
{
    const DigestCase& c = GetParam();
    const auto bytes = keDigestBytes(keMacroDigest160(std::string_view(c.text), 0));
    EXPECT_EQ(hex(bytes), c.digestHex);
    // value_or turns a refused encoding into a failed comparison instead of an exception.
    EXPECT_EQ(keEncodeBase32(bytes).value_or(""), c.symbols);
    EXPECT_EQ(keMacroSymbols(c.text, 0), c.symbols);
}

// The first symbols can be checked by hand. 0x17 is 00010111, whose top five bits are 2, and as
// the symbol 1 stands for zero, 2 is written as 3. For abc, 0x02 begins with five zero bits, hence
// 1.
INSTANTIATE_TEST_SUITE_P(CheckValues, MacroDigestTest,
                         testing::Values(DigestCase{"", "17f715113f22653289bb502abfef08dc1e8128d5",
                                                    "3ZVJB5AZ5AKM63EVB1PCZVS9VHG93B7P"},
                                         DigestCase{"abc",
                                                    "0294866584a92922df9751779f2ae9145dfc4037",
                                                    "1BB9DTD5P5NK6RWRB6VTYBRA3JFZSH2R"}));

TEST(MacroDigest, EveryTailLengthAndTheSeedChangeTheDigest)
{
    // One to three trailing bytes each take their own branch.
    std::vector<SKeDigest160> seen;
    // Lengths 4 to 8 leave tails of 0, 1, 2, 3 and 0 bytes after whole 4-byte blocks.
    for (std::string_view text : {"abcd", "abcde", "abcdef", "abcdefg", "abcdefgh"})
        seen.push_back(keMacroDigest160(text, 0));
    seen.push_back(keMacroDigest160(std::string_view("abcd"), 1));
    for (size_t i = 0; i < seen.size(); ++i)
        for (size_t j = i + 1; j < seen.size(); ++j)
            EXPECT_NE(seen[i], seen[j]) << i << " " << j;
}

// Five bytes are 40 bits and give eight symbols of five bits. Four bytes are 32 bits, which five
// does not divide, so they are refused instead of padded.
TEST(Base32, EncodesWholeGroupsMostSignificantBitFirst)
{
    const uint8_t zeros[5] = {};
    EXPECT_EQ(keEncodeBase32(zeros).value(), "11111111");
    const uint8_t ones[5] = {0xff, 0xff, 0xff, 0xff, 0xff};
    EXPECT_EQ(keEncodeBase32(ones).value(), "ZZZZZZZZ");
    const uint8_t top[5] = {0x08, 0, 0, 0, 0}; // value 1 in the first symbol
    EXPECT_EQ(keEncodeBase32(top).value(), "21111111");
    const uint8_t four[4] = {};
    EXPECT_FALSE(keEncodeBase32(four));
}

TEST(ShaderMacros, SortByNameThenDefinitionBytewise)
{
    // The empty name ends the list, so Z is dropped and six of the eight remain. A null definition
    // counts as empty. Bytes compare as unsigned: "10" comes before "2", and \xc3 comes last,
    // where a signed comparison would put it first.
    const SKeShaderDefine defines[] = {{"B", "1"},    {"A", "2"},  {"A", nullptr}, {"AB", "0"},
                                       {"\xc3", "x"}, {"A", "10"}, {"", "end"},    {"Z", "after"}};
    const SShaderMacroList macros = keSortedMacros(defines);
    ASSERT_EQ(macros.size(), 6u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"A", ""}, {"A", "10"}, {"A", "2"}, {"AB", "0"}, {"B", "1"}, {"\xc3", "x"}};
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(macros[i].name, expected[i].first) << i;
        EXPECT_EQ(macros[i].definition, expected[i].second) << i;
    }
    EXPECT_EQ(keMacroText(macros), "A ~A 10~A 2~AB 0~B 1~\xc3 x~");
    EXPECT_TRUE(keSortedMacros(nullptr).empty());
    EXPECT_EQ(keMacroText({}), "");
}

// The table has 40 slots, and the last must keep a null name to mark the end. A fortieth macro is
// therefore refused instead of taking the terminator's place.
TEST(ShaderMacros, TheDefineTableHoldsAtMost39AndItsTerminator)
{
    SShaderMacroList macros;
    for (int i = 0; i < 39; ++i)
        macros.push_back({"M" + std::to_string(i), "1"});
    SKeShaderDefineTable table;
    ASSERT_TRUE(keFillDefineTable(macros, table));
    EXPECT_STREQ(table[38].name, "M38");
    EXPECT_EQ(table[39].name, nullptr);
    macros.push_back({"M39", "1"});
    EXPECT_FALSE(keFillDefineTable(macros, table));
}

struct PathCase
{
    const char* file;
    const char* dir;
    const char* base;
    const char* folder;
};

class ShaderPathTest : public testing::TestWithParam<PathCase>
{
};

TEST_P(ShaderPathTest, FollowsIrrlichtsDirectoryAndBaseNameRules)
{
    const PathCase& c = GetParam();
    EXPECT_EQ(keShaderFileDir(c.file), c.dir);
    EXPECT_EQ(keShaderFileBase(c.file), c.base);
    EXPECT_EQ(keLastFolder(keShaderFileDir(c.file)), c.folder);
}

// A bare file name gets the folder ".". One extension is removed, so Gamma.fx stays, a backslash
// separates like a slash, and the dot in my.dir is not taken for an extension.
INSTANTIATE_TEST_SUITE_P(
    Paths, ShaderPathTest,
    testing::Values(PathCase{"shadersPP/Gamma.hlsl", "shadersPP", "Gamma", "shadersPP"},
                    PathCase{"Gamma.hlsl", ".", "Gamma", "."},
                    PathCase{"/data/shadersPP/Gamma.fx.hlsl", "/data/shadersPP", "Gamma.fx",
                             "shadersPP"},
                    PathCase{"data\\surf\\Lw.hlsl", "data\\surf", "Lw", "surf"},
                    PathCase{"my.dir/NoExtension", "my.dir", "NoExtension", "my.dir"}));

TEST(CacheFileName, MatchesTheDocumentedExample)
{
    // The parts are last folder, base name, entry point and digest, joined by "!", with .vso or
    // .pso chosen by the stage flag.
    EXPECT_EQ(keCacheFileName("shadersPP/Gamma.hlsl", "vs_main", "", true, "shadersCache"),
              "shadersPP!Gamma!vs_main!3ZVJB5AZ5AKM63EVB1PCZVS9VHG93B7P.vso");
    EXPECT_EQ(keCacheFilePath("shadersPP/Gamma.hlsl", "ps_main", "", false, "shadersCache"),
              "shadersCache/shadersPP!Gamma!ps_main!3ZVJB5AZ5AKM63EVB1PCZVS9VHG93B7P.pso");
}

// Both sources lie in a folder next to the cache folder, so the way there stays out of the name
// and the digest is the one with seed 0. A trailing slash on the cache folder makes no difference.
// A cache can thus move along with its data.
TEST(CacheFileName, SourcesBesideTheCacheKeepTheirNamesWhereverTheDataLies)
{
    const std::string relative =
        keCacheFileName("data/shadersPP/Gamma.hlsl", "vs_main", "A 1~", true, "data/shadersCache");
    const std::string absolute = keCacheFileName("/srv/demo/shadersPP/Gamma.hlsl", "vs_main",
                                                 "A 1~", true, "/srv/demo/shadersCache/");
    EXPECT_EQ(relative, absolute);
    EXPECT_EQ(relative, "shadersPP!Gamma!vs_main!" + keMacroSymbols("A 1~", 0) + ".vso");
}

// These sources sit one level deeper, under a and b, with the same last folder. Equal prefixes and
// equal lengths leave the digest part to tell them apart; with equal names, one shader would take
// the other's cache file.
TEST(CacheFileName, SameFolderNameInTwoPlacesGivesTwoNames)
{
    const std::string first =
        keCacheFileName("data/a/shaders/X.hlsl", "main", "", false, "data/shadersCache");
    const std::string second =
        keCacheFileName("data/b/shaders/X.hlsl", "main", "", false, "data/shadersCache");
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.starts_with("shaders!X!main!"));
    EXPECT_TRUE(second.starts_with("shaders!X!main!"));
    EXPECT_EQ(first.size(), second.size());
}

struct ScanCase
{
    const char* name;
    const char* text;
    std::vector<std::string> includes;
};

class IncludeScanTest : public testing::TestWithParam<ScanCase>
{
};

TEST_P(IncludeScanTest, FindsQuotedIncludesWithALineEnd)
{
    EXPECT_EQ(keScanIncludeNames(GetParam().text), GetParam().includes);
}

// The scan reads lines, not syntax, so an include inside a comment is listed as well. A line
// counts once \n or \r closes it, which leaves out an unterminated last line, and both quotes must
// stand on the line of the #include.
INSTANTIATE_TEST_SUITE_P(
    Lines, IncludeScanTest,
    testing::Values(
        ScanCase{"plain",
                 "#include \"a.hlsl\"\n#include \"b.hlsl\"\r\nfloat x;\n",
                 {"a.hlsl", "b.hlsl"}},
        ScanCase{"lastLineWithoutEnd", "#include \"a.hlsl\"\n#include \"last.hlsl\"", {"a.hlsl"}},
        ScanCase{"commentedOut",
                 "// #include \"old.hlsl\"\n/* #include \"c.hlsl\" */\n",
                 {"old.hlsl", "c.hlsl"}},
        ScanCase{"angleBrackets", "#include <system.hlsl>\n", {}},
        ScanCase{"oneQuote", "#include \"broken.hlsl\n", {}},
        ScanCase{"quoteOnTheNextLine", "#include\n\"next.hlsl\"\n", {}},
        ScanCase{"carriageReturnOnly",
                 "#include \"mac.hlsl\"\r#include \"x.hlsl\"\r",
                 {"mac.hlsl", "x.hlsl"}},
        ScanCase{"backslashesKept", "#include \"sub\\inc.hlsl\"\n", {"sub\\inc.hlsl"}}),
    [](const testing::TestParamInfo<ScanCase>& param) { return std::string(param.param.name); });

// Letters, digits and the underscore stay as they are, while a dot, slash or backslash becomes %
// and its hex code, as in %2E for a dot. An entry point name therefore cannot add a path step to
// the file name.
TEST(CacheName, EntryPointsNeverLeaveTheCacheFolder)
{
    EXPECT_EQ(keCacheEntryPointName("mainPS_2"), "mainPS_2");
    EXPECT_EQ(keCacheEntryPointName("../x"), "%2E%2E%2Fx");
    EXPECT_EQ(keCacheEntryPointName("a\\b"), "a%5Cb");
    const std::string name =
        keCacheFileName("shaders/Lpp.hlsl", "../../etc/passwd", "", true, "cache");
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
}

} // namespace
