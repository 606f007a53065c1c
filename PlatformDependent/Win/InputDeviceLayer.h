#pragma once
// The mouse and the joysticks as the system offers them, under the player's input
// functions. A layer opens the devices for a window, keeps them acquired while the
// window is active, and hands what they report to a receiver when asked. It knows
// nothing of key codes or the input manager: those rules stay with the caller.

#include <memory>
#include <string>
#include <vector>

// A joystick's axes in the order in which their table columns are numbered.
enum JoystickAxisSlot : int
{
    kJoystickAxisX = 0,
    kJoystickAxisY,
    kJoystickAxisZ,
    kJoystickAxisRx,
    kJoystickAxisRy,
    kJoystickAxisRz,
    kJoystickSlider0,
    kJoystickSlider1,
    kJoystickAxisSlotCount
};

// Devices are kept in 32 slots, the mouse in the first.
constexpr int kMaxInputJoysticks = 31;

struct InputJoystickDescription
{
    std::string name;
    bool hasAxis[kJoystickAxisSlotCount] = {};
    int hatCount = 0;
    int buttonCount = 0;
};

// Joysticks are numbered by their index in the layer's list.
class InputDeviceReceiver
{
public:
    virtual ~InputDeviceReceiver() = default;
    // Physical buttons 0 to 3, before any left-handed swap.
    virtual void MouseButton(int button, bool down) = 0;
    // Relative movement in device units; the wheel in notches.
    virtual void MouseMotion(int x, int y, int wheel) = 0;
    // A value from -1000 to 1000.
    virtual void JoystickAxis(int joystick, JoystickAxisSlot axis, int value) = 0;
    // Hundredths of a degree clockwise from north; -1 when centred.
    virtual void JoystickHat(int joystick, int hat, int value) = 0;
    virtual void JoystickButton(int joystick, int button, bool down) = 0;
};

class InputDeviceLayer
{
public:
    virtual ~InputDeviceLayer() = default;

    // Opens the mouse and every joystick attached now (later ones are not seen). False
    // when the system offers no device input at all; the layer reports why.
    virtual bool Open(void* window) = 0;
    virtual void Close() = 0;
    // The window the devices follow, windowed or full screen.
    virtual void SetWindow(void* window, bool fullScreen) = 0;
    // After an acquire the next read reports the whole state of every device.
    virtual void Acquire() = 0;
    virtual void Unacquire() = 0;
    // Everything reported since the last read goes to the receiver; without one it is
    // dropped.
    virtual void Read(InputDeviceReceiver* receiver) = 0;

    // The cursor in client-area pixels from the top-left corner, and the client area's
    // height; false when there is no pointer.
    virtual bool GetCursor(int& x, int& y, int& clientHeight) = 0;
    // The user's left-handed setting: the physical buttons 0 and 1 trade places.
    virtual bool AreMouseButtonsSwapped() = 0;
    // The joysticks found when the layer opened, in the order the system lists them.
    virtual const std::vector<InputJoystickDescription>& GetJoysticks() const = 0;
};

// The layer of this build.
std::unique_ptr<InputDeviceLayer> CreateInputDeviceLayer();
