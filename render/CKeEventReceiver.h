// Records the input the engine answers questions from between frames: keys,
// mouse and the first joystick. The engine manager owns the one recorder and
// the device sends it every event. It never consumes an event, so Irrlicht's
// GUI and cameras still see everything.
#pragma once

#include "core/KeIrrlicht.h"

#include <array>
#include <cstdint>
#include <functional>

class CKeEventReceiver : public irr::IEventReceiver
{
public:
    static constexpr int kKeyCount = 256;
    static constexpr int kShiftState = 16;       // Shift flag of the last key event
    static constexpr int kEscapeEverState = 255; // set once Escape was seen down
    static constexpr uint16_t kHatCentred = 65535;

    // (UserData1, UserData2) of a user event: messages from other processes.
    using UserEventHandler = std::function<void(irr::s32, irr::s32)>;

    // Always false: the event goes on to Irrlicht.
    bool OnEvent(const irr::SEvent& event) override;

    // Records only while enabled: the engine enables it once it is ready.
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    void setUserEventHandler(UserEventHandler handler) { userEvent_ = std::move(handler); }
    // Back to the start state; enabled and the handler stay.
    void reset();

    // 0 for a code outside 0-255.
    int keyState(int code) const;
    // Whether the key went down since the last time this was asked: a press
    // and release between two frames still counts once.
    bool takeKeyPress(int code);
    bool takeRightButtonPress();
    bool leftButton() const { return leftButton_; }
    bool rightButton() const { return rightButton_; }
    int mouseX() const { return mouseX_; }
    int mouseY() const { return mouseY_; }
    float wheel() const { return wheel_; }
    uint32_t joystickButtons() const { return joystickButtons_; }
    // 0 for an axis outside 0-5.
    int16_t joystickAxis(int axis) const;
    uint16_t joystickHat() const { return joystickHat_; }

private:
    void onKey(const irr::SEvent::SKeyInput& key);
    void onMouse(const irr::SEvent::SMouseInput& mouse);
    void onJoystick(const irr::SEvent::SJoystickEvent& joystick);

    bool enabled_ = false;
    UserEventHandler userEvent_;
    std::array<uint8_t, kKeyCount> keys_{};
    std::array<uint8_t, kKeyCount> presses_{};
    bool leftButton_ = false;
    bool rightButton_ = false;
    bool rightPressed_ = false;
    int mouseX_ = 0;
    int mouseY_ = 0;
    float wheel_ = 0.f;
    uint32_t joystickButtons_ = 0;
    std::array<int16_t, irr::SEvent::SJoystickEvent::NUMBER_OF_AXES> joystickAxes_{};
    uint16_t joystickHat_ = kHatCentred;
};
