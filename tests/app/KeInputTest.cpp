/*
 * Checks how raw joystick and mouse readings become directions, axis values and window positions.
 * The functions are called with plain numbers, so no device is needed.
 */
#include "app/KeInput.h"

#include <gtest/gtest.h>

namespace
{

TEST(JoystickReading, HatDirections)
{
    struct Case
    {
        irr::u16 hat;
        bool up, right, down, left;
    };
    // Hat angles are hundredths of a degree. 31500 is 315 degrees, 45 away from both up and left,
    // so the distance must wrap at 360. 65535 is a centred hat.
    const Case cases[] = {
        {0, true, false, false, false}, // exactly 90 degrees away does not count
        {4500, true, true, false, false},   {31500, true, false, false, true},
        {9000, false, true, false, false},  {18000, false, false, true, false},
        {27000, false, false, false, true}, {65535, false, false, false, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(keHatPointsTo(c.hat, 0), c.up) << c.hat;
        EXPECT_EQ(keHatPointsTo(c.hat, 90), c.right) << c.hat;
        EXPECT_EQ(keHatPointsTo(c.hat, 180), c.down) << c.hat;
        EXPECT_EQ(keHatPointsTo(c.hat, 270), c.left) << c.hat;
    }
}

TEST(JoystickReading, AxisDeadZone)
{
    // The dead zone ends just below 1500; values outside it pass unchanged, not shifted towards
    // zero.
    const std::pair<int, int> cases[] = {{1499, 0},      {1500, 1500},   {-1499, 0},
                                         {-1500, -1500}, {32767, 32767}, {0, 0}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(keAxisOutsideDeadZone(value), expected) << value;
}

TEST(JoystickReading, OffWithoutADeviceAndNeverPastTheButtonBits)
{
    EXPECT_FALSE(keEnableJoystick());
    EXPECT_FALSE(keJoystickIsPresent());
    EXPECT_FALSE(keJoystickFireX(-1));
    EXPECT_FALSE(keJoystickFireX(32));
    EXPECT_EQ(keJoystickX(), 0);
    EXPECT_FALSE(keJoystickUp());
}

TEST(MousePosition, ClampedToTheWindow)
{
    // Positions outside collapse to one step past the edge, so -5 gives -1 and 5000 gives 641.
    EXPECT_EQ(keClampToWindow(-5, 640), -1);
    EXPECT_EQ(keClampToWindow(0, 640), 0);
    EXPECT_EQ(keClampToWindow(640, 640), 640);
    EXPECT_EQ(keClampToWindow(641, 640), 641);
    EXPECT_EQ(keClampToWindow(5000, 640), 641);
}

} // namespace
