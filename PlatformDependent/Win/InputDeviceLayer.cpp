#include "PlatformDependent/Win/InputDeviceLayer.h"

#include "PlatformDependent/Win/NullInputDeviceLayer.h"

std::unique_ptr<InputDeviceLayer> CreateInputDeviceLayer()
{
    // Mouse and joystick devices are not read yet: the player runs as on a machine
    // without them, with the keyboard from window messages.
    return std::make_unique<NullInputDeviceLayer>();
}
