// The keyboard, mouse and first-joystick questions, answered from the
// running engine's input recorder (render/CKeEventReceiver.h); all false or
// 0 while no engine runs.
#pragma once

#include "core/KeIrrlicht.h"

#include <cstdint>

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
// Whether the key went down since the last question about it (a press and
// release between two frames counts once); false without an engine.
bool keKeyPressed(int code);
// The same for the right mouse button.
bool keRightButtonPressed();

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
