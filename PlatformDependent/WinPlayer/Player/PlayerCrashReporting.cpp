#include "PlatformDependent/WinPlayer/Player/PlayerCrashReporting.h"

#include "PlatformDependent/Linux/MonoShim/NativeFaultRecord.h"
#include "PlatformDependent/WinPlayer/CrashHandler.h"
#include "PlatformDependent/WinPlayer/CrashLog.h"
#include "PlatformDependent/WinPlayer/CrashReportFolder.h"
#include "PlatformDependent/WinPlayer/LogRedirect.h"
#include "PlatformDependent/WinPlayer/PlayerMessages.h"
#include "Runtime/Mono/CrashHandlerAccess.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The callback runs inside the signal handler, on whatever signal stack the fault came
// in on: once the script runtime owns the fault signals that is its own 16 KB stack,
// which the runtime's handler has partly used already. So nothing is built there and
// its buffers are static rather than on that stack; reports never run concurrently (a
// crash on another thread waits for the first report).
char gLogPath[PATH_MAX];
char gCopyPath[PATH_MAX];
char gCopyChunk[4096];
// Nobody sees a dialog in batch mode or without a display: the terminal hears where the
// report is. Read when the handler is installed, as it cannot be asked during a crash.
bool gReportFolderToTerminal = false;

bool JoinCopyPath(const char* folderPath, const char* fileName)
{
    const std::size_t folderLength = std::strlen(folderPath);
    const std::size_t nameLength = std::strlen(fileName);
    if (folderLength + nameLength + 1 > sizeof(gCopyPath))
        return false;
    std::memcpy(gCopyPath, folderPath, folderLength);
    std::memcpy(gCopyPath + folderLength, fileName, nameLength + 1);
    return true;
}

// Copies the output log into the report folder (whose path ends with "/"), readable by
// the user only.
void CopyOutputLogIntoReport(const char* folderPath)
{
    if (gReportFolderToTerminal)
    {
        WriteToTerminal("Crash report: ");
        WriteToTerminal(folderPath);
        WriteToTerminal("\n");
    }
    if (gLogPath[0] == '\0' || !JoinCopyPath(folderPath, kOutputLogFileName))
        return;
    const int source = open(gLogPath, O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return;
    const int target = open(gCopyPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (target >= 0)
    {
        fchmod(target, 0600);
        for (;;)
        {
            const ssize_t got = read(source, gCopyChunk, sizeof(gCopyChunk));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0 || !WriteAllToDescriptor(target, gCopyChunk, got))
                break;
        }
        close(target);
    }
    close(source);
}

// The crash handler as the script runtime reaches it.
class PlayerCrashHandlerAccess : public CrashHandlerAccess
{
public:
    bool IsInstalled() const override
    {
        const CrashHandler* handler = GetCrashHandler();
        return handler != nullptr && handler->IsInstalled();
    }
    void Uninstall() override { UninstallCrashHandler(); }
    int ProcessCrash(NativeFaultRecord* fault) override
    {
        CrashHandler* handler = GetCrashHandler();
        if (handler == nullptr || fault == nullptr)
            return 0;
        return handler->ProcessCrash(fault->signalNumber, fault->info, fault->context);
    }
};

PlayerCrashHandlerAccess gCrashHandlerAccess;
} // namespace

bool InstallPlayerCrashHandler(const std::string& executableFolder, const std::string& logPath, bool silent,
                               bool isNoLog)
{
    if (logPath.size() < sizeof(gLogPath))
        std::memcpy(gLogPath, logPath.c_str(), logPath.size() + 1);

    CrashHandler* handler = PrepareCrashReport(kPlayerApplicationName, kPlayerBuildVersion, executableFolder.c_str());
    if (handler == nullptr)
        return false;
    gReportFolderToTerminal = !CanShowMessageBox();
    handler->SetPreReportCallback(CopyOutputLogIntoReport, silent);
    const bool installed = InstallCrashHandler();
    if (!isNoLog)
        AddCrashReportFile(logPath.c_str(), "Output log file");
    SetCrashHandlerAccess(&gCrashHandlerAccess);
    return installed;
}

void PlacePlayerCrashReports(const std::string& executableFolder, const std::string& companyName,
                             const std::string& productName)
{
    CrashHandler* handler = GetCrashHandler();
    if (handler == nullptr || IsWritableFolder(executableFolder))
        return;
    const std::string folder = CrashReportStateFolder(companyName, productName);
    if (!folder.empty() && MakeCrashReportFolders(folder))
        handler->SetBasePath(folder.c_str());
}
