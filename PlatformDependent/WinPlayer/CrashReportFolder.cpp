/*
 * Picks a per-user folder from the environment, tests whether a folder can be written and creates
 * missing ones. The folder name is only computed here; MakeCrashReportFolders has to be called to
 * make it exist.
 */
#include "PlatformDependent/WinPlayer/CrashReportFolder.h"

#include "PlatformDependent/Win/Registry.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool IsAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
} // namespace

std::string CrashReportStateFolder(const std::string& companyName, const std::string& productName)
{
    std::string folder;
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    if (IsAbsolute(state))
        folder = state;
    else if (IsAbsolute(home))
        folder = std::string(home) + "/.local/state";
    else
        return std::string();
    // Avoids a doubled slash in the result, and stops at one character so that "/" does not become
    // empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + "/" + EscapeRegistryName(companyName) + "/" + EscapeRegistryName(productName);
}

bool IsWritableFolder(const std::string& path)
{
    return IsFolder(path) && access(path.c_str(), W_OK | X_OK) == 0;
}

bool MakeCrashReportFolders(const std::string& path)
{
    if (!IsAbsolute(path.c_str()))
        return false;
    // The search starts behind the root slash: "/a/b" gives "/a", then "/a/b" when find returns
    // npos.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
    {
        const std::string prefix = path.substr(0, slash);
        // mkdir also fails for a folder that exists, so IsFolder decides.
        if (mkdir(prefix.c_str(), 0700) != 0 && !IsFolder(prefix))
            return false;
        if (slash == std::string::npos)
            return true;
    }
}
