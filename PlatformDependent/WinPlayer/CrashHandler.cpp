/*
 * Turns a fatal signal into a report folder and, where allowed, a message to the user. The work is
 * split in two: PrepareCrashReport and the set-up calls build the strings and paths in normal
 * code, and the crash path then mostly reads them. On a crash the signal handler asks
 * CrashExceptionFilter, which passes on to WriteCrashReport; that takes a process-wide flag and
 * lets the handler object write the files. ProcessCrash joins the same path for a runtime that
 * catches the signals itself. Preparation must come before installation, and one handler object
 * exists at a time.
 */
#include "PlatformDependent/WinPlayer/CrashHandler.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "PlatformDependent/WinPlayer/CrashContext.h"
#include "PlatformDependent/WinPlayer/CrashDumpWriter.h"
#include "PlatformDependent/WinPlayer/CrashFormat.h"
#include "PlatformDependent/WinPlayer/CrashLog.h"
#include "PlatformDependent/WinPlayer/CrashNotifierProcess.h"
#include "PlatformDependent/WinPlayer/CrashReport.h"
#include "PlatformDependent/WinPlayer/CrashReportIni.h"
#include "PlatformDependent/Win/CrashSignalStack.h"
#include "PlatformDependent/WinPlayer/CrashTime.h"
#include "PlatformDependent/WinPlayer/PlayerMessages.h"
#include "PlatformDependent/WinPlayer/UnicodeConversion.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// Room for the module list, reserved when the handler is prepared: a player maps a few
// hundred files at most.
constexpr std::size_t kMaxCrashModules = 2048;
// Averages 256 bytes of path for each of the 2048 modules.
constexpr std::size_t kCrashModulePathBytes = 512 * 1024;
// How long a crash on another thread waits for the report in progress, in 10 ms steps.
constexpr int kReportWaitSteps = 1000;

// The set-up calls work on gCrashHandler, which owns the object. The signal path reads only
// gInstalledCrashHandler, which is set while the signals are caught, so a handler that is merely
// prepared is not used by it.
CrashHandler* gCrashHandler = nullptr;
std::atomic<CrashHandler*> gInstalledCrashHandler{nullptr};
// The thread writing a report (its kernel thread ID), 0 when none is.
std::atomic<long> gReportWriterThread{0};

// An atomic that is not lock-free may use a hidden lock, on which a signal handler could hang.
static_assert(std::atomic<long>::is_always_lock_free, "the report flag is used in a signal handler");

// Kernel thread IDs are above 0, which leaves 0 free to mean that no report is being written.
long CurrentThreadId()
{
    return syscall(SYS_gettid);
}

// Holds the report flag for one report; a crash during a report on the same thread is
// declined, one on another thread waits for the report in progress.
class ReportFlag
{
public:
    ReportFlag()
    {
        const long self = CurrentThreadId();
        // About ten seconds of tries with a 10 ms sleep after each. When they run out, m_Held
        // stays false and the caller gives up on its report.
        for (int step = 0; step <= kReportWaitSteps; ++step)
        {
            // Reset on every pass, because a failed exchange overwrites it with the current
            // owner's ID. The next test relies on that to recognise a crash inside this thread's
            // own report, where waiting could never succeed.
            long expected = 0;
            if (gReportWriterThread.compare_exchange_strong(expected, self))
            {
                m_Held = true;
                return;
            }
            if (expected == self)
                return;
            const timespec pause{0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    ~ReportFlag()
    {
        // Only the holder clears the flag. A declined crash that cleared it would let a second
        // report start while the first is still being written.
        if (m_Held)
            gReportWriterThread.store(0);
    }
    ReportFlag(const ReportFlag&) = delete;
    ReportFlag& operator=(const ReportFlag&) = delete;

    bool Held() const { return m_Held; }

private:
    bool m_Held = false;
};

// The "TracerPid:" line of /proc/self/status names the process tracing this one.
bool IsDebuggerAttached()
{
    int fd;
    do
        fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    // An unreadable status counts as no debugger, so the crash is still reported.
    if (fd < 0)
        return false;
    char text[4096];
    std::size_t filled = 0;
    for (;;)
    {
        // One byte is held back for the terminating zero that strstr needs. A read may return only
        // part of the text, hence the loop until end of file, an error or a full buffer.
        const ssize_t got = read(fd, text + filled, sizeof(text) - 1 - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
        if (filled + 1 == sizeof(text))
            break;
    }
    close(fd);
    text[filled] = '\0';
    const char* tracer = std::strstr(text, "TracerPid:");
    if (tracer == nullptr)
        return false;
    tracer += std::strlen("TracerPid:");
    while (*tracer == ' ' || *tracer == '\t')
        ++tracer;
    // The value is 0 when nothing traces the process, and a process ID never starts with 0, so the
    // first digit decides.
    return *tracer >= '1' && *tracer <= '9';
}

// A report.ini value: the UTF-16 form of the text, empty when it does not fit the value
// buffer with its terminating zero.
std::u16string IniValue(const std::string& text)
{
    // Allocates memory, so it is called while the report is being prepared and not from
    // WriteReport.
    std::u16string wide = Utf8ToUtf16(text);
    if (wide.size() + 1 > static_cast<std::size_t>(kCrashReportValueCapacity))
        wide.clear();
    return wide;
}

bool WriteIniKey(CrashReportIni& ini, const char* key, const std::u16string& value)
{
    return ini.WriteKey(key, value.data(), value.size());
}

bool WriteNumberedKey(CrashReportIni& ini, int& number, const std::u16string& value)
{
    char key[16];
    // Gives File01, File02 and so on. The number moves on whether or not the key is then written.
    CrashFormat(key, sizeof(key), "File%02d", number++);
    return WriteIniKey(ini, key, value);
}

std::string CurrentUserName()
{
    char buffer[4096];
    passwd entry{};
    passwd* found = nullptr;
    // The lookup may read files and take locks, which rules it out during a crash; the constructor
    // keeps the result. A return of 0 with a null entry means that the user ID has no record.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr && found->pw_name != nullptr)
        return found->pw_name;
    return "Unknown";
}

std::string LocalFileTime(std::int64_t unixSeconds, std::int64_t utcOffset)
{
    char text[kFileTimeTextCapacity];
    FormatFileTimeLocal(unixSeconds, utcOffset, text, sizeof(text));
    return text;
}

int OpenForReport(const char* path)
{
    int fd;
    do
        fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    // An older file keeps its mode through O_TRUNC.
    if (fd >= 0)
        fchmod(fd, 0600);
    return fd;
}

// Ends the process with the signal's default action, so that whoever waits for it sees
// the signal that crashed it. With SA_NODEFER the signal is not blocked here and the kill
// takes effect at once; should it not, returning re-runs the faulting instruction (or lets
// abort() raise again) under the default action.
void EndWithDefaultAction(int signal)
{
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // Aimed at this thread: a signal sent to the process as a whole could be delivered on another
    // one.
    syscall(SYS_tgkill, static_cast<long>(getpid()), CurrentThreadId(), static_cast<long>(signal));
}

void CrashSignalHandler(int signal, siginfo_t* info, void* ucontext)
{
    const int savedErrno = errno;
    // The result is not used, since the process ends with the signal whether or not a report was
    // written.
    CrashExceptionFilter(signal, info, ucontext);
    EndWithDefaultAction(signal);
    errno = savedErrno;
}
} // namespace

std::string FormatCrashMessage(const std::string& folderName)
{
    char message[2048];
    // Runs when the handler is constructed, as snprintf is not async-signal-safe. A message beyond
    // 2047 bytes is cut.
    std::snprintf(message, sizeof(message),
                  "The game crashed.\nThe crash report folder named \"%s\" next to game executable.\nIt would be great "
                  "if you'd send it to the developer of the game!",
                  folderName.c_str());
    return message;
}

CrashHandler::CrashHandler(const char* applicationName, const char* info, const char* basePath,
                           std::int64_t preparationTime)
    : m_ApplicationName(applicationName ? applicationName : ""), m_Info(info ? info : ""),
      m_Modules(kMaxCrashModules, kCrashModulePathBytes)
{
    // The order matters from here on: the folder name needs the offset, SetBasePath needs the
    // folder name, and the notifier's message quotes it.
    m_UtcOffsetSeconds = GetLocalUtcOffsetSeconds();
    m_FolderName = "Crash_" + LocalFileTime(preparationTime, m_UtcOffsetSeconds);
    SetBasePath(basePath);
    m_ApplicationNameWide = IniValue(m_ApplicationName);
    m_InfoWide = IniValue(m_Info);

    m_ExecutablePath = GetModulePath();
    if (m_ExecutablePath.empty())
        m_ExecutablePath = "Unknown";
    m_UserName = CurrentUserName();
    m_NotifierPath = DefaultCrashNotifierPath();
    m_NotifierMessage = FormatCrashMessage(m_FolderName);
    for (struct sigaction& action : m_PreviousActions)
        action = {};
}

void CrashHandler::SetPreReportCallback(CrashReportCallback callback, bool silent)
{
    m_PreReportCallback = callback;
    m_Silent = silent;
    RefreshNotifierPermission();
}

void CrashHandler::SetNotifierPath(const std::string& path)
{
    m_NotifierPath = path;
}

void CrashHandler::RefreshNotifierPermission()
{
    m_NotifierAllowed = CanShowMessageBox();
}

// Works on this object directly, so the handler need not be installed. CrashExceptionFilter's test
// for breakpoints is not made here.
int CrashHandler::ProcessCrash(int signal, siginfo_t* info, void* ucontext)
{
    if (IsDebuggerAttached())
        return 0;
    return WriteCrashReport(MakeCrashContext(signal, info, ucontext), *this) ? 1 : 0;
}

bool CrashHandler::WriteReport(const CrashContext& context)
{
    // Comes first because the module lookup, the memory status, the module table and the dump all
    // use this list.
    m_Modules.Collect();
    // An instruction pointer outside every listed module, as after a call through a null pointer,
    // gives a negative index and the name "Unknown".
    const long moduleIndex = m_Modules.FindContaining(static_cast<std::uintptr_t>(context.registers.rip));
    const char* moduleFileName = moduleIndex >= 0 ? FileNamePart(m_Modules.GetPath(static_cast<std::size_t>(moduleIndex)))
                                                  : "Unknown";
    // Tested before anything is created, so an excluded module leaves no folder behind.
    if (IsExcludedCrashModule(moduleFileName))
        return false;

    // An existing folder is accepted: its name is fixed at preparation, so a second report from
    // the same handler goes to the same place and overwrites the first.
    if (mkdir(m_FolderPath.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    if (m_PreReportCallback != nullptr)
        m_PreReportCallback(m_FolderPath.c_str());

    CrashReportIni ini;
    ini.Create(m_ReportIniPath.c_str());
    WriteIniKey(ini, "AppName", m_ApplicationNameWide);
    WriteIniKey(ini, "Info", m_InfoWide);
    WriteIniKey(ini, "FilesPath", m_FolderPathWide);

    const int logFd = OpenForReport(m_ErrorLogPath.c_str());
    // The log is the one file a report cannot do without. The index is taken back, and rmdir
    // removes the folder only if it is empty, so files put there by the callback survive.
    if (logFd < 0)
    {
        ini.Close();
        unlink(m_ReportIniPath.c_str());
        rmdir(m_FolderPath.c_str());
        return false;
    }

    // The log takes File01 and the dump File02. Without a dump, the registered files start at
    // File02 instead.
    int fileNumber = 1;
    WriteNumberedKey(ini, fileNumber, m_LogEntryWide);

    const std::int64_t crashTime = GetCurrentUnixSeconds();
    char crashTimeText[kFileTimeTextCapacity];
    FormatFileTimeLocal(crashTime, m_UtcOffsetSeconds, crashTimeText, sizeof(crashTimeText));
    const std::uintptr_t stackPointer = static_cast<std::uintptr_t>(context.registers.rsp);
    const std::uintptr_t stackTop = FindMappingEnd(stackPointer);

    CrashLog log(logFd);
    WriteCrashHeadline(log, m_ApplicationName.c_str(), m_Info.c_str(), moduleFileName, context);
    const CrashSystemSummary summary{crashTimeText, m_ExecutablePath.c_str(), m_UserName.c_str(),
                                     ReadCrashMemoryStatus(m_Modules.GetMappedBytes())};
    WriteSystemSummary(log, summary);
    ini.WriteAsciiKey("Time", crashTimeText);
    WriteFaultDescription(log, context);
    WriteRegisterDump(log, context.registers);
    WriteCodeBytes(log, static_cast<std::uintptr_t>(context.registers.rip));
    WriteStackDump(log, stackPointer, stackTop);
    WriteModuleTable(log, m_Modules, m_UtcOffsetSeconds);
    WriteLogEnd(log);
    // The log writes through logFd, so it is flushed while that is still open.
    log.Flush();
    close(logFd);

    const int dumpFd = OpenForReport(m_CrashDumpPath.c_str());
    if (dumpFd >= 0)
    {
        const bool written = WriteCrashDump(dumpFd, context, m_Modules, stackTop, crashTime);
        close(dumpFd);
        // A dump cut short by a failed write is deleted and not listed. The report still counts as
        // written, as the log is there.
        if (written)
            WriteNumberedKey(ini, fileNumber, m_DumpEntryWide);
        else
            unlink(m_CrashDumpPath.c_str());
    }

    // Registered files are only listed here; nothing in this loop copies them or checks that they
    // exist.
    for (const CrashReportFile& file : m_ReportFiles)
        WriteNumberedKey(ini, fileNumber, file.joinedWide);
    ini.Close();

    // The index is already closed, so the files are finished before the user is told about them.
    if (!m_Silent && m_NotifierAllowed)
        RunCrashNotifier(m_NotifierPath.c_str(), kCrashNotifierTitle, m_NotifierMessage.c_str());
    return true;
}

bool WriteCrashReport(const CrashContext& context, CrashHandler& handler)
{
    // Held until WriteReport returns, the notifier included, so another crashing thread waits
    // through that step too.
    ReportFlag flag;
    if (!flag.Held())
        return false;
    return handler.WriteReport(context);
}

void CrashHandler::SetBasePath(const char* basePath)
{
    // With the base "/opt/game" the folder is "/opt/game/Crash_2024-03-07_142306/". The final
    // slash lets file names be appended directly. The wide values at the end are derived from
    // these strings and must be rebuilt with them.
    m_FolderPath = std::string(basePath ? basePath : "") + "/" + m_FolderName + "/";
    m_ReportIniPath = m_FolderPath + "report.ini";
    m_ErrorLogPath = m_FolderPath + "error.log";
    m_CrashDumpPath = m_FolderPath + "crash.dmp";
    m_LogEntry = m_ErrorLogPath + "|Error log";
    m_DumpEntry = m_CrashDumpPath + "|Error dump";
    m_FolderPathWide = IniValue(m_FolderPath);
    m_LogEntryWide = IniValue(m_LogEntry);
    m_DumpEntryWide = IniValue(m_DumpEntry);
}

CrashHandler* PrepareCrashReport(const char* applicationName, const char* info, const char* basePath)
{
    // An installed handler is refused because a signal could be using it at this moment. Otherwise
    // the old object is deleted: pointers to it become invalid, and its callback and registered
    // files are not carried over.
    if (gCrashHandler != nullptr && gCrashHandler->IsInstalled())
        return nullptr;
    delete gCrashHandler;
    gCrashHandler = new CrashHandler(applicationName, info, basePath, GetCurrentUnixSeconds());
    return gCrashHandler;
}

CrashHandler* GetCrashHandler()
{
    return gCrashHandler;
}

bool InstallCrashHandler()
{
    CrashHandler* handler = gCrashHandler;
    if (handler == nullptr)
        return false;
    // Done on every call, before the early return below, so another thread can call this to get
    // its own alternate stack. Without one, a stack overflow leaves no room to run the handler.
    InstallCrashHandlerForCurrentThread();
    handler->RefreshNotifierPermission();
    // A second pass would save our own handler as the previous action, and uninstalling would then
    // put it back instead of the original.
    if (handler->m_Installed)
        return true;

    struct sigaction action{};
    action.sa_sigaction = &CrashSignalHandler;
    // SA_NODEFER lets a fault inside the handler reach it again, where the report flag
    // declines it, instead of the kernel killing the process without a word.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kCrashSignalCount; ++i)
    {
        if (sigaction(kCrashSignals[i], &action, &handler->m_PreviousActions[i]) != 0)
        {
            // All or nothing: if the third signal fails, the first two get their old actions back.
            for (int j = 0; j < i; ++j)
                sigaction(kCrashSignals[j], &handler->m_PreviousActions[j], nullptr);
            return false;
        }
    }
    handler->m_Installed = true;
    // Published last. A crash before this line finds no installed handler and ends with the
    // default action, without a report.
    gInstalledCrashHandler.store(handler);
    return true;
}

void UninstallCrashHandler()
{
    CrashHandler* handler = gCrashHandler;
    if (handler == nullptr || !handler->m_Installed)
        return;
    // The signals go back before the pointer is cleared, so a crash on a signal not yet restored
    // still finds its handler.
    for (int i = 0; i < kCrashSignalCount; ++i)
        sigaction(kCrashSignals[i], &handler->m_PreviousActions[i], nullptr);
    gInstalledCrashHandler.store(nullptr);
    handler->m_Installed = false;
}

void AddCrashReportFile(const char* path, const char* description)
{
    CrashHandler* handler = gCrashHandler;
    // Without a prepared handler the call has no effect, so it belongs after PrepareCrashReport.
    // Adding to the list may allocate, which keeps it out of crash-time code.
    if (handler == nullptr)
        return;
    CrashReportFile file;
    file.path = path ? path : "";
    file.description = description ? description : "";
    file.joined = file.path + "|" + file.description;
    file.joinedWide = IniValue(file.joined);
    handler->m_ReportFiles.push_back(std::move(file));
}

int CrashExceptionFilter(int signal, siginfo_t* info, void* ucontext)
{
    const CrashContext context = MakeCrashContext(signal, info, ucontext);
    if (context.exceptionCode == kExceptionBreakpoint)
        return 0;
    CrashHandler* handler = gInstalledCrashHandler.load();
    if (handler == nullptr || IsDebuggerAttached())
        return 0;
    // A 0 here can also mean that the report was declined: the flag was not free, the module is
    // excluded, or the folder or log could not be created.
    return WriteCrashReport(context, *handler) ? 1 : 0;
}
