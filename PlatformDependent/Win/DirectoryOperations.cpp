#include "PlatformDependent/Win/DirectoryOperations.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "PlatformDependent/Win/PathCaseLookup.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view lowerCase)
{
    if (text.size() != lowerCase.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerCase[i])
            return false;
    }
    return true;
}

bool IsSkippedInListing(std::string_view name)
{
    if (name.empty() || name[0] == '.' || name.back() == '~')
        return true;
    if (EqualsIgnoringAsciiCase(name, "cvs"))
        return true;
    return name.size() >= 4 && EqualsIgnoringAsciiCase(name.substr(name.size() - 4), ".tmp");
}

bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Deletes everything inside the open folder; takes over the descriptor. Entries are
// reached through the folder's descriptor and opened without following links, so a
// symbolic link (even one swapped in meanwhile) is removed, never descended into.
// Returns false when the listing broke off; `failed` is set when any entry stayed.
bool DeleteFolderContents(int folder, bool& failed)
{
    DIR* directory = fdopendir(folder);
    if (directory == nullptr)
    {
        close(folder);
        failed = true;
        return false;
    }
    bool listingComplete = true;
    for (;;)
    {
        errno = 0;
        const dirent* entry = readdir(directory);
        if (entry == nullptr)
        {
            listingComplete = errno == 0;
            break;
        }
        if (IsDotOrDotDot(entry->d_name))
            continue;
        struct stat info;
        if (fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            failed = true;
            continue;
        }
        if (!S_ISDIR(info.st_mode))
        {
            if (unlinkat(folder, entry->d_name, 0) != 0)
                failed = true;
            continue;
        }
        const int child = openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0 || !DeleteFolderContents(child, failed) || unlinkat(folder, entry->d_name, AT_REMOVEDIR) != 0)
            failed = true;
    }
    closedir(directory);
    return listingComplete;
}

bool DeleteDirectoryRecursive(const std::string& folder)
{
    if (folder.empty())
        return false;
    const int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0)
        return false;
    bool failed = false;
    if (!DeleteFolderContents(handle, failed))
        return false;
    if (rmdir(folder.c_str()) != 0)
        failed = true;
    return !failed;
}
} // namespace

bool ListDirectory(const std::string& folder, std::set<std::string>& paths)
{
    if (folder.empty())
        return false;
    DIR* directory = opendir(ResolvePathCase(folder).c_str());
    if (directory == nullptr)
        return false;
    const std::string prefix = folder.back() == '/' ? folder : folder + '/';
    bool listingComplete = true;
    for (;;)
    {
        errno = 0;
        const dirent* entry = readdir(directory);
        if (entry == nullptr)
        {
            listingComplete = errno == 0;
            break;
        }
        if (!IsSkippedInListing(entry->d_name))
            paths.insert(prefix + entry->d_name);
    }
    closedir(directory);
    return listingComplete;
}

bool DeleteFileOrDirectory(const std::string& path)
{
    // Made absolute, an empty name would stand for the whole base folder.
    if (path.empty())
        return false;
    std::string target = ResolvePathCase(MakeAbsolutePath(path));
    // "name/" would resolve through a symbolic link; the link's own name is tested
    // instead, and the trailing "/" asks for a real folder.
    bool mustBeFolder = false;
    while (target.size() > 1 && target.back() == '/')
    {
        target.pop_back();
        mustBeFolder = true;
    }
    struct stat info;
    if (lstat(target.c_str(), &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode))
        return DeleteDirectoryRecursive(target);
    if (mustBeFolder)
        return false;
    return unlink(target.c_str()) == 0;
}
