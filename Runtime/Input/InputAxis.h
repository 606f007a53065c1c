#pragma once
// One configured virtual axis or button ("Horizontal", "Fire1"): which keys, mouse
// movement, joystick axis or window movement drives it, how it responds, and its value
// of the current frame.

#include "Runtime/Input/KeyNameTable.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>
#include <string>

class InputManager;

struct InputAxis
{
    enum Type : int
    {
        kKeyOrButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2,
        kWindowMovement = 3,
    };

    std::string m_Name;
    std::string descriptiveName;
    std::string descriptiveNegativeName;
    // Key codes; 0 is none.
    int negativeButton = 0;
    int positiveButton = 0;
    int altNegativeButton = 0;
    int altPositiveButton = 0;
    // Units per second with which the value falls back to 0.
    float gravity = 0.0f;
    float dead = 0.001f;
    // Units per second for keys, a scale factor for mouse, joystick and window.
    float sensitivity = 0.1f;
    bool snap = false;
    bool invert = false;
    int type = kKeyOrButton;
    // Mouse: 0 x, 1 y, other the wheel. Window: 0 x, other y. Joystick: the column.
    int axis = 0;
    // Joystick row: 0 any joystick, 1 to 9 a given one.
    int joyNum = 0;

    // Not serialized.
    float value = 0.0f;
    float rawValue = 0.0f;

    DECLARE_SERIALIZE(InputAxis)

    // One frame's step, deltaTime in seconds.
    void Update(const InputManager& input, float deltaTime);
    // What GetAxisRaw reports: the raw value for keys, the value for everything else.
    float GetRawReading() const { return type == kKeyOrButton ? rawValue : value; }
    // The text that names one direction of the axis to the player.
    std::string GetDescriptiveName(bool negative) const;

private:
    template <class TransferFunction>
    static void TransferKeyCode(TransferFunction& transfer, int& keyCode, const char* name, std::uint32_t fieldFlags);
};

// Buttons are key codes in memory and key names in the data. A converting read that
// finds no such field keeps the code, since the name starts as the code's own.
template <class TransferFunction>
void InputAxis::TransferKeyCode(TransferFunction& transfer, int& keyCode, const char* name, std::uint32_t fieldFlags)
{
    std::string keyName = KeyCodeToName(keyCode);
    transfer.Transfer(keyName, name, fieldFlags);
    if (transfer.IsReading())
        keyCode = KeyNameToCode(keyName);
}

template <class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetClassVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    // 0x800: the stored trees' meta flag of these fields.
    TransferKeyCode(transfer, negativeButton, "negativeButton", 0x800);
    TransferKeyCode(transfer, positiveButton, "positiveButton", 0x800);
    TransferKeyCode(transfer, altNegativeButton, "altNegativeButton", 0);
    TransferKeyCode(transfer, altPositiveButton, "altPositiveButton", 0);
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity", 0x800);
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    transfer.Align();
    transfer.Transfer(type, "type", 0x800);
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}
