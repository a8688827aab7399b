// The keyboard, mouse and first-joystick snapshot the engine answers input
// questions from, filled by the device's event stream.
#pragma once

#include "core/KeIrrlicht.h"

#include <array>
#include <cstdint>

// The engine's event receiver, given to the device at creation. It records
// input only while enabled (the engine context is ready) and passes every
// event on to the chained receiver, whose answer is its own.
class MyEventReceiver : public irr::IEventReceiver
{
public:
    static constexpr int kKeyCount = 256;
    static constexpr int kShiftState = 16;       // Shift flag of the last key event
    static constexpr int kEscapeEverState = 255; // set once Escape was seen down
    static constexpr uint16_t kHatCentred = 65535;

    bool OnEvent(const irr::SEvent& event) override;

    void setEnabled(bool enabled) { enabled_ = enabled; }
    void setChained(irr::IEventReceiver* chained) { chained_ = chained; }
    irr::IEventReceiver* chained() const { return chained_; }
    // Back to the start state (between engines).
    void reset();

    // 0 for a code outside 0-255.
    int keyState(int code) const;
    bool leftButton() const { return leftButton_; }
    bool rightButton() const { return rightButton_; }
    int mouseX() const { return mouseX_; }
    int mouseY() const { return mouseY_; }
    float wheel() const { return wheel_; }
    uint32_t joystickButtons() const { return joystickButtons_; }
    int16_t joystickAxis(int axis) const;
    uint16_t joystickHat() const { return joystickHat_; }

private:
    void onKey(const irr::SEvent::SKeyInput& key);
    void onMouse(const irr::SEvent::SMouseInput& mouse);
    void onJoystick(const irr::SEvent::SJoystickEvent& joystick);

    bool enabled_ = false;
    irr::IEventReceiver* chained_ = nullptr;
    std::array<uint8_t, kKeyCount> keys_{};
    bool leftButton_ = false;
    bool rightButton_ = false;
    int mouseX_ = 0;
    int mouseY_ = 0;
    float wheel_ = 0.f;
    uint32_t joystickButtons_ = 0;
    std::array<int16_t, 6> joystickAxes_{};
    uint16_t joystickHat_ = kHatCentred;
};

MyEventReceiver& keEventReceiver();

// Keyboard.
bool keEscapeKey();
bool keEscapeKeyEverPressed();
bool keReturnKey();
bool keSpaceKey();
bool keShiftKey();
bool keLeftKey();
bool keUpKey();
bool keRightKey();
bool keDownKey();
bool keMinusKey();
bool kePlusKey();
int keKeyState(int code);

// Mouse.
int keMouseClick();
int keMouseX();
int keMouseY();
int keMouseZ();
void keShowMouse();
void keHideMouse();

// Joystick (all false or 0 while reading is off).
bool keEnableJoystick();
void keDisableJoystick();
bool keJoystickIsPresent();
bool keJoystickUp();
bool keJoystickRight();
bool keJoystickDown();
bool keJoystickLeft();
int keJoystickX();
int keJoystickY();
int keJoystickZ();
int keJoystickR();
int keJoystickU();
int keJoystickV();
bool keJoystickFireA();
bool keJoystickFireB();
bool keJoystickFireC();
bool keJoystickFireD();
bool keJoystickFireX(int button);

// Whether a hat position (hundredths of a degree) points within 90 degrees
// of a direction (0 up, 90 right, 180 down, 270 left).
bool keHatPointsTo(uint16_t hat, int directionDegrees);
// An axis value, or 0 inside the dead zone (-1500, 1500).
int keAxisOutsideDeadZone(int value);
// A position against a window extent: -1 before it, extent + 1 beyond it.
int keClampToWindow(int position, int extent);
