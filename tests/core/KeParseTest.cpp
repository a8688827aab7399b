/*
 * Checks keParseInt, which returns whether the whole text was a number and stores the value
 * through its second argument. A table covers bases, signs, trailing text and overflow; a second
 * test covers the end of the view.
 */
#include "core/KeParse.h"

#include <climits>
#include <gtest/gtest.h>

namespace
{

struct IntCase
{
    const char* text;
    int value;
    bool whole;
};

TEST(ParseInt, AutomaticBaseSaturationAndWholeText)
{
    // A leading 0 means octal, so "010" gives 8 and "09" stops at the 9 with 0. Overflow saturates
    // yet still counts as whole.
    const IntCase cases[] = {
        {"12", 12, true},
        {"0x0", 0, true},
        {"0x1F", 31, true},
        {"0X1f", 31, true},
        {"010", 8, true},
        {"0", 0, true},
        {"-5", -5, true},
        {"+7", 7, true},
        {"  42", 42, true},
        {"-0x10", -16, true},
        {"7 fps", 7, false},
        {"7 ", 7, false},
        {"abc", 0, false},
        {"", 0, false},
        {"-", 0, false},
        {"0x", 0, false},
        {"09", 0, false},
        {"2147483647", INT_MAX, true},
        {"-2147483648", INT_MIN, true},
        {"2147483648", INT_MAX, true},
        {"99999999999", INT_MAX, true},
        {"-99999999999", INT_MIN, true},
        {"999999999999999999999999", INT_MAX, true},
    };
    for (const IntCase& c : cases)
    {
        int value = -12345;
        EXPECT_EQ(keParseInt(c.text, value), c.whole) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

TEST(ParseInt, ReadsOnlyTheViewNotWhatFollowsIt)
{
    // The characters 34 still follow in memory, so reading past the view would give 1234.
    const std::string_view text = std::string_view("1234").substr(0, 2);
    int value = 0;
    EXPECT_TRUE(keParseInt(text, value));
    EXPECT_EQ(value, 12);
}

} // namespace
