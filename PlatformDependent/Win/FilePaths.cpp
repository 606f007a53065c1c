/*
 * Keeps one process-wide base folder and resolves relative paths against it for the file and
 * directory tests. Both tests go through StatAbsolute, which makes the path absolute, passes it
 * through ResolvePathCase and calls stat. Nothing here locks the base folder, so setting it must
 * not overlap with calls that read it.
 */
#include "PlatformDependent/Win/FilePaths.h"

#include "PlatformDependent/Win/PathCaseLookup.h"
#include "Runtime/Utilities/PathUtility.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string gBaseFolder;

bool StatAbsolute(const std::string& path, struct stat& info)
{
    const std::string absolute = ResolvePathCase(MakeAbsolutePath(path));
    return stat(absolute.c_str(), &info) == 0;
}
} // namespace

const std::string& GetBaseFolder()
{
    return gBaseFolder;
}

void SetBaseFolder(const std::string& path)
{
    gBaseFolder = path;
    ConvertToForwardSlashes(gBaseFolder);
}

bool IsAbsolutePath(std::string_view path)
{
    if (path.empty())
        return false;
    if (path[0] == '\\' || path[0] == '/')
        return true;
    if (path.size() == 1)
        return false;
    // The second character alone decides: "C:/data" is absolute, and so is "C:data".
    return path[1] == ':';
}

std::string MakeAbsolutePath(const std::string& path)
{
    if (IsAbsolutePath(path))
        return path;
    return JoinPaths(gBaseFolder, path);
}

bool IsExistingFile(const std::string& path)
{
    struct stat info;
    // StatAbsolute comes first because info stays uninitialised when stat fails.
    return StatAbsolute(path, info) && !S_ISDIR(info.st_mode);
}

bool IsExistingDirectory(const std::string& path)
{
    struct stat info;
    return StatAbsolute(path, info) && S_ISDIR(info.st_mode);
}

std::string GetModulePath()
{
    std::string path(1040, '\0');
    for (;;)
    {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0)
            return std::string();
        // readlink does not say whether it cut the link: a full buffer may be a cut one.
        if (static_cast<std::size_t>(length) < path.size())
        {
            path.resize(static_cast<std::size_t>(length));
            return path;
        }
        // Doubling means that even a link of exactly 1040 bytes is read again, into 2080.
        path.resize(path.size() * 2);
    }
}

std::string GetModuleFolder()
{
    return GetDirectoryPart(GetModulePath());
}
