#pragma once
// The mouse and the joysticks through SDL. The window is the SDL_Window the game shows.
//
// The window may also be one SDL does not know (the start-up dialog's); SDL's video
// need not run then, and only the joysticks report.
//
// Opening watches SDL's event stream and opens every joystick attached at that moment
// (at most kMaxInputJoysticks; later ones are not seen). From then on, while the layer is
// acquired, the watch buffers mouse buttons, movement and wheel notches and joystick
// axes, hats and buttons as SDL delivers them, wherever its events are pumped; each read
// updates the joysticks and hands the buffer to the receiver. After an acquire, a change
// of window or the opening, the next read reports every device's whole state instead.
//
// Acquisition alone decides when devices count: the player's shell unacquires them when
// its window loses activation, so SDL is told to keep joystick state without keyboard
// focus (which it never sees for windows of its offscreen driver).

#include "PlatformDependent/Win/InputDeviceLayer.h"

#include <memory>

class SdlInputDeviceLayer : public InputDeviceLayer
{
public:
    SdlInputDeviceLayer();
    ~SdlInputDeviceLayer() override;

    bool Open(void* window) override;
    void Close() override;
    void SetWindow(void* window, bool fullScreen) override;
    void Acquire() override;
    void Unacquire() override;
    void Read(InputDeviceReceiver* receiver) override;
    bool GetCursor(int& x, int& y, int& clientHeight) override;
    // The desktop applies a left-handed button mapping before SDL sees the buttons.
    bool AreMouseButtonsSwapped() override { return false; }
    const std::vector<InputJoystickDescription>& GetJoysticks() const override;

private:
    struct State;
    std::unique_ptr<State> m_State;
};
