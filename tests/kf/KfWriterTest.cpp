#include "kf/KfWriter.h"

#include "KfTestSupport.h"

#include <gtest/gtest.h>

namespace
{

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
    EXPECT_EQ(kfWriteBinary(*loaded), binary);
}

TEST(KfWriter, EmptyNumericValuesPrintOnlyNameAndType)
{
    auto doc = kfParse(KfBinaryBuilder::file().begin("NVAL").name("v").word(KF_FP).end().finish());
    ASSERT_TRUE(doc);
    EXPECT_EQ(kfWriteText(*doc), "v FP\n");
}

} // namespace
