/*
 * Keeps one down bit per virtual-key code in a file-wide bitset, and checks each code's range
 * before use because bitset's test and set throw on a position past the end.
 */
#include "PlatformDependent/Win/VirtualKeyState.h"

#include "PlatformDependent/Win/WindowMessages.h"

#include <bitset>

namespace
{
std::bitset<kVirtualKeyCount> gKeysDown;

bool IsVirtualKeyCode(int virtualKey)
{
    return virtualKey >= 0 && virtualKey < kVirtualKeyCount;
}
} // namespace

bool IsVirtualKeyDown(int virtualKey)
{
    return IsVirtualKeyCode(virtualKey) && gKeysDown.test(static_cast<std::size_t>(virtualKey));
}

void SetVirtualKeyDown(int virtualKey, bool down)
{
    if (IsVirtualKeyCode(virtualKey))
        gKeysDown.set(static_cast<std::size_t>(virtualKey), down);
}

void ClearVirtualKeyState()
{
    gKeysDown.reset();
}
