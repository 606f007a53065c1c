#include "PlatformDependent/Win/InputDeviceLayer.h"

#include "PlatformDependent/Win/NullInputDeviceLayer.h"
#include "PlatformDependent/Win/SdlInputDeviceLayer.h"

#include <SDL.h>

std::unique_ptr<InputDeviceLayer> CreateInputDeviceLayer()
{
    // Without SDL's video there is no window to take input for (batch mode): the player
    // runs as on a machine without mouse or joysticks.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return std::make_unique<NullInputDeviceLayer>();
    return std::make_unique<SdlInputDeviceLayer>();
}
