#include "PlatformDependent/WinPlayer/WindowsErrorText.h"

#include <cstring>

std::string GetWindowsErrorText(int code)
{
    // Unlike strerror, this answers null for numbers the system has no text for.
    if (const char* description = strerrordesc_np(code))
        return description;
    return "Unknown error [" + std::to_string(code) + "]";
}
