/*
 * Hands the URL to ShellOpen and turns its error number, zero for success, into a bool.
 */
#include "PlatformDependent/WinPlayer/OpenURL.h"

#include "Runtime/Utilities/LogAssert.h"

bool OpenURL(const std::string& url, const char* opener)
{
    const int error = ShellOpen(opener, url);
    if (error != 0)
    {
        PrintConsole("OpenURL failed with error %i\n", error);
        return false;
    }
    return true;
}
