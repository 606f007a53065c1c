#pragma once
// The player's mouse and joystick input: the device layer opened for the game window,
// read once per frame into the input manager (mouse buttons, movement, wheel and
// cursor; joystick axes, hats and buttons), and released, reacquired and reset as the
// window shell, pausing and scene loads require. One set of state per process, used
// on the main thread only.

#include <memory>
#include <string>
#include <vector>

class InputDeviceLayer;
class InputManager;

// Opens the devices of this build's layer for the window.
void InitializeDirectInput(void* window);
// The same over a given layer.
void InitializeDirectInput(void* window, std::unique_ptr<InputDeviceLayer> layer);
bool IsDirectInputInitialized();
void ShutdownDirectInput();

void SetDirectInputWindow(bool fullScreen, void* window);
// The configuration dialog's window: always windowed.
void SetDirectInputDialogWindow(void* window);

// Once per frame. While the player is paused buttons still update, but the mouse and
// joystick axes do not.
void UpdateDirectInput(bool playerPaused = false);
// Reads what the devices reported; only with `process` does it reach the manager.
void ReadDirectInputDevices(bool process, InputManager* input);
// Drops pending device data and clears the input manager's state.
void ResetInputAxes();
// Forgets the mouse movement gathered so far and clears the input manager's state.
void ClearDirectInputState();
// Drops pending device data and ends the input manager's frame.
void DiscardDirectInputFrame();

void AcquireDirectInputDevices();
void UnacquireDirectInputDevices();
// The next update drops what arrived meanwhile and clears the input state once.
void MarkDirectInputFocusLost();

// The height of the window's client area at the latest device read; 0 before the first.
int GetDirectInputClientHeight();

// The names of the joysticks found at initialisation, in their order.
std::vector<std::string> GetJoystickNames();
