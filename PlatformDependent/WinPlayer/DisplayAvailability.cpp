#include "PlatformDependent/WinPlayer/DisplayAvailability.h"

#include <cstdlib>
#include <strings.h>

namespace
{
bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}
} // namespace

bool IsHeadlessVideoDriver()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return driver != nullptr && (strcasecmp(driver, "offscreen") == 0 || strcasecmp(driver, "dummy") == 0);
}

bool IsDisplayAvailable()
{
    // A process started for the headless drivers must not open dialogs on a display that
    // happens to be in its environment: nobody is there to close them.
    if (IsHeadlessVideoDriver())
        return false;
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}
