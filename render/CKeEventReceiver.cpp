/*
 * Turns the stream of Irrlicht events into state that can be polled. OnEvent() sorts each event by
 * type into a handler, which overwrites current state such as keys and mouse position, or latches
 * things that would be lost between two polls. The take methods read a latch and clear it, so a
 * press is reported to one asker only.
 */
#include "render/CKeEventReceiver.h"

#include <cstring>
#include <type_traits>

namespace
{
constexpr int kEscape = 27;
} // namespace

bool CKeEventReceiver::OnEvent(const irr::SEvent& event)
{
    // While disabled, user events are dropped too, and the recorded state stays frozen rather than
    // cleared.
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
        if (userEvent_)
            userEvent_(event.UserEvent.UserData1, event.UserEvent.UserData2);
        break;
    case irr::EET_JOYSTICK_INPUT_EVENT:
        onJoystick(event.JoystickEvent);
        break;
    default:
        break;
    }
    return false;
}

void CKeEventReceiver::onKey(const irr::SEvent::SKeyInput& key)
{
    // Read the raw value: an event posted from outside may carry any number,
    // which the enumeration cannot hold.
    std::underlying_type_t<irr::EKEY_CODE> raw = 0;
    static_assert(sizeof raw == sizeof key.Key);
    std::memcpy(&raw, &key.Key, sizeof raw);
    const long long code = static_cast<long long>(raw);
    // Slot 255 is the Escape-ever flag: no key event may write it.
    if (code >= 0 && code < kEscapeEverState)
    {
        // A repeat of a held key is no new press.
        if (key.PressedDown && !keys_[static_cast<size_t>(code)])
            presses_[static_cast<size_t>(code)] = 1;
        // Written after the press test above, which needs the previous state to tell a new press
        // from a repeat.
        keys_[static_cast<size_t>(code)] = key.PressedDown ? 1 : 0;
    }
    // Runs for every key event and after the line above, so slot 16 ends up with the event's Shift
    // flag even when the key code is 16 itself.
    keys_[kShiftState] = key.Shift ? 1 : 0;
    // Set on press and not cleared on release; only reset() takes it back.
    if (code == kEscape && key.PressedDown)
        keys_[kEscapeEverState] = 1;
}

void CKeEventReceiver::onMouse(const irr::SEvent::SMouseInput& mouse)
{
    // Adds up over events until reset(): steps of 1, 1 and -1 leave 1.
    if (mouse.Event == irr::EMIE_MOUSE_WHEEL)
        wheel_ += mouse.Wheel;
    mouseX_ = mouse.X;
    mouseY_ = mouse.Y;
    leftButton_ = (mouse.ButtonStates & irr::EMBSM_LEFT) != 0;
    rightButton_ = (mouse.ButtonStates & irr::EMBSM_RIGHT) != 0;
    // Latched apart from rightButton_, so a click that is released before the next poll is still
    // seen.
    if (mouse.Event == irr::EMIE_RMOUSE_PRESSED_DOWN)
        rightPressed_ = true;
}

void CKeEventReceiver::onJoystick(const irr::SEvent::SJoystickEvent& joystick)
{
    // Other joysticks would overwrite the state of the first.
    if (joystick.Joystick != 0)
        return;
    joystickButtons_ = joystick.ButtonStates;
    for (size_t i = 0; i < joystickAxes_.size(); ++i)
        joystickAxes_[i] = joystick.Axis[i];
    joystickHat_ = joystick.POV;
}

void CKeEventReceiver::reset()
{
    keys_.fill(0);
    presses_.fill(0);
    leftButton_ = false;
    rightButton_ = false;
    rightPressed_ = false;
    mouseX_ = 0;
    mouseY_ = 0;
    wheel_ = 0.f;
    joystickButtons_ = 0;
    joystickAxes_.fill(0);
    joystickHat_ = kHatCentred;
}

int CKeEventReceiver::keyState(int code) const
{
    return code >= 0 && code < kKeyCount ? keys_[static_cast<size_t>(code)] : 0;
}

// Asking clears the press, so a second call returns false until the key is released and pressed
// again. Slot 255 is not written by onKey(), so it yields false here.
bool CKeEventReceiver::takeKeyPress(int code)
{
    if (code < 0 || code >= kKeyCount)
        return false;
    const bool pressed = presses_[static_cast<size_t>(code)] != 0;
    presses_[static_cast<size_t>(code)] = 0;
    return pressed;
}

bool CKeEventReceiver::takeRightButtonPress()
{
    const bool pressed = rightPressed_;
    rightPressed_ = false;
    return pressed;
}

int16_t CKeEventReceiver::joystickAxis(int axis) const
{
    return axis >= 0 && axis < static_cast<int>(joystickAxes_.size())
               ? joystickAxes_[static_cast<size_t>(axis)]
               : 0;
}
