#pragma once
// Key codes: the integers that name keys, mouse buttons and joystick buttons alike, and
// the table between them and their text names.

#include <string>

enum KeyCodeRange : int
{
    // Codes 0 to kKeyCodeCount - 1 exist; anything else names no key.
    kKeyCodeCount = 530,
    // Mouse button n is kMouseButton0 + n.
    kMouseButton0 = 323,
    // Button b of any joystick; the rows of joysticks 1 to 9 follow.
    kAnyJoystickButton0 = 330,
    kJoystickButton0 = 350,
    kJoystickButtonsPerJoystick = 20,
    kMaxJoystickNumber = 9,
};

inline bool IsValidKeyCode(int keyCode)
{
    return keyCode >= 0 && keyCode < kKeyCodeCount;
}

// The name of a code; empty for a code without one, including codes outside the table.
const std::string& KeyCodeToName(int keyCode);
// The code of a name, compared exactly; 0 for an empty or unknown name.
int KeyNameToCode(const std::string& name);

// Builds the table when it is not built yet; any lookup also does.
void BuildKeyNameTable();
