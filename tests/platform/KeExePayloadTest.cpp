#include "platform/KeExePayload.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{

class ExePayload : public testing::Test
{
protected:
    void SetUp() override
    {
        path = fs::temp_directory_path() /
               ("kest-payload-" +
                std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        write(std::vector<uint8_t>(100, 0x7f)); // stands for the executable image
    }
    void TearDown() override { fs::remove(path); }

    void write(const std::vector<uint8_t>& bytes, std::ios::openmode mode = std::ios::trunc)
    {
        std::ofstream out(path, std::ios::binary | mode);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    fs::path path;
};

TEST_F(ExePayload, AppendedPayloadReadsBack)
{
    // A file without a trailer yields nothing, so the find after the append can only succeed
    // because of the append.
    EXPECT_FALSE(keFindExePayload(path));
    const std::vector<uint8_t> payload{'P', 'K', 3, 4, 9, 8, 7};
    std::string error;
    ASSERT_TRUE(keAppendExePayload(path, payload, &error)) << error;
    const auto where = keFindExePayload(path);
    ASSERT_TRUE(where);
    EXPECT_EQ(where->offset, 100u);
    EXPECT_EQ(where->length, payload.size());
    std::vector<uint8_t> back;
    ASSERT_TRUE(keReadExePayload(path, back, &error)) << error;
    EXPECT_EQ(back, payload);
}

TEST_F(ExePayload, DamagedPayloadsAreRejected)
{
    const std::vector<uint8_t> payload(64, 0x11);
    ASSERT_TRUE(keAppendExePayload(path, payload, nullptr));
    // Flip one payload byte: the checksum catches it.
    {
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        // The payload fills bytes 100 to 163 of the file, so this hits its 21st byte and turns
        // 0x11 into 0x12.
        f.seekp(120);
        f.put(0x12);
    }
    std::vector<uint8_t> back;
    std::string error;
    EXPECT_FALSE(keReadExePayload(path, back, &error));
    EXPECT_NE(error.find("checksum"), std::string::npos);
    EXPECT_TRUE(back.empty());
}

TEST_F(ExePayload, TrailerClaimingMoreThanTheFileIsIgnored)
{
    std::vector<uint8_t> lying(16, 0);
    auto trailer = keMakePayloadTrailer(lying);
    trailer[8 + 5] = 0x40; // length far beyond the file
    // Append mode keeps the 100 filler bytes, which the default mode would truncate. The 16 bytes
    // the trailer was made for are never written.
    write(trailer, std::ios::app);
    EXPECT_FALSE(keFindExePayload(path));
    std::vector<uint8_t> back;
    EXPECT_FALSE(keReadExePayload(path, back, nullptr));
    EXPECT_FALSE(keFindExePayload((path.string() + ".missing")));
}

} // namespace
