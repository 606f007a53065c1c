#pragma once
// The player's crash handler. When the process crashes it writes a report folder beside
// the executable, "Crash_" followed by the local time at which the handler was prepared
// ("2024-03-07_142306", in two-second steps), readable by the user only (folder 0700,
// files 0600):
//   "error.log"  the crash as text: application, fault, module, system summary, fault
//                address, registers, code bytes, stack words and the loaded modules;
//   "crash.dmp"  the crashing thread's registers, a slice of its stack and the module list
//                in our own binary layout (CrashDumpWriter.h);
//   "report.ini" the index of the report, UTF-16LE with the byte-order mark FF FE, one
//                section "QuarnCrashHandler" with the keys AppName, Info, FilesPath,
//                File01 (error.log), Time, File02 (crash.dmp, when written) and one numbered
//                key per registered report file;
// together with what the pre-report callback copies there (the player's output log). It
// then shows the "Oops!" message through the notifier program (CrashNotifierProcess.h),
// unless crashes are silent, the player runs in batch mode or no display is available
// (both read when the handler is installed or its callback set, as neither can be asked
// safely during a crash), and ends the process with the signal's default action, so the exit status names the
// signal as if no handler had been installed.
//
// On Linux, a crash is a fault signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT), caught
// on the crashing thread's alternate signal stack (CrashSignalStack.h). What the report
// shows in exception codes is mapped from the signal and its si_code (CrashSignalNames.h);
// registers are the 64-bit set, modules come from /proc/self/maps (CrashReport.h). Paths
// keep the system's "/" separators; the folder path ends with "/".
//
// A signal handler may only make async-signal-safe calls, so everything else is done
// beforehand: names and paths when the report is prepared, UTF-16 values of report.ini as
// they are set, the notifier's message, the storage for the module list, the executable
// path and user name, the offset of local time. At crash time the handler uses open,
// write, read, close, mkdir, unlink, rmdir, fstat, clock_gettime, raw clone, execve and
// waitpid, and reads memory only through the kernel (CrashMemory.h).
//
// A second crash on the thread that is writing the report (inside the pre-report callback,
// say) is declined and ends the process at once. A crash on another thread while a report
// is written waits for the first report (which ends the process) for up to ten seconds
// rather than cutting that report short.
//
// Once the script runtime runs, it owns the fault signals: its start-up calls
// UninstallCrashHandler and hands native crashes to CrashHandler::ProcessCrash from its
// chained handler.

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "PlatformDependent/WinPlayer/CrashProcessMaps.h"
#include "PlatformDependent/WinPlayer/CrashSignalNames.h"

struct CrashContext;

// Called with the report folder's path (UTF-8, ending in "/") after the folder is made and
// before the report is written. Runs inside the signal handler: it must be
// async-signal-safe (CrashReportFileCopy.h has a safe copy).
typedef void (*CrashReportCallback)(const char* folderPath);

struct CrashReportFile
{
    std::string path;
    std::string description;
    // path + "|" + description, as report.ini lists it, and its UTF-16 form.
    std::string joined;
    std::u16string joinedWide;
};

class CrashHandler
{
public:
    CrashHandler(const char* applicationName, const char* info, const char* basePath, std::int64_t preparationTime);
    CrashHandler(const CrashHandler&) = delete;
    CrashHandler& operator=(const CrashHandler&) = delete;

    void SetPreReportCallback(CrashReportCallback callback, bool silent);
    bool IsInstalled() const { return m_Installed; }

    // For runtimes that catch fault signals themselves and pass native crashes on: 0 when a
    // debugger is attached, else WriteCrashReport's result (1 written, 0 declined). The
    // process is not ended here; that is the caller's decision.
    int ProcessCrash(int signal, siginfo_t* info, void* ucontext);

    // The notifier program; DefaultCrashNotifierPath unless set.
    void SetNotifierPath(const std::string& path);
    // Puts the report folder, under the same name, in another base folder. Main thread,
    // before any crash is expected: the crash-time paths are rebuilt here.
    void SetBasePath(const char* basePath);

    const std::string& GetFolderName() const { return m_FolderName; }
    const std::string& GetFolderPath() const { return m_FolderPath; }
    const std::vector<CrashReportFile>& GetReportFiles() const { return m_ReportFiles; }

private:
    friend bool InstallCrashHandler();
    friend void UninstallCrashHandler();
    friend void AddCrashReportFile(const char* path, const char* description);
    friend bool WriteCrashReport(const CrashContext& context, CrashHandler& handler);

    bool WriteReport(const CrashContext& context);
    void RefreshNotifierPermission();

    std::string m_ApplicationName;
    std::string m_Info;
    std::string m_FolderName;
    std::string m_FolderPath;
    std::string m_ReportIniPath;
    std::string m_ErrorLogPath;
    std::string m_CrashDumpPath;
    std::string m_LogEntry;
    std::string m_DumpEntry;
    std::u16string m_ApplicationNameWide;
    std::u16string m_InfoWide;
    std::u16string m_FolderPathWide;
    std::u16string m_LogEntryWide;
    std::u16string m_DumpEntryWide;
    std::vector<CrashReportFile> m_ReportFiles;

    struct sigaction m_PreviousActions[kCrashSignalCount];
    bool m_Installed = false;
    CrashReportCallback m_PreReportCallback = nullptr;
    bool m_Silent = false;
    // Batch mode and the display, read before the crash: neither can be asked safely then.
    bool m_NotifierAllowed = false;

    std::string m_NotifierPath;
    std::string m_NotifierMessage;
    std::string m_ExecutablePath;
    std::string m_UserName;
    std::int64_t m_UtcOffsetSeconds = 0;
    CrashModuleList m_Modules;
};

// Creates the process's crash handler (replacing an earlier one that is not installed)
// and works out its folder name and paths; nothing is made on disk. Null when a handler is
// installed already.
CrashHandler* PrepareCrashReport(const char* applicationName, const char* info, const char* basePath);
// The prepared handler; null before PrepareCrashReport.
CrashHandler* GetCrashHandler();

// Catches the fault signals with the prepared handler, remembering the handlers they had,
// and gives the calling thread its alternate signal stack. False when nothing was prepared
// or a signal could not be caught.
bool InstallCrashHandler();
// Puts the remembered signal handlers back.
void UninstallCrashHandler();
// Lists a further file in the report (forward slashes kept).
void AddCrashReportFile(const char* path, const char* description);

// The decision of the signal handler: 0 for a breakpoint, when no handler is installed or
// when a debugger is attached; else WriteCrashReport with the installed handler.
int CrashExceptionFilter(int signal, siginfo_t* info, void* ucontext);
// Writes the report; true when written.
bool WriteCrashReport(const CrashContext& context, CrashHandler& handler);

// The message the notifier shows, with the folder name.
std::string FormatCrashMessage(const std::string& folderName);

// The notifier's title.
constexpr const char* kCrashNotifierTitle = "Oops!";
