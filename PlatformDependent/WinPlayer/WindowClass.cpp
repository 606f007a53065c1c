/*
 * Keeps a process-wide table of window classes by name, in which one mutex guards both the map and
 * the atom counter. Registration adds an entry and hands out a number, lookup copies the entry
 * out, and removal drops it by name.
 */
#include "PlatformDependent/WinPlayer/WindowClass.h"

#include "PlatformDependent/WinPlayer/WindowsErrorText.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

namespace
{
std::mutex gClassesLock;
std::map<std::string, WindowClass> gClasses;
uint16_t gLastAtom = 0;
} // namespace

uint16_t RegisterWindowClass(const char* className, WindowProcedure procedure, unsigned int classStyle)
{
    int error = 0;
    uint16_t atom = 0;
    if (className == nullptr || className[0] == '\0' || procedure == nullptr)
    {
        error = EINVAL;
    }
    else
    {
        std::lock_guard<std::mutex> guard(gClassesLock);
        // An existing entry is left untouched, so a failed second registration changes neither the
        // procedure nor the style of the first.
        if (!gClasses.try_emplace(className, WindowClass{procedure, classStyle}).second)
        {
            error = EEXIST;
        }
        else
        {
            // Atoms are never 0, which means failure; they wrap around only after 65535 registrations.
            if (++gLastAtom == 0)
                ++gLastAtom;
            atom = gLastAtom;
        }
    }
    // Reached after the guard's scope has ended, so the lock is not held while printing.
    if (atom == 0)
        PrintConsole("Failed to register window class %s: %s\n", className ? className : "", GetWindowsErrorText(error).c_str());
    return atom;
}

bool UnregisterWindowClass(const char* className)
{
    if (className == nullptr)
        return false;
    std::lock_guard<std::mutex> guard(gClassesLock);
    return gClasses.erase(className) == 1;
}

bool FindWindowClass(const char* className, WindowClass& windowClass)
{
    if (className == nullptr)
        return false;
    std::lock_guard<std::mutex> guard(gClassesLock);
    const auto found = gClasses.find(className);
    if (found == gClasses.end())
        return false;
    // Copied under the lock, so the caller's class stays usable even if another thread then
    // unregisters the name.
    windowClass = found->second;
    return true;
}
