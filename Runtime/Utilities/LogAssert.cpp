#include "Runtime/Utilities/LogAssert.h"

#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace
{
LogPreprocessCallback gPreprocessCallback = nullptr;
ScriptLogCallback gScriptLogCallback = nullptr;

// A report made while this thread is already writing one (from inside a hook or the
// script log callback) is dropped; a report from another thread waits for the writer.
thread_local bool tWritingReport = false;

std::mutex& OutputLock()
{
    static std::mutex lock;
    return lock;
}

bool IsStandardOutputUsable()
{
    int descriptor = fileno(stdout);
    return descriptor >= 0 && fcntl(descriptor, F_GETFD) != -1;
}
} // namespace

LogKind LogKindFromMode(int mode)
{
    if (mode & 0x20000)
        return kLogKindException;
    if (mode & 0x2951)
        return kLogKindError;
    if (mode & 0x2)
        return kLogKindAssert;
    if (mode & 0x1200)
        return kLogKindWarning;
    return kLogKindLog;
}

void SetLogPreprocessCallback(LogPreprocessCallback callback)
{
    gPreprocessCallback = callback;
}

void SetScriptLogCallback(ScriptLogCallback callback)
{
    gScriptLogCallback = callback;
}

void LogMessage(const char* message, int errorNumber, const char* file, int line, int mode, Object* context)
{
    std::string stackTrace;
    std::string fileCopy = file ? file : "";
    if (LogPreprocessCallback hook = gPreprocessCallback)
        hook(message, stackTrace, errorNumber, fileCopy, line, mode, context);
    WriteLogMessage(message, stackTrace.c_str(), errorNumber, fileCopy.c_str(), line, mode, context);
}

void LogMessageString(const std::string& message, int errorNumber, const char* file, int line, int mode, Object* context)
{
    LogMessage(message.c_str(), errorNumber, file, line, mode, context);
}

void WriteLogMessage(const char* message, const char* stackTrace, int errorNumber, const char* file, int line, int mode,
                     Object* /*context*/)
{
    if (tWritingReport)
        return;
    tWritingReport = true;

    if (message == nullptr)
        message = "";
    if (file == nullptr)
        file = "";

    // The callback runs before any output and without the output lock: it may call into
    // scripts, which may wait on locks that a logging thread holds.
    if (ScriptLogCallback callback = gScriptLogCallback)
        callback(message, stackTrace ? stackTrace : "", LogKindFromMode(mode));

    std::string text = message;
    if (stackTrace != nullptr)
    {
        text += '\n';
        text += stackTrace;
    }
    const bool multiLine = text.find('\n') != std::string::npos;
    const long lineNumber = line;
    {
        std::lock_guard<std::mutex> guard(OutputLock());
        if (errorNumber == 0)
        {
            if (multiLine)
                PrintConsole("%s \n(Filename: %s Line: %li)\n\n", text.c_str(), file, lineNumber);
            else
                PrintConsole("%s (Filename: %s Line: %li)\n", text.c_str(), file, lineNumber);
        }
        else
        {
            const long error = errorNumber;
            if (multiLine)
                PrintConsole("%s \n(Error: %li Filename: %s Line: %li)\n\n", text.c_str(), error, file, lineNumber);
            else
                PrintConsole("%s (Error: %li Filename: %s Line: %li)\n", text.c_str(), error, file, lineNumber);
        }
    }
    tWritingReport = false;
}

void PrintConsole(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    PrintConsoleV(format, arguments);
    va_end(arguments);
}

void PrintConsoleV(const char* format, va_list arguments)
{
    // Tested on every call: a process whose output is redirected later (the log file)
    // starts printing from then on, and a console that is gone costs nothing.
    if (!IsStandardOutputUsable())
        return;
    std::vfprintf(stdout, format, arguments);
    std::fflush(stdout);
}
