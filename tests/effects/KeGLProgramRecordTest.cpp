// Cached program records: what a warm start reads back from the shader
// cache. Whole records read back as written; anything damaged is refused
// with a reason, never trusted.
#include "render/gl/KeGLProgramRecord.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace
{

// A record with a pixel stage and no vertex stage, so both states of an optional stage are
// covered. Its fixed sizes also serve the offsets in the damage test.
SKeGLProgramRecord sampleRecord()
{
    SKeGLProgramRecord record;
    record.renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    record.version = "4.5 (Compatibility Profile) Mesa 22.3.6";
    record.binaryFormat = 0x8e2c;
    record.binary = {1, 2, 3, 4, 5, 6, 7};
    SKeShaderReflection pixel;
    SKeShaderConstant tint;
    tint.name = tint.glName = "tint";
    tint.registerIndex = 2;
    tint.rows = 4;
    pixel.constants.push_back(tint);
    SKeShaderConstant diffuse;
    diffuse.name = "diffuse";
    // Unlike tint, this constant has different values in name and glName, so a mix-up of the two
    // would be noticed.
    diffuse.glName = "SPIRV_Cross_Combineddiffuse";
    diffuse.kind = EKeConstantKind::Sampler;
    pixel.constants.push_back(diffuse);
    record.pixel = pixel;
    return record;
}

TEST(GLProgramRecord, ReadsBackWhatWasWritten)
{
    const SKeGLProgramRecord record = sampleRecord();
    const std::vector<uint8_t> bytes = keWriteGLProgramRecord(record);
    SKeGLProgramRecord back;
    std::string error;
    ASSERT_TRUE(keReadGLProgramRecord(bytes, back, error)) << error;
    EXPECT_EQ(back.renderer, record.renderer);
    EXPECT_EQ(back.version, record.version);
    EXPECT_EQ(back.binaryFormat, record.binaryFormat);
    EXPECT_EQ(back.binary, record.binary);
    EXPECT_FALSE(back.vertex);
    ASSERT_TRUE(back.pixel);
    ASSERT_EQ(back.pixel->constants.size(), 2u);
    EXPECT_EQ(back.pixel->constants[1].glName, "SPIRV_Cross_Combineddiffuse");
    EXPECT_EQ(back.pixel->constants[1].kind, EKeConstantKind::Sampler);
    EXPECT_EQ(back.pixel->constants[0].registerIndex, 2);
    // Writing the record again covers the written fields that are not compared one by one above.
    EXPECT_EQ(keWriteGLProgramRecord(back), bytes);
}

// Each case damages one spot of a whole record and expects the message of the check that should
// catch it, so the order of the reader's checks matters too.
TEST(GLProgramRecord, DamagedRecordsAreRefused)
{
    const std::vector<uint8_t> whole = keWriteGLProgramRecord(sampleRecord());
    struct SDamage
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    auto with = [&](size_t at, uint8_t value)
    {
        std::vector<uint8_t> bytes = whole;
        bytes[at] = value;
        return bytes;
    };
    std::vector<uint8_t> longer = whole;
    longer.push_back(0);
    // Offset of the binary's length field: 8 head bytes, two strings with a 4-byte length before
    // each, and the 4-byte format. With the sample's strings of 32 and 39 characters this is 91.
    const size_t binaryLength =
        8 + 4 + sampleRecord().renderer.size() + 4 + sampleRecord().version.size() + 4;
    // Lengths have their low byte first. For the binary of 7 bytes, 0x10 in byte 2 gives 0x100007,
    // within the limit but longer than the file. In byte 3 it gives 0x10000007, which the size
    // limit refuses earlier with the head message. The stage flag follows the length field and the
    // 7 binary bytes.
    const SDamage damages[] = {
        {"empty", {}, "not a program record"},
        {"wrong magic", with(0, 'X'), "not a program record"},
        {"renderer longer than the file", with(8 + 3, 0x7f), "damaged program record head"},
        {"binary longer than the file", with(binaryLength + 2, 0x10),
         "program record binary cut short"},
        {"binary past the size limit", with(binaryLength + 3, 0x10), "damaged program record head"},
        {"cut in the constants", std::vector<uint8_t>(whole.begin(), whole.end() - 3),
         "damaged program record constant table"},
        {"stage flag neither 0 nor 1", with(binaryLength + 4 + 7, 2),
         "damaged program record constant table"},
        {"trailing byte", longer, "bytes after the program record"},
    };
    for (const SDamage& d : damages)
    {
        SKeGLProgramRecord out;
        std::string error;
        EXPECT_FALSE(keReadGLProgramRecord(d.bytes, out, error)) << d.what;
        EXPECT_EQ(error, d.error) << d.what;
    }
}

// The fuzzer's seed must be a whole record, or the fuzzer starts from nothing.
TEST(GLProgramRecord, FuzzSeedIsAWholeRecord)
{
    // If the file cannot be opened, bytes stays empty and the reader refuses it, so a missing seed
    // fails the test.
    std::ifstream in(std::string(KEST_SOURCE_DIR) + "/fuzz/effects/corpus/program/seed.glprog",
                     std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    SKeGLProgramRecord record;
    std::string error;
    ASSERT_TRUE(keReadGLProgramRecord(bytes, record, error)) << error;
    // The seed must also match what the writer produces now, byte for byte; when the format
    // changes, the seed has to be renewed with it.
    EXPECT_EQ(keWriteGLProgramRecord(record), bytes);
}

// The name is the key under which a record is found again, so equal modules must give equal names.
TEST(GLProgramRecord, NamesFollowBothModules)
{
    const std::vector<uint8_t> a = {1, 2, 3, 4}, b = {5, 6, 7, 8};
    const std::string ab = keGLProgramRecordName(a, b);
    EXPECT_TRUE(ab.starts_with("program!"));
    EXPECT_TRUE(ab.ends_with(".glprog"));
    EXPECT_EQ(ab, keGLProgramRecordName(a, b));
    // The order of the modules counts, and a missing second module gives yet another name.
    // Otherwise different programs would share one record.
    EXPECT_NE(ab, keGLProgramRecordName(b, a));
    EXPECT_NE(ab, keGLProgramRecordName(a, {}));
}

} // namespace
