/*
 * Checks a fixed-capacity table that maps integer ids to untyped record pointers. Inserts and
 * removals return 0 or -1, and the reason for a refusal is kept as text in the table itself until
 * another failure replaces it. The tests therefore read that text straight after the call they
 * mean, and also check which calls must leave it alone. The records stay the caller's, so the
 * tests store addresses of plain ints.
 */
#include "scene/KeIdTable.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

class KeIdTableTest : public ::testing::Test
{
protected:
    KeIdTablePtr table = keIdTableCreate(KE_ID_TABLE_CAPACITY);
    // The values do not matter. The two ints give two distinct addresses, so a test can tell which
    // record a slot holds.
    int a = 1;
    int b = 2;
};

struct RangeCase
{
    int32_t id;
    const char* message;
};

TEST_F(KeIdTableTest, OutOfRangeIdsFailEveryOperationWithTheirMessage)
{
    // The capacity is 1000, so valid ids run from 0 to 999 and 1000 is the first one refused.
    const RangeCase cases[] = {
        {-1, "invalid negative ID -1"},
        {1000, "invalid ID 1000 greater or equals than 1000"},
        {5000, "invalid ID 5000 greater or equals than 1000"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(keIdTableInsert(*table, c.id, &a), -1) << c.id;
        EXPECT_STREQ(keIdLastError(table.get()), c.message);
        // Replaces the last error with the message for 999999. Without this, the check below could
        // pass on text left by the insert, even if the get reported nothing.
        keIdTableInsert(*table, 999999, &a);
        EXPECT_EQ(keIdTableGet(*table, c.id), nullptr);
        EXPECT_STREQ(keIdLastError(table.get()), c.message);
        keIdTableInsert(*table, 999999, &a);
        EXPECT_EQ(keIdTableRemove(*table, c.id), -1);
        EXPECT_STREQ(keIdLastError(table.get()), c.message);
    }
    // Refused inserts must not raise the highest id, which is 0 for a table that never held a
    // record.
    EXPECT_EQ(keIdTableHighest(*table), 0);
}

TEST_F(KeIdTableTest, LastValidIdIsUsable)
{
    ASSERT_EQ(keIdTableInsert(*table, 999, &a), 0);
    EXPECT_EQ(keIdTableGet(*table, 999), &a);
    EXPECT_EQ(keIdTableHighest(*table), 999);
    EXPECT_EQ(keIdTableRemove(*table, 999), 0);
    EXPECT_EQ(keIdTableGet(*table, 999), nullptr);
}

TEST_F(KeIdTableTest, SecondInsertOfAnIdFailsAndKeepsTheFirstRecord)
{
    ASSERT_EQ(keIdTableInsert(*table, 12, &a), 0);
    EXPECT_EQ(keIdTableInsert(*table, 12, &b), -1);
    EXPECT_STREQ(keIdLastError(table.get()), "id 12 already exist");
    EXPECT_EQ(keIdTableGetAs<int>(*table, 12), &a);
}

TEST_F(KeIdTableTest, RemovingAnEmptyIdFails)
{
    // Covers both ways to be empty: an id that was never filled, and further down one that was
    // filled and then removed. They give the same message.
    EXPECT_EQ(keIdTableRemove(*table, 4), -1);
    EXPECT_STREQ(keIdLastError(table.get()), "id 4 does not exist");
    ASSERT_EQ(keIdTableInsert(*table, 4, &a), 0);
    ASSERT_EQ(keIdTableRemove(*table, 4), 0);
    EXPECT_EQ(keIdTableRemove(*table, 4), -1);
    EXPECT_STREQ(keIdLastError(table.get()), "id 4 does not exist");
}

TEST_F(KeIdTableTest, RemovalNeverLowersTheHighestIdAndIterationSkipsEmptySlots)
{
    ASSERT_EQ(keIdTableInsert(*table, 3, &a), 0);
    ASSERT_EQ(keIdTableInsert(*table, 7, &b), 0);
    ASSERT_EQ(keIdTableRemove(*table, 7), 0);
    // The highest id is an upper bound for loops, not the highest one in use, so it stays 7 with
    // slot 7 empty.
    EXPECT_EQ(keIdTableHighest(*table), 7);

    ASSERT_EQ(keIdTableInsert(*table, 7, &b), 0);
    ASSERT_EQ(keIdTableInsert(*table, 5, &a), 0);
    // Leaves a hole at 5, between two used slots, so the walk has to pass over it and visit 3 and
    // 7 in rising order.
    ASSERT_EQ(keIdTableRemove(*table, 5), 0);
    std::vector<int32_t> visited;
    keIdTableForEach(*table, [&](int32_t id, void*) { visited.push_back(id); });
    EXPECT_EQ(visited, (std::vector<int32_t>{3, 7}));
}

TEST_F(KeIdTableTest, GettingAnEmptyValidIdLeavesTheLastErrorAlone)
{
    keIdTableRemove(*table, 8);
    // Copied into a string so that a later change to the table's own text cannot change the
    // expected value too. The failed remove above makes sure there is a message to lose.
    const std::string before = keIdLastError(table.get());
    EXPECT_EQ(keIdTableGet(*table, 9), nullptr);
    EXPECT_EQ(before, keIdLastError(table.get()));
}

TEST_F(KeIdTableTest, EachTableKeepsItsOwnLastError)
{
    KeIdTablePtr other = keIdTableCreate(10);
    ASSERT_TRUE(other);
    EXPECT_EQ(keIdTableRemove(*table, 4), -1);
    EXPECT_EQ(keIdTableInsert(*other, 10, &a), -1);
    EXPECT_STREQ(keIdLastError(table.get()), "id 4 does not exist");
    EXPECT_STREQ(keIdLastError(other.get()), "invalid ID 10 greater or equals than 10");
    // A null table is allowed here and gives an empty string, not null.
    EXPECT_STREQ(keIdLastError(nullptr), "");
}

TEST(KeIdTableCreate, CapacitiesOfTheEngineTables)
{
    for (int32_t capacity :
         {KE_ID_TABLE_CAPACITY, KE_ID_TABLE_MUSIC_CAPACITY, KE_ID_TABLE_WATCH_CAPACITY})
    {
        auto table = keIdTableCreate(capacity);
        ASSERT_TRUE(table);
        // Any non-null pointer serves as a record, so the table stores its own address. The last
        // id, capacity - 1, must fit and the next one must not.
        EXPECT_EQ(keIdTableInsert(*table, capacity - 1, table.get()), 0);
        EXPECT_EQ(keIdTableInsert(*table, capacity, table.get()), -1);
        keIdTableDestroy(std::move(table));
    }
    EXPECT_EQ(keIdTableCreate(-1), nullptr);
}

TEST(KeIdTableCreate, DestroyLeavesRecordsAlive)
{
    auto record = std::make_unique<int>(42);
    auto table = keIdTableCreate(10);
    ASSERT_EQ(keIdTableInsert(*table, 1, record.get()), 0);
    // Destroying the table frees its slots only. The record still belongs to the unique_ptr above
    // and is read afterwards.
    keIdTableDestroy(std::move(table));
    EXPECT_EQ(*record, 42);
}

} // namespace
