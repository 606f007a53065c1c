#pragma once
// Opens an address in the user's preferred application.

#include "PlatformDependent/WinPlayer/ShellOpen.h"

#include <string>

// Starts the opener program with the URL as its one argument. On failure prints
// "OpenURL failed with error %i\n" with the errno value and returns false.
bool OpenURL(const std::string& url, const char* opener = kDesktopOpener);
