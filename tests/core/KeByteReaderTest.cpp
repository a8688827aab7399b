/*
 * Reads integers, strings and sub-ranges from fixed byte arrays through one moving cursor, and
 * checks that a request past the end fails. Each step depends on where the one before left the
 * cursor.
 */
#include "core/KeByteReader.h"

#include <array>
#include <gtest/gtest.h>

namespace
{

TEST(ByteReader, ReadsBothByteOrdersAndStopsAtTheEnd)
{
    const std::array<uint8_t, 7> bytes{0x01, 0x02, 0x03, 0x04, 0xAA, 0xBB, 0xCC};
    KeByteReader r(bytes);
    uint32_t le = 0;
    ASSERT_TRUE(r.readLE(le));
    EXPECT_EQ(le, 0x04030201u);
    uint16_t be = 0;
    ASSERT_TRUE(r.readBE(be));
    EXPECT_EQ(be, 0xAABBu);
    uint32_t tooBig = 7;
    EXPECT_FALSE(r.readLE(tooBig));
    EXPECT_EQ(tooBig, 7u);
    EXPECT_EQ(r.offset(), 6u) << "a failed read leaves the cursor";
    EXPECT_FALSE(r.skip(2));
    EXPECT_TRUE(r.skip(1));
    EXPECT_TRUE(r.atEnd());
    EXPECT_FALSE(r.seek(8));
}

TEST(ByteReader, SubReadersAndStringsStayInsideTheirBounds)
{
    const std::array<uint8_t, 8> bytes{'a', 'b', 0, 'c', 'd', 'e', 'f', 'g'};
    KeByteReader r(bytes);
    std::string_view text;
    ASSERT_TRUE(r.readCString(text, 8));
    EXPECT_EQ(text, "ab");
    // The string took its NUL too, so this covers bytes 3 to 5 and moves the parent to 6, leaving
    // two.
    auto sub = r.sub(3);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->size(), 3u);
    EXPECT_FALSE(sub->readCString(text, 100)) << "no NUL inside the sub-range";
    EXPECT_FALSE(r.sub(3));
    EXPECT_TRUE(r.sub(2));
}

} // namespace
