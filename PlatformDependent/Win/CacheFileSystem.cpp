/*
 * Wraps POSIX calls that find, create, measure, list, flush and move paths. Failures come back as
 * false, zero or an empty result, and nothing is kept between calls. Type checks use lstat, so a
 * symbolic link passes as neither folder nor file.
 */
#include "PlatformDependent/Win/CacheFileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::string GetUserCacheFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/')
        return cache;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.cache";
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* found = nullptr;
    // A user without an entry gives 0 with a null result, hence both tests. The entry's strings
    // lie in the buffer, so the folder is copied out before returning.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return std::string(found->pw_dir) + "/.cache";
    return std::string();
}

bool CreateUserOnlyDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    // Starting at 1 skips the root slash: "/a/b" makes "/a", then "/a/b", where npos takes the
    // whole path.
    for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1))
    {
        const std::string part = path.substr(0, slash);
        // EEXIST also covers a file or link of that name, so the last part is checked again at the
        // end. Folders that already exist keep their permissions.
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    return IsRealDirectory(path);
}

bool IsRealDirectory(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRealFile(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::int64_t GetTreeFileSize(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return 0;
    if (S_ISREG(info.st_mode))
        return std::int64_t(info.st_size);
    if (!S_ISDIR(info.st_mode))
        return 0;
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr)
        return 0;
    std::int64_t total = 0;
    while (dirent* entry = readdir(folder))
    {
        const std::string name = entry->d_name;
        // Recurses one level per folder; an entry that cannot be read adds 0.
        if (name != "." && name != "..")
            total += GetTreeFileSize(path + "/" + name);
    }
    closedir(folder);
    return total;
}

std::vector<std::string> ListAllFolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    // Refusing links in the open itself leaves no gap between a check and the listing.
    const int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0)
        return names;
    DIR* listing = fdopendir(handle);
    if (listing == nullptr)
    {
        // fdopendir owns the descriptor only on success; after that closedir closes it.
        close(handle);
        return names;
    }
    while (dirent* entry = readdir(listing))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(listing);
    return names;
}

bool SyncPath(const std::string& path)
{
    // Folders cannot be opened for writing, and fsync accepts a read-only descriptor.
    const int handle = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (handle < 0)
        return false;
    const bool synced = fsync(handle) == 0;
    close(handle);
    return synced;
}

bool RenamePath(const std::string& from, const std::string& to)
{
    // An existing file at the target is replaced; a move across file systems fails.
    return std::rename(from.c_str(), to.c_str()) == 0;
}
