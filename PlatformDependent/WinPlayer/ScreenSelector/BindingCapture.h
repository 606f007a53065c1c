#pragma once
// The capture behind the configuration dialog's input prompt, apart from its window: the
// prompt's text, the baseline of the joystick axes when the prompt opens, and each idle
// round's verdict. The toolkit feeds the prompt window's keys and buttons to the input
// manager between rounds.

#include "PlatformDependent/WinPlayer/ScreenSelector/ScreenSelectorModel.h"

#include <memory>
#include <string>
#include <vector>

class InputDeviceLayer;
class InputManager;

// Opens the devices for the dialog's window and reads them once, so that the joystick
// table holds where each axis rests before a prompt takes it as its baseline (an axis that
// rests off centre, such as a throttle, is no choice).
void OpenDialogInputDevices(void* dialogWindow, std::unique_ptr<InputDeviceLayer> layer);

// "Move the joystick axis for:\r\n<name> or press escape" for a joystick axis,
// "Press a button or key for:\r\n<name>" for any other.
std::string CapturePromptText(const InputAxis& axis, const InputRow& row);

class BindingCapture
{
public:
    enum State
    {
        kWaiting,
        kCaptured,
        kCancelled,
    };

    // Drops what the devices gathered so far and takes the joystick table as the baseline.
    BindingCapture(InputManager& input, bool joystickAxis);

    // One idle round: reads the devices, then looks for a moved joystick axis (Escape or
    // the left mouse button cancel that) or for the first key that went down.
    State Step();

    int Key() const { return m_Key; }
    int Joystick() const { return m_Joystick; }
    int JoystickAxis() const { return m_JoystickAxis; }

private:
    InputManager& m_Input;
    bool m_JoystickAxisWanted;
    std::vector<float> m_Baseline;
    int m_Key = 0;
    int m_Joystick = 0;
    int m_JoystickAxis = 0;
};
