#pragma once
// The engine's one entry for reports, and the undecorated console print.

#include <cstdarg>
#include <cstddef>
#include <string>

class Object;

// Bits of a report's mode.
enum LogMode
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeWarning = 0x1000,
    kLogModeFatal = 0x8011,
    kLogModeScriptingError = 0x100,
    kLogModeScriptingWarning = 0x200,
    kLogModeScriptingLog = 0x400,
    kLogModeFromScript = 0x4000,
    kLogModeScriptingException = 0x20104,
};

// The class of a report as scripts see it.
enum LogKind
{
    kLogKindError = 0,
    kLogKindAssert = 1,
    kLogKindWarning = 2,
    kLogKindLog = 3,
    kLogKindException = 4,
};

// May fill the stack trace and replace the file and line before the report is written.
typedef void (*LogPreprocessCallback)(const std::string& message, std::string& stackTrace, int errorNumber,
                                      std::string& file, int& line, int mode, Object* context);
typedef void (*ScriptLogCallback)(const std::string& message, const std::string& stackTrace, int logKind);

LogKind LogKindFromMode(int mode);

void LogMessage(const char* message, int errorNumber, const char* file, int line, int mode, Object* context);
void LogMessageString(const std::string& message, int errorNumber, const char* file, int line, int mode, Object* context);
// A null stack trace selects the one-line formats when the message holds no newline.
void WriteLogMessage(const char* message, const char* stackTrace, int errorNumber, const char* file, int line, int mode,
                     Object* context);

void PrintConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintConsoleV(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

void SetLogPreprocessCallback(LogPreprocessCallback callback);
void SetScriptLogCallback(ScriptLogCallback callback);

namespace logging_detail
{
// Folders whose files report under another folder's name: a library that holds a role
// subfolder of a shared folder, or that has its own folder beside the one it used to
// share, reports as its files always did, so the log reads the same wherever they lie.
struct ReportedFolder
{
    const char* folder;
    const char* reportedAs;
};
inline constexpr ReportedFolder kReportedFolders[] = {
    {"Runtime/Misc/Loading/", "Runtime/Misc/"},
    {"Runtime/Misc/Behaviours/", "Runtime/Misc/Player/"},
    {"Runtime/Filters/Misc/LineRenderers/", "Runtime/Filters/Misc/"},
    {"Runtime/RenderRegistry/", "Runtime/Camera/RenderRegistry/"},
    {"Runtime/WebStream/", "Runtime/Network/WebStream/"},
    {"Runtime/Filters/Skinning/", "Runtime/Filters/Deformation/Skinning/"},
};
// How much longer a reported folder is than its folder, at most.
inline constexpr std::size_t kReportedFolderGrowth = 16;
consteval bool ReportedFoldersFit()
{
    for (const ReportedFolder& reported : kReportedFolders)
    {
        std::size_t folder = 0;
        std::size_t reportedAs = 0;
        while (reported.folder[folder] != '\0')
            ++folder;
        while (reported.reportedAs[reportedAs] != '\0')
            ++reportedAs;
        if (reportedAs > folder + kReportedFolderGrowth)
            return false;
    }
    return true;
}
static_assert(ReportedFoldersFit(), "a reported folder outgrows kReportedFolderGrowth");

// The reporting file as the build names it: "..\..\" + the path below the source
// tree (its folder as kReportedFolders reports it), with backslashes and without its
// extension ("..\..\Runtime\Camera\Camera").
template <std::size_t N>
struct SourceFileText
{
    char text[N + 6 + kReportedFolderGrowth] = {};

    consteval SourceFileText(const char (&path)[N])
    {
        std::size_t end = N - 1;
        for (std::size_t i = N - 1; i-- > 0;)
        {
            if (path[i] == '/' || path[i] == '\\')
                break;
            if (path[i] == '.')
            {
                end = i;
                break;
            }
        }
        const char prefix[] = "..\\..\\";
        std::size_t out = 0;
        for (std::size_t i = 0; i + 1 < sizeof(prefix); ++i)
            text[out++] = prefix[i];
        std::size_t start = 0;
        for (const ReportedFolder& reported : kReportedFolders)
        {
            std::size_t length = 0;
            while (reported.folder[length] != '\0' && length < end && path[length] == reported.folder[length])
                ++length;
            if (reported.folder[length] != '\0')
                continue;
            for (std::size_t i = 0; reported.reportedAs[i] != '\0'; ++i)
                text[out++] = reported.reportedAs[i] == '/' ? '\\' : reported.reportedAs[i];
            start = length;
            break;
        }
        for (std::size_t i = start; i < end; ++i)
            text[out++] = path[i] == '/' ? '\\' : path[i];
        text[out] = '\0';
    }
};

inline const char* MessageText(const char* message) { return message; }
inline const char* MessageText(const std::string& message) { return message.c_str(); }
} // namespace logging_detail

#define QUARN_SOURCE_FILE                                                                   \
    ([]() -> const char* {                                                                  \
        static constexpr ::logging_detail::SourceFileText kSourceFileText(__FILE__);        \
        return kSourceFileText.text;                                                        \
    }())

#define QUARN_REPORT(message, mode, line, context) \
    LogMessage(::logging_detail::MessageText(message), 0, QUARN_SOURCE_FILE, line, mode, context)

// Reports of this file and line.
#define ErrorString(message) QUARN_REPORT(message, kLogModeError, __LINE__, nullptr)
#define ErrorStringObject(message, object) QUARN_REPORT(message, kLogModeError, __LINE__, object)
#define AssertString(message) QUARN_REPORT(message, kLogModeAssert, __LINE__, nullptr)
#define LogString(message) QUARN_REPORT(message, kLogModeLog, __LINE__, nullptr)
#define WarningString(message) QUARN_REPORT(message, kLogModeWarning, __LINE__, nullptr)
#define FatalErrorReport(message) QUARN_REPORT(message, kLogModeFatal, __LINE__, nullptr)

// Reports whose line is fixed by the message's documented origin rather than by this file.
#define ErrorStringAtLine(message, line) QUARN_REPORT(message, kLogModeError, line, nullptr)
#define LogStringAtLine(message, line) QUARN_REPORT(message, kLogModeLog, line, nullptr)
