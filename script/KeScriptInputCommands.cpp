// Keyboard, mouse and joystick.
#include "app/KeInput.h"
#include "script/KeScriptBinding.h"

namespace
{
using Int = KeArgInt;

// Most rows have no reader because their functions take no argument; JoystickFireX alone reads an
// integer. EnableJoystick goes through keBindDiscard while DisableJoystick uses plain keBind, so
// the two are not interchangeable when a row is copied.
constexpr SKeScriptCommand kJoystick[] = {
    {"EnableJoystick", keBindDiscard<keEnableJoystick>},
    {"DisableJoystick", keBind<keDisableJoystick>},
    {"JoystickIsPresent", keBind<keJoystickIsPresent>},
    {"JoystickUp", keBind<keJoystickUp>},
    {"JoystickDown", keBind<keJoystickDown>},
    {"JoystickLeft", keBind<keJoystickLeft>},
    {"JoystickRight", keBind<keJoystickRight>},
    {"JoystickX", keBind<keJoystickX>},
    {"JoystickY", keBind<keJoystickY>},
    {"JoystickZ", keBind<keJoystickZ>},
    {"JoystickR", keBind<keJoystickR>},
    {"JoystickU", keBind<keJoystickU>},
    {"JoystickV", keBind<keJoystickV>},
    {"JoystickFireA", keBind<keJoystickFireA>},
    {"JoystickFireB", keBind<keJoystickFireB>},
    {"JoystickFireC", keBind<keJoystickFireC>},
    {"JoystickFireD", keBind<keJoystickFireD>},
    {"JoystickFireX", keBind<keJoystickFireX, Int>},
};

// Mouse commands share this table with the keys, so they are handed out by the keyboard accessor.
// KeyState is the one row with an argument, an integer, and the one bound through keBindBool.
constexpr SKeScriptCommand kKeyboard[] = {
    {"EscapeKey", keBind<keEscapeKey>},
    {"EscapeKeyEverPressed", keBind<keEscapeKeyEverPressed>},
    {"ReturnKey", keBind<keReturnKey>},
    {"SpaceKey", keBind<keSpaceKey>},
    {"ShiftKey", keBind<keShiftKey>},
    {"RightKey", keBind<keRightKey>},
    {"LeftKey", keBind<keLeftKey>},
    {"UpKey", keBind<keUpKey>},
    {"DownKey", keBind<keDownKey>},
    {"MinusKey", keBind<keMinusKey>},
    {"PlusKey", keBind<kePlusKey>},
    {"KeyState", keBindBool<keKeyState, Int>},
    {"MouseClick", keBind<keMouseClick>},
    {"MouseX", keBind<keMouseX>},
    {"MouseY", keBind<keMouseY>},
    {"MouseZ", keBind<keMouseZ>},
    {"ShowMouse", keBind<keShowMouse>},
    {"HideMouse", keBind<keHideMouse>},
};
} // namespace

// The joystick rows form a span of their own, so whoever builds the command set has to ask for
// them separately from the keyboard rows.
std::span<const SKeScriptCommand> keScriptJoystickCommands()
{
    return kJoystick;
}

// Covers the mouse rows as well as the keys. The view points at static data and needs no release.
std::span<const SKeScriptCommand> keScriptKeyboardCommands()
{
    return kKeyboard;
}
