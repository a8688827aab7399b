/*
 * Fills the 2D draw list to its limits and checks that further draws are refused with a null
 * pointer and a logged message until the list is cleared. Commands and texts have separate limits,
 * and a text needs room in both.
 */
#include "overlay/KeDrawList2D.h"

#include "tests/KeLogCapture.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
constexpr const char* kFull = "too many 2D draws in one frame";

TEST(DrawList2D, TheCommandPastTheLimitIsDroppedAndTheNextFrameAcceptsAgain)
{
    KeLogCapture log;
    KeDrawList2D list;
    for (size_t i = 0; i < KE_2D_MAX_COMMANDS; ++i)
        ASSERT_NE(list.add(EKeDraw2DKind::Box), nullptr);
    EXPECT_FALSE(log.contains(kFull));
    EXPECT_EQ(list.add(EKeDraw2DKind::Line), nullptr);
    EXPECT_EQ(list.addText("late"), nullptr);
    // Each refused call logs its own message, one for the line and one for the text.
    EXPECT_EQ(log.count(kFull), 2);
    EXPECT_EQ(list.size(), KE_2D_MAX_COMMANDS);

    list.clear();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_NE(list.add(EKeDraw2DKind::Box), nullptr);
}

TEST(DrawList2D, TheTextPastSixtyFourIsDroppedWithRoomForCommands)
{
    KeLogCapture log;
    KeDrawList2D list;
    for (size_t i = 0; i < KE_2D_MAX_TEXTS; ++i)
        ASSERT_NE(list.addText(std::to_string(i)), nullptr);
    EXPECT_EQ(list.addText("65th"), nullptr);
    EXPECT_TRUE(log.contains(kFull));
    EXPECT_NE(list.add(EKeDraw2DKind::Box), nullptr) << "boxes still fit";
    // The box took index 64, so index 63 is still the last accepted text.
    EXPECT_STREQ(list.text(list[63].textSlot), "63");

    list.clear();
    EXPECT_NE(list.addText("next frame"), nullptr);
}

TEST(DrawList2D, ATextKeepsAtMost511BytesAndItsEnd)
{
    KeDrawList2D list;
    const std::string longText(700, 'x');
    const SKeDrawCommand2D* command = list.addText(longText);
    ASSERT_NE(command, nullptr);
    // Building the string from the pointer stops at the terminator, so this checks its position
    // too.
    EXPECT_EQ(std::string(list.text(command->textSlot)), std::string(511, 'x'));
}
} // namespace
