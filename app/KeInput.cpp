/*
 * Answers the input questions from the event recorder of the running engine, which is looked up at
 * each call. Keys, mouse buttons and the wheel come straight from the recorder. The cursor
 * position is asked of X11 first, with the recorder as fallback. Hat, axis and button readings
 * also need the switch that keEnableJoystick sets, and pass through shared helpers that apply the
 * angle test and the dead zone.
 */
#include "app/KeInput.h"

#include "app/KeEngine.h"
#include "app/KeWindow.h"
#include "platform/KeWindowX11.h"
#include "render/CKeEventReceiver.h"

#include <cmath>

namespace
{

constexpr int kEscape = 27;
constexpr int kAxisDeadZone = 1500;

// What the questions read while no engine runs: nothing was ever recorded.
const CKeEventReceiver& recorder()
{
    // A static recorder lets this return a reference in every case, so callers need no null test.
    static const CKeEventReceiver kNothingRecorded;
    const KeEngineDevice* engine = keEngineDevice();
    const CKeEventReceiver* receiver = engine ? engine->eventReceiver() : nullptr;
    return receiver ? *receiver : kNothingRecorded;
}

irr::gui::ICursorControl* cursorControl()
{
    const KeEngineDevice* engine = keEngineDevice();
    return engine && engine->device ? engine->device->getCursorControl() : nullptr;
}

// The window can be asked for the cursor only when it exists and renders.
bool windowCanBeAsked()
{
    const KeEngineDevice* engine = keEngineDevice();
    return engine && engine->ready && engine->settings.driver != EKeDriver::Null && cursorControl();
}

bool joystickOn()
{
    const KeEngineDevice* engine = keEngineDevice();
    return engine && engine->joystick.on;
}

} // namespace

// -- keyboard ---------------------------------------------------------------

int keKeyState(int code)
{
    return recorder().keyState(code);
}
bool keKeyPressed(int code)
{
    // Taking a press changes the recorder, so this needs the engine's own one and cannot go
    // through recorder(), which is const.
    KeEngineDevice* engine = keEngineDevice();
    CKeEventReceiver* receiver = engine ? engine->eventReceiver() : nullptr;
    return receiver && receiver->takeKeyPress(code);
}
bool keRightButtonPressed()
{
    KeEngineDevice* engine = keEngineDevice();
    CKeEventReceiver* receiver = engine ? engine->eventReceiver() : nullptr;
    return receiver && receiver->takeRightButtonPress();
}
bool keEscapeKey()
{
    return keKeyState(kEscape) != 0;
}
bool keEscapeKeyEverPressed()
{
    return keKeyState(CKeEventReceiver::kEscapeEverState) != 0;
}
bool keReturnKey()
{
    return keKeyState(13) != 0;
}
bool keSpaceKey()
{
    return keKeyState(32) != 0;
}
bool keShiftKey()
{
    return keKeyState(CKeEventReceiver::kShiftState) != 0;
}
bool keLeftKey()
{
    return keKeyState(37) != 0;
}
bool keUpKey()
{
    return keKeyState(38) != 0;
}
bool keRightKey()
{
    return keKeyState(39) != 0;
}
bool keDownKey()
{
    return keKeyState(40) != 0;
}
bool keMinusKey()
{
    return keKeyState(189) != 0 || keKeyState(109) != 0;
}
bool kePlusKey()
{
    return keKeyState(187) != 0 || keKeyState(107) != 0;
}

// -- mouse ------------------------------------------------------------------

int keClampToWindow(int position, int extent)
{
    if (position < 0)
        return -1;
    // A position equal to the extent passes unchanged: with extent 800, -5 gives -1, 800 stays 800
    // and 950 gives 801.
    if (position > extent)
        return extent + 1;
    return position;
}

int keMouseClick()
{
    const CKeEventReceiver& receiver = recorder();
    // The buttons add up as bits: left 1, right 2, both 3. The object viewer compares with 1 to
    // mean left alone.
    return (receiver.leftButton() ? 1 : 0) + (receiver.rightButton() ? 2 : 0);
}

// Irrlicht's cursor control clamps to the window: ask the window system, so
// a cursor outside the window reads as outside.
int keMouseX()
{
    int x = 0, y = 0;
    // windowCanBeAsked has to come first: it proves that an engine exists, which the dereference
    // below relies on. With the Null driver the recorder's position is used.
    if (!windowCanBeAsked() || !keX11PointerPosition(keEngineNativeWindow(), x, y))
        return recorder().mouseX();
    return keClampToWindow(x, static_cast<int>(keEngineDevice()->driver->getScreenSize().Width));
}

int keMouseY()
{
    int x = 0, y = 0;
    if (!windowCanBeAsked() || !keX11PointerPosition(keEngineNativeWindow(), x, y))
        return recorder().mouseY();
    return keClampToWindow(y, static_cast<int>(keEngineDevice()->driver->getScreenSize().Height));
}

int keMouseZ()
{
    // Rounds towards zero in both directions: a total of 2.7 reads as 2 and -2.7 as -2.
    return static_cast<int>(std::trunc(recorder().wheel()));
}

void keShowMouse()
{
    if (auto* cursor = cursorControl())
        cursor->setVisible(true);
}

void keHideMouse()
{
    if (auto* cursor = cursorControl())
        cursor->setVisible(false);
}

// -- joystick ---------------------------------------------------------------

bool keEnableJoystick()
{
    KeEngineDevice* engine = keEngineDevice();
    if (!engine || !engine->device)
        return false;
    SKeJoystickReading& reading = engine->joystick;
    // Emptied first, so a failed or repeated activation does not leave joysticks of an earlier
    // call in the list.
    reading.joysticks.clear();
    reading.on = engine->device->activateJoysticks(reading.joysticks);
    return reading.on;
}

void keDisableJoystick()
{
    // A fresh reading resets the flag and the list together; from then on the hat, axis and button
    // questions give false or 0.
    if (KeEngineDevice* engine = keEngineDevice())
        engine->joystick = SKeJoystickReading();
}

bool keJoystickIsPresent()
{
    const KeEngineDevice* engine = keEngineDevice();
    return engine && engine->joystick.on && engine->joystick.joysticks.size() > 0;
}

bool keHatPointsTo(uint16_t hat, int directionDegrees)
{
    if (hat == CKeEventReceiver::kHatCentred)
        return false;
    // Up (0) with the hat at 31500: 315 is over 180, becomes -45, and matches. Differences below
    // -180 need no such step: with directions up to 270 they are still at least 90 degrees away
    // the other way round.
    double difference = hat / 100.0 - directionDegrees;
    if (difference > 180.0)
        difference -= 360.0;
    // The strict comparison lets a diagonal count for two directions (4500 is both up and right),
    // while 9000 is right alone.
    return std::fabs(difference) < 90.0;
}

int keAxisOutsideDeadZone(int value)
{
    // Values outside the zone are not rescaled, so a reading jumps from 0 to 1500: 1499 gives 0,
    // 1500 gives 1500.
    return value >= kAxisDeadZone || value <= -kAxisDeadZone ? value : 0;
}

namespace
{

bool hat(int direction)
{
    return joystickOn() && keHatPointsTo(recorder().joystickHat(), direction);
}

int axis(int index)
{
    return joystickOn() ? keAxisOutsideDeadZone(recorder().joystickAxis(index)) : 0;
}

} // namespace

bool keJoystickUp()
{
    return hat(0);
}
bool keJoystickRight()
{
    return hat(90);
}
bool keJoystickDown()
{
    return hat(180);
}
bool keJoystickLeft()
{
    return hat(270);
}
int keJoystickX()
{
    return axis(0);
}
int keJoystickY()
{
    return axis(1);
}
int keJoystickZ()
{
    return axis(2);
}
int keJoystickR()
{
    return axis(3);
}
int keJoystickU()
{
    return axis(4);
}
int keJoystickV()
{
    return axis(5);
}

bool keJoystickFireX(int button)
{
    // A negative button number would shift by a negative amount.
    if (!joystickOn() || button < 0 || button >= 32)
        return false;
    // Bit n stands for button n: a state of 5 reads as buttons 0 and 2 held, 1 not. The upper
    // bound above keeps the shift below 32.
    return (recorder().joystickButtons() >> button) & 1u;
}

bool keJoystickFireA()
{
    return keJoystickFireX(0);
}
bool keJoystickFireB()
{
    return keJoystickFireX(1);
}
bool keJoystickFireC()
{
    return keJoystickFireX(2);
}
bool keJoystickFireD()
{
    return keJoystickFireX(3);
}
