#pragma once
// The display driver and video memory of the first graphics card, from sysfs: the
// cards are /sys/class/drm/card0 to card7, tried in that order.

#include "PlatformDependent/Win/DriverVersion.h"

#include <string>
#include <string_view>

// The first card with a bound driver: its device folder ("/sys/class/drm/card0/device")
// goes to outKey and the driver's name ("amdgpu") to outDriver, each when asked for.
// True only when the driver's module also states a version whose first two parts are
// not 0 (out-of-tree drivers do; in-tree ones follow the kernel's version and state none).
bool GetVideoDriverInfo(std::string* outKey, std::string* outDriver, DriverVersion& outVersion);
// The same below another sysfs root, for tests.
bool ReadVideoDriverInfo(const std::string& sysfsRoot, std::string* outKey, std::string* outDriver,
                         DriverVersion& outVersion);
// A module version text such as "535.104.05": up to four numbers of 0 to 65535 separated
// by "."; missing parts are 0. False for anything else.
bool ParseDriverVersion(std::string_view text, DriverVersion& version);

// The video memory of the first card that reports a size (amdgpu does:
// device/mem_info_vram_total), else 64; the OpenGL device may know better.
void GetVideoMemoryMB(int& outMegabytes);
int ReadVideoMemoryMB(const std::string& sysfsRoot);
