// Records the input state the application reads between frames. It never
// consumes an event, so Irrlicht's GUI and cameras still see everything.
#pragma once

#include <irrlicht/IEventReceiver.h>
#include <irrlicht/Keycodes.h>

struct SKeMouseState
{
    irr::s32 x = 0;
    irr::s32 y = 0;
    irr::f32 wheel = 0.f;
    irr::EMOUSE_INPUT_EVENT event = irr::EMIE_COUNT;
    irr::u32 buttonStates = 0;
};

struct SKeJoystickState
{
    irr::s16 axes[irr::SEvent::SJoystickEvent::NUMBER_OF_AXES] = {};
    irr::u32 buttonStates = 0;
};

struct SKeEventReceiver : public irr::IEventReceiver
{
    bool OnEvent(const irr::SEvent& event) override;

    bool isKeyDown(irr::EKEY_CODE key) const;

    bool keyDown[irr::KEY_KEY_CODES_COUNT] = {};
    bool shift = false;
    SKeMouseState mouse;
    SKeJoystickState joystick;
};
