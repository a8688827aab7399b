#include "app/KeInput.h"

#include "app/KeContext.h"
#include "app/KeSysInit.h"
#include "app/KeWindow.h"
#include "platform/KeWindowX11.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace
{

constexpr int kEscape = 27;
constexpr int kAxisDeadZone = 1500;

struct JoystickReading
{
    bool on = false;
    irr::core::array<irr::SJoystickInfo> joysticks;
};

JoystickReading& joystickReading()
{
    static JoystickReading reading;
    return reading;
}

irr::gui::ICursorControl* cursorControl()
{
    const KeContext& context = keContext();
    return context.device ? context.device->getCursorControl() : nullptr;
}

// The window can be asked for the cursor only when it exists and renders.
bool windowCanBeAsked()
{
    const KeContext& context = keContext();
    return context.ready && context.driverKind != KE_DRIVER_NULL && cursorControl();
}

} // namespace

bool MyEventReceiver::OnEvent(const irr::SEvent& event)
{
    if (!enabled_)
        return false;
    switch (event.EventType)
    {
    case irr::EET_KEY_INPUT_EVENT:
        onKey(event.KeyInput);
        break;
    case irr::EET_MOUSE_INPUT_EVENT:
        onMouse(event.MouseInput);
        break;
    case irr::EET_USER_EVENT:
        keOnUserEvent(event.UserEvent.UserData1, event.UserEvent.UserData2);
        break;
    case irr::EET_JOYSTICK_INPUT_EVENT:
        onJoystick(event.JoystickEvent);
        break;
    default:
        break;
    }
    return chained_ ? chained_->OnEvent(event) : false;
}

void MyEventReceiver::onKey(const irr::SEvent::SKeyInput& key)
{
    // Read the raw value: an event posted from outside may carry any number,
    // which the enumeration cannot hold.
    std::underlying_type_t<irr::EKEY_CODE> raw = 0;
    std::memcpy(&raw, &key.Key, sizeof raw);
    const long long code = static_cast<long long>(raw);
    // Slot 255 is the Escape-ever flag: no key event may write it.
    if (code >= 0 && code < kEscapeEverState)
        keys_[code] = key.PressedDown ? 1 : 0;
    keys_[kShiftState] = key.Shift ? 1 : 0;
    if (code == kEscape && key.PressedDown)
        keys_[kEscapeEverState] = 1;
}

void MyEventReceiver::onMouse(const irr::SEvent::SMouseInput& mouse)
{
    if (mouse.Event == irr::EMIE_MOUSE_WHEEL)
        wheel_ += mouse.Wheel;
    mouseX_ = mouse.X;
    mouseY_ = mouse.Y;
    leftButton_ = (mouse.ButtonStates & irr::EMBSM_LEFT) != 0;
    rightButton_ = (mouse.ButtonStates & irr::EMBSM_RIGHT) != 0;
}

void MyEventReceiver::onJoystick(const irr::SEvent::SJoystickEvent& joystick)
{
    if (joystick.Joystick != 0)
        return;
    joystickButtons_ = joystick.ButtonStates;
    for (size_t i = 0; i < joystickAxes_.size(); ++i)
        joystickAxes_[i] = joystick.Axis[i];
    joystickHat_ = joystick.POV;
}

void MyEventReceiver::reset()
{
    const bool enabled = enabled_;
    irr::IEventReceiver* chained = chained_;
    *this = MyEventReceiver();
    enabled_ = enabled;
    chained_ = chained;
}

int MyEventReceiver::keyState(int code) const
{
    return code >= 0 && code < kKeyCount ? keys_[code] : 0;
}

int16_t MyEventReceiver::joystickAxis(int axis) const
{
    return axis >= 0 && axis < static_cast<int>(joystickAxes_.size()) ? joystickAxes_[axis] : 0;
}

MyEventReceiver& keEventReceiver()
{
    static MyEventReceiver receiver;
    return receiver;
}

// -- keyboard ---------------------------------------------------------------

int keKeyState(int code)
{
    return keEventReceiver().keyState(code);
}
bool keEscapeKey()
{
    return keKeyState(kEscape) != 0;
}
bool keEscapeKeyEverPressed()
{
    return keKeyState(MyEventReceiver::kEscapeEverState) != 0;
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
    return keKeyState(MyEventReceiver::kShiftState) != 0;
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
    if (position > extent)
        return extent + 1;
    return position;
}

int keMouseClick()
{
    const MyEventReceiver& receiver = keEventReceiver();
    return (receiver.leftButton() ? 1 : 0) + (receiver.rightButton() ? 2 : 0);
}

// Irrlicht's cursor control clamps to the window: ask the window system, so
// a cursor outside the window reads as outside.
int keMouseX()
{
    int x = 0, y = 0;
    if (!windowCanBeAsked() || !keX11PointerPosition(keEngineNativeWindow(), x, y))
        return keEventReceiver().mouseX();
    return keClampToWindow(x, static_cast<int>(keContext().driver->getScreenSize().Width));
}

int keMouseY()
{
    int x = 0, y = 0;
    if (!windowCanBeAsked() || !keX11PointerPosition(keEngineNativeWindow(), x, y))
        return keEventReceiver().mouseY();
    return keClampToWindow(y, static_cast<int>(keContext().driver->getScreenSize().Height));
}

int keMouseZ()
{
    return static_cast<int>(std::trunc(keEventReceiver().wheel()));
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
    JoystickReading& reading = joystickReading();
    const KeContext& context = keContext();
    if (!context.device)
        return false;
    reading.joysticks.clear();
    reading.on = context.device->activateJoysticks(reading.joysticks);
    return reading.on;
}

void keDisableJoystick()
{
    JoystickReading& reading = joystickReading();
    reading.on = false;
    reading.joysticks.clear();
}

bool keJoystickIsPresent()
{
    const JoystickReading& reading = joystickReading();
    return reading.on && reading.joysticks.size() > 0;
}

bool keHatPointsTo(uint16_t hat, int directionDegrees)
{
    if (hat == MyEventReceiver::kHatCentred)
        return false;
    double difference = hat / 100.0 - directionDegrees;
    if (difference > 180.0)
        difference -= 360.0;
    return std::fabs(difference) < 90.0;
}

int keAxisOutsideDeadZone(int value)
{
    return value >= kAxisDeadZone || value <= -kAxisDeadZone ? value : 0;
}

namespace
{

bool hat(int direction)
{
    return joystickReading().on && keHatPointsTo(keEventReceiver().joystickHat(), direction);
}

int axis(int index)
{
    return joystickReading().on ? keAxisOutsideDeadZone(keEventReceiver().joystickAxis(index)) : 0;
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
    if (!joystickReading().on || button < 0 || button >= 32)
        return false;
    return (keEventReceiver().joystickButtons() >> button) & 1u;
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
