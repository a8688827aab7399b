/*
 * Feeds hand-made Irrlicht events to CKeEventReceiver and reads the resulting state back, without
 * a device or window. Small builders fill a zeroed event of each kind, and the tests pass them to
 * OnEvent in the order a user would cause them. The receiver keeps two sorts of state: what is
 * held down at the moment, read as often as wanted, and presses, which a take call hands out once.
 * It must be enabled before events count, which the fixture does for its tests and the last test
 * does for itself.
 */
#include "render/CKeEventReceiver.h"

#include <cstring>
#include <gtest/gtest.h>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{

irr::SEvent keyEvent(int code, bool down, bool shift = false)
{
    irr::SEvent event{};
    event.EventType = irr::EET_KEY_INPUT_EVENT;
    // Any number, as an event posted from outside may carry.
    const auto raw = static_cast<std::underlying_type_t<irr::EKEY_CODE>>(code);
    // The raw number is copied in as bytes because a cast to the enum isn't well defined for every
    // integer, and the range test needs codes such as 300 and -4.
    std::memcpy(&event.KeyInput.Key, &raw, sizeof raw);
    event.KeyInput.PressedDown = down;
    event.KeyInput.Shift = shift;
    return event;
}

// The button mask holds all buttons down after the event, not just the one the event is about.
irr::SEvent mouseEvent(irr::EMOUSE_INPUT_EVENT kind, int x, int y, float wheel, irr::u32 buttons)
{
    irr::SEvent event{};
    event.EventType = irr::EET_MOUSE_INPUT_EVENT;
    event.MouseInput.Event = kind;
    event.MouseInput.X = x;
    event.MouseInput.Y = y;
    event.MouseInput.Wheel = wheel;
    event.MouseInput.ButtonStates = buttons;
    return event;
}

irr::SEvent userEvent(irr::s32 word0, irr::s32 word1)
{
    irr::SEvent event{};
    event.EventType = irr::EET_USER_EVENT;
    event.UserEvent.UserData1 = word0;
    event.UserEvent.UserData2 = word1;
    return event;
}

irr::SEvent joystickEvent(irr::u8 joystick, irr::u32 buttons, irr::s16 axis0, irr::u16 hat)
{
    irr::SEvent event{};
    event.EventType = irr::EET_JOYSTICK_INPUT_EVENT;
    event.JoystickEvent.Joystick = joystick;
    event.JoystickEvent.ButtonStates = buttons;
    event.JoystickEvent.Axis[0] = axis0;
    // The last of the six axes gets a fixed value, so that a test can tell whether all of them are
    // copied.
    event.JoystickEvent.Axis[5] = -1500;
    event.JoystickEvent.POV = hat;
    return event;
}

// GoogleTest builds a new fixture for each test, so no key, wheel sum or handler carries over.
class Receiver : public ::testing::Test
{
protected:
    void SetUp() override { receiver.setEnabled(true); }
    CKeEventReceiver receiver;
};

TEST_F(Receiver, IgnoresEverythingUntilEnabled)
{
    // This undoes the fixture's set-up, as the test needs a receiver that is switched off.
    receiver.setEnabled(false);
    receiver.OnEvent(keyEvent(27, true));
    receiver.OnEvent(mouseEvent(irr::EMIE_MOUSE_MOVED, 5, 6, 0, 1));
    EXPECT_EQ(receiver.keyState(27), 0);
    EXPECT_EQ(receiver.keyState(CKeEventReceiver::kEscapeEverState), 0);
    EXPECT_EQ(receiver.mouseX(), 0);
    EXPECT_FALSE(receiver.leftButton());
}

TEST_F(Receiver, EscapeIsRememberedAfterRelease)
{
    receiver.OnEvent(keyEvent(27, true));
    receiver.OnEvent(keyEvent(27, false));
    EXPECT_EQ(receiver.keyState(27), 0);
    EXPECT_EQ(receiver.keyState(CKeEventReceiver::kEscapeEverState), 1);
    // No key code can clear the flag.
    receiver.OnEvent(keyEvent(255, false));
    EXPECT_EQ(receiver.keyState(CKeEventReceiver::kEscapeEverState), 1);
}

TEST_F(Receiver, KeysAndTheShiftOfTheLastKeyEvent)
{
    receiver.OnEvent(keyEvent(irr::KEY_LEFT, true, true));
    EXPECT_EQ(receiver.keyState(37), 1);
    EXPECT_EQ(receiver.keyState(CKeEventReceiver::kShiftState), 1);
    // The shift flag follows the latest key event, whichever key it was for, while the left arrow
    // (code 37) stays down until its own release.
    receiver.OnEvent(keyEvent(irr::KEY_KEY_A, true, false));
    EXPECT_EQ(receiver.keyState(CKeEventReceiver::kShiftState), 0);
    EXPECT_EQ(receiver.keyState(37), 1);
    receiver.OnEvent(keyEvent(irr::KEY_LEFT, false));
    EXPECT_EQ(receiver.keyState(37), 0);
}

TEST_F(Receiver, OutOfRangeKeyCodesAreRejected)
{
    // Cut down to a byte, 300 would turn into 44 and -4 into 252. The loop would find either as a
    // key wrongly held down.
    receiver.OnEvent(keyEvent(300, true));
    receiver.OnEvent(keyEvent(-4, true));
    for (int code = 0; code < CKeEventReceiver::kKeyCount; ++code)
    {
        if (code != CKeEventReceiver::kShiftState)
        {
            EXPECT_EQ(receiver.keyState(code), 0) << code;
        }
    }
    // Reading with a code outside the table gives 0 instead of touching memory beyond it.
    EXPECT_EQ(receiver.keyState(256), 0);
    EXPECT_EQ(receiver.keyState(-1), 0);
    EXPECT_EQ(receiver.keyState(100000), 0);
}

TEST_F(Receiver, MouseSumsTheWheelAndKeepsButtonsAndPosition)
{
    receiver.OnEvent(mouseEvent(irr::EMIE_MOUSE_WHEEL, 10, 20, 1.5f, 0));
    receiver.OnEvent(mouseEvent(irr::EMIE_MOUSE_WHEEL, 11, 21, 1.0f, 0));
    receiver.OnEvent(
        mouseEvent(irr::EMIE_MOUSE_MOVED, 30, 40, 0, irr::EMBSM_LEFT | irr::EMBSM_RIGHT));
    // The wheel adds up over events, 1.5 + 1.0, and the move adds 0. Position and buttons are
    // simply replaced by those of the latest event.
    EXPECT_FLOAT_EQ(receiver.wheel(), 2.5f);
    EXPECT_EQ(receiver.mouseX(), 30);
    EXPECT_EQ(receiver.mouseY(), 40);
    EXPECT_TRUE(receiver.leftButton());
    EXPECT_TRUE(receiver.rightButton());
    // The mask, which still has the right button, decides what remains held.
    receiver.OnEvent(mouseEvent(irr::EMIE_LMOUSE_LEFT_UP, 30, 40, 0, irr::EMBSM_RIGHT));
    EXPECT_FALSE(receiver.leftButton());
    EXPECT_TRUE(receiver.rightButton());
}

TEST_F(Receiver, UserEventsGoToTheHandlerWhileEnabled)
{
    std::vector<std::pair<irr::s32, irr::s32>> seen;
    // The handler refers to a local vector but stays in the fixture's receiver, so no user event
    // may be sent once this test body has ended.
    receiver.setUserEventHandler([&](irr::s32 a, irr::s32 b) { seen.emplace_back(a, b); });
    receiver.OnEvent(userEvent(0x7000, 250));
    // An event that arrives while disabled is dropped, not kept for later, so only the first pair
    // is seen.
    receiver.setEnabled(false);
    receiver.OnEvent(userEvent(0x7000, 12));
    EXPECT_EQ(seen, (std::vector<std::pair<irr::s32, irr::s32>>{{0x7000, 250}}));
}

TEST_F(Receiver, OnlyTheFirstJoystickIsKept)
{
    // Joystick 1 is ignored altogether, so even its hat value leaves the centred default in place.
    receiver.OnEvent(joystickEvent(1, 0xF, 30000, 9000));
    EXPECT_EQ(receiver.joystickButtons(), 0u);
    EXPECT_EQ(receiver.joystickHat(), CKeEventReceiver::kHatCentred);
    receiver.OnEvent(joystickEvent(0, 0x5, 1499, 31500));
    EXPECT_EQ(receiver.joystickButtons(), 0x5u);
    EXPECT_EQ(receiver.joystickAxis(0), 1499);
    EXPECT_EQ(receiver.joystickAxis(5), -1500);
    // The axes run from 0 to 5; an index beyond them reads 0.
    EXPECT_EQ(receiver.joystickAxis(6), 0);
    EXPECT_EQ(receiver.joystickHat(), 31500);
}

TEST_F(Receiver, NeverConsumesAnEvent)
{
    // In Irrlicht, returning true would stop the event from reaching the GUI and the scene. The
    // receiver only listens, and the last check shows that it did record the key.
    EXPECT_FALSE(receiver.OnEvent(keyEvent(65, true)));
    EXPECT_FALSE(receiver.OnEvent(userEvent(1, 2)));
    EXPECT_FALSE(receiver.OnEvent(mouseEvent(irr::EMIE_MOUSE_MOVED, 1, 2, 0, 0)));
    EXPECT_FALSE(receiver.OnEvent(joystickEvent(0, 1, 0, 0)));
    EXPECT_EQ(receiver.keyState(65), 1);
}

TEST_F(Receiver, ResetForgetsTheInputButKeepsEnabled)
{
    receiver.OnEvent(keyEvent(27, true));
    receiver.OnEvent(mouseEvent(irr::EMIE_MOUSE_WHEEL, 3, 4, 2.f, irr::EMBSM_LEFT));
    receiver.reset();
    EXPECT_EQ(receiver.keyState(CKeEventReceiver::kEscapeEverState), 0);
    EXPECT_FLOAT_EQ(receiver.wheel(), 0.f);
    EXPECT_FALSE(receiver.leftButton());
    EXPECT_TRUE(receiver.isEnabled());
    // The key is accepted without a second call to setEnabled.
    receiver.OnEvent(keyEvent(32, true));
    EXPECT_EQ(receiver.keyState(32), 1);
}

} // namespace

namespace
{

TEST(EventReceiverPresses, ATapBetweenTwoFramesCountsOnceAndARepeatNever)
{
    CKeEventReceiver receiver;
    receiver.setEnabled(true);
    // Press and release both arrive before any query. The held state is already back to 0, yet the
    // press waits until it is taken, so a tap shorter than a frame isn't lost.
    receiver.OnEvent(keyEvent(32, true));
    receiver.OnEvent(keyEvent(32, false));
    EXPECT_EQ(receiver.keyState(32), 0) << "released before anyone asked";
    EXPECT_TRUE(receiver.takeKeyPress(32));
    EXPECT_FALSE(receiver.takeKeyPress(32)) << "taken";

    receiver.OnEvent(keyEvent(39, true));
    EXPECT_TRUE(receiver.takeKeyPress(39));
    // A press counts only when the key goes from up to down. Key 39 was never released, so this
    // second event adds none.
    receiver.OnEvent(keyEvent(39, true)); // the keyboard repeats a held key
    EXPECT_FALSE(receiver.takeKeyPress(39));
    EXPECT_FALSE(receiver.takeKeyPress(-1));
    EXPECT_FALSE(receiver.takeKeyPress(256));

    EXPECT_FALSE(receiver.takeRightButtonPress());
    receiver.OnEvent(mouseEvent(irr::EMIE_RMOUSE_PRESSED_DOWN, 0, 0, 0, irr::EMBSM_RIGHT));
    // The release ends the hold but leaves the press waiting, as with the keys.
    receiver.OnEvent(mouseEvent(irr::EMIE_RMOUSE_LEFT_UP, 0, 0, 0, 0));
    EXPECT_TRUE(receiver.takeRightButtonPress());
    EXPECT_FALSE(receiver.takeRightButtonPress());
}

} // namespace
