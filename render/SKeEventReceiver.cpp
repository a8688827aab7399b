/*
 * Copies each key, mouse and joystick event into plain fields that hold the latest state until the
 * next event of that kind. OnEvent returns false on every path, which tells Irrlicht to pass the
 * event on.
 */
#include "render/SKeEventReceiver.h"

#include <algorithm>
#include <cstring>
#include <iterator>

bool SKeEventReceiver::OnEvent(const irr::SEvent& event)
{
    switch (event.EventType)
    {
    case irr::EET_KEY_INPUT_EVENT:
    {
        // Events can be posted from outside with any code: read it as the
        // integer it was stored as, never as an out-of-range enum value.
        int code = -1;
        static_assert(sizeof code == sizeof event.KeyInput.Key);
        std::memcpy(&code, &event.KeyInput.Key, sizeof code);
        // A code outside the table is dropped, but the shift flag below is still updated.
        if (code >= 0 && code < irr::KEY_KEY_CODES_COUNT)
            keyDown[code] = event.KeyInput.PressedDown;
        shift = event.KeyInput.Shift;
        break;
    }
    case irr::EET_MOUSE_INPUT_EVENT:
        mouse.x = event.MouseInput.X;
        mouse.y = event.MouseInput.Y;
        // Every mouse event overwrites the whole record, so a move replaces the wheel value an
        // earlier event left.
        mouse.wheel = event.MouseInput.Wheel;
        mouse.event = event.MouseInput.Event;
        mouse.buttonStates = event.MouseInput.ButtonStates;
        break;
    case irr::EET_JOYSTICK_INPUT_EVENT:
        // Only joystick 0 is recorded; others would overwrite its axes.
        if (event.JoystickEvent.Joystick == 0)
        {
            std::copy(std::begin(event.JoystickEvent.Axis), std::end(event.JoystickEvent.Axis),
                      std::begin(joystick.axes));
            joystick.buttonStates = event.JoystickEvent.ButtonStates;
        }
        break;
    default:
        break;
    }
    return false;
}

bool SKeEventReceiver::isKeyDown(irr::EKEY_CODE key) const
{
    return key < irr::KEY_KEY_CODES_COUNT && keyDown[key];
}
