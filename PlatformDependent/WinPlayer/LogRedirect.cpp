#include "PlatformDependent/WinPlayer/LogRedirect.h"

#include "PlatformDependent/WinPlayer/WindowsErrorText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
// The standard error the process started with, kept once the output goes into the log.
int gTerminalDescriptor = STDERR_FILENO;
std::string gActiveLogPath;

// Opens the file on exactly the standard descriptor; -1 with errno set on failure.
int OpenOnDescriptor(const char* path, bool append, int standardDescriptor)
{
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const int descriptor = open(path, flags, 0666);
    if (descriptor < 0)
        return -1;
    // A process started with the standard descriptor closed gets it back from open.
    if (descriptor == standardDescriptor)
    {
        fcntl(descriptor, F_SETFD, 0);
        return descriptor;
    }
    const int result = dup2(descriptor, standardDescriptor);
    const int error = errno;
    close(descriptor);
    errno = error;
    return result;
}

// The stream keeps its FILE and gets the file under its descriptor.
bool ReopenInPlace(FILE* stream, int standardDescriptor, const char* path, bool append)
{
    if (stream == nullptr || fileno(stream) != standardDescriptor)
    {
        errno = EBADF;
        return false;
    }
    std::fflush(stream);
    if (OpenOnDescriptor(path, append, standardDescriptor) < 0)
        return false;
    std::clearerr(stream);
    return true;
}

// A new FILE on the standard descriptor takes the stream's place.
bool ReplaceStream(FILE*& stream, int standardDescriptor, const char* path, bool append)
{
    if (stream != nullptr)
        std::fflush(stream);
    if (OpenOnDescriptor(path, append, standardDescriptor) < 0)
        return false;
    FILE* replacement = fdopen(standardDescriptor, append ? "a" : "w");
    if (replacement == nullptr)
        return false;
    stream = replacement;
    return true;
}

bool RedirectStream(FILE*& stream, int standardDescriptor, const char* path, bool append, const char* streamName)
{
    if (path == nullptr)
    {
        std::fprintf(stderr, "Failed to redirect %s: no log file given\n", streamName);
        return false;
    }
    if (!ReopenInPlace(stream, standardDescriptor, path, append) &&
        !ReplaceStream(stream, standardDescriptor, path, append))
    {
        const int error = errno;
        std::fprintf(stderr, "Failed to redirect %s to \"%s\": %s\n", streamName, path,
                     GetWindowsErrorText(error).c_str());
        return false;
    }
    return true;
}
// Every player holds a shared lock on the log it writes. One that holds it still is alive
// and writing: its log is not deleted, and this player appends to it, as deleting the
// file first does where open files cannot be deleted.
bool IsLogHeldByAnotherPlayer(const std::string& logPath)
{
    const int handle = open(logPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (handle < 0)
        return false;
    const bool held = flock(handle, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(handle);
    return held;
}
} // namespace

std::string OutputLogPath(const std::string& dataFolder)
{
    if (dataFolder.empty() || dataFolder.back() == '/')
        return dataFolder + kOutputLogFileName;
    return dataFolder + "/" + kOutputLogFileName;
}

bool RedirectOutputLog(const char* standardOutputPath, const char* standardErrorPath, bool append)
{
    const bool outputRedirected = RedirectStream(stdout, STDOUT_FILENO, standardOutputPath, append, "standard output");
    const bool errorRedirected = RedirectStream(stderr, STDERR_FILENO, standardErrorPath, append, "standard error");
    // Unbuffered, so the log keeps the order in which the engine and the script runtime wrote.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    return outputRedirected && errorRedirected;
}

bool StartOutputLog(const std::string& logPath, bool isNoLog)
{
    if (isNoLog)
        return false;
    if (!IsLogHeldByAnotherPlayer(logPath))
        unlink(logPath.c_str());
    if (gTerminalDescriptor == STDERR_FILENO)
    {
        const int kept = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (kept >= 0)
            gTerminalDescriptor = kept;
    }
    if (!RedirectOutputLog(logPath.c_str(), logPath.c_str(), true))
        return false;
    // Held until the process ends, which releases it with the descriptor.
    flock(STDOUT_FILENO, LOCK_SH | LOCK_NB);
    gActiveLogPath = logPath;
    return true;
}

const std::string& GetActiveOutputLogPath()
{
    return gActiveLogPath;
}

void WriteToTerminal(const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0)
    {
        const ssize_t written = write(gTerminalDescriptor, text, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}
