/*
 * Copies a file with descriptor calls, stack path buffers and a fixed chunk, so its size does not
 * matter. CopyOutputLogIntoCrashFolder builds the log's path and hands it to
 * CopyFileIntoCrashFolder, which opens both files and moves the bytes. A path that does not fit
 * gives false before anything is opened.
 */
#include "PlatformDependent/WinPlayer/CrashReportFileCopy.h"

#include "PlatformDependent/WinPlayer/CrashLog.h"
#include "PlatformDependent/WinPlayer/CrashReport.h"
#include "PlatformDependent/WinPlayer/LogRedirect.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Joins the parts into the buffer; false when they do not fit.
bool JoinPath(char* buffer, std::size_t capacity, const char* first, const char* separator, const char* second)
{
    const std::size_t a = std::strlen(first), b = std::strlen(separator), c = std::strlen(second);
    // The extra 1 is the terminating zero: "/data", "/" and "output_log.txt" need 5 + 1 + 14 + 1 =
    // 21 bytes.
    if (a + b + c + 1 > capacity)
        return false;
    std::memcpy(buffer, first, a);
    std::memcpy(buffer + a, separator, b);
    std::memcpy(buffer + a + b, second, c + 1);
    return true;
}

int OpenRetrying(const char* path, int flags, mode_t mode)
{
    int fd;
    do
        fd = open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}
} // namespace

bool CopyFileIntoCrashFolder(const char* sourcePath, const char* folderPath)
{
    char destination[PATH_MAX];
    if (!JoinPath(destination, sizeof(destination), folderPath, "", FileNamePart(sourcePath)))
        return false;
    // Opened before the target, so a source that cannot be read leaves an older copy untouched.
    const int source = OpenRetrying(sourcePath, O_RDONLY | O_CLOEXEC, 0);
    if (source < 0)
        return false;
    // O_NOFOLLOW makes the open fail on a symbolic link instead of emptying the file it points to.
    const int target = OpenRetrying(destination, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (target < 0)
    {
        close(source);
        return false;
    }
    // An older copy keeps its mode through O_TRUNC.
    fchmod(target, 0600);
    bool ok = true;
    char chunk[4096];
    for (;;)
    {
        const ssize_t got = read(source, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        // Zero is the end of the file and leaves ok true; after a read error the part already
        // copied stays.
        if (got <= 0)
            break;
        if (!WriteAllToDescriptor(target, chunk, got))
        {
            ok = false;
            break;
        }
    }
    close(source);
    close(target);
    return ok;
}

bool CopyOutputLogIntoCrashFolder(const char* dataFolder, const char* folderPath)
{
    char source[PATH_MAX];
    if (!JoinPath(source, sizeof(source), dataFolder, "/", kOutputLogFileName))
        return false;
    return CopyFileIntoCrashFolder(source, folderPath);
}
