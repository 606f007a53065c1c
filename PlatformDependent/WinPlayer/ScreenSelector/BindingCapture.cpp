/*
 * Finds which key or joystick axis the user chooses by comparing device state between idle rounds.
 * The devices must be opened first; constructing a BindingCapture then fixes the baseline, and the
 * caller repeats Step until it stops returning kWaiting.
 */
#include "PlatformDependent/WinPlayer/ScreenSelector/BindingCapture.h"

#include "PlatformDependent/Win/InputDeviceLayer.h"
#include "Runtime/Input/GetInputDX.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Input/InputManager.h"

namespace
{
constexpr int kEscapeKey = 27;

// Flattens the table row by row: the value of row r and column c lands at r * kJoystickAxisCount +
// c. Baseline and current table share this layout, so they compare index by index.
std::vector<float> CopyJoystickTable(const InputManager& input)
{
    std::vector<float> table;
    table.reserve(InputManager::kJoystickRowCount * InputManager::kJoystickAxisCount);
    for (int row = 0; row < InputManager::kJoystickRowCount; ++row)
        for (int column = 0; column < InputManager::kJoystickAxisCount; ++column)
            table.push_back(input.GetJoystickAxisValue(row, column));
    return table;
}
} // namespace

void OpenDialogInputDevices(void* dialogWindow, std::unique_ptr<InputDeviceLayer> layer)
{
    InitializeDirectInput(dialogWindow, std::move(layer));
    UpdateDirectInput();
    if (InputManager* input = GetInputManager())
        input->NextFrame();
}

std::string CapturePromptText(const InputAxis& axis, const InputRow& row)
{
    const std::string name = axis.GetDescriptiveName(row.negative);
    // Only this prompt offers escape, since Step never returns kCancelled when a key or button is
    // wanted.
    if (axis.type == InputAxis::kJoystickAxis)
        return "Move the joystick axis for:\r\n" + name + " or press escape";
    return "Press a button or key for:\r\n" + name;
}

BindingCapture::BindingCapture(InputManager& input, bool joystickAxis)
    : m_Input(input), m_JoystickAxisWanted(joystickAxis)
{
    DiscardDirectInputFrame();
    m_Baseline = CopyJoystickTable(m_Input);
}

BindingCapture::State BindingCapture::Step()
{
    UpdateDirectInput();
    if (m_JoystickAxisWanted)
    {
        const std::vector<float> current = CopyJoystickTable(m_Input);
        // Movement is tested before the cancel keys, so an axis moved in the same round as Escape
        // still counts as captured.
        if (FindMovedJoystickAxis(m_Baseline.data(), current.data(), InputManager::kJoystickRowCount,
                                  InputManager::kJoystickAxisCount, m_Joystick, m_JoystickAxis))
            return kCaptured;
        if (m_Input.GetKeyState(kEscapeKey) || m_Input.GetKeyState(kLeftMouseKey))
            return kCancelled;
        return kWaiting;
    }
    return m_Input.GetFirstKeyDown(m_Key) ? kCaptured : kWaiting;
}
