#include "Runtime/Utilities/LogAssert.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdio_ext.h>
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

// Set once standard output has been found usable. The test is a system call that costs
// as much as the write of a whole report, so it is repeated only after a write fails.
std::atomic<bool> gStandardOutputFoundUsable{false};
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
    LogPreprocessCallback hook = gPreprocessCallback;
    // Without a hook the stack trace stays empty and the file as given: no copies needed.
    if (hook == nullptr)
    {
        WriteLogMessage(message, "", errorNumber, file ? file : "", line, mode, context);
        return;
    }
    std::string stackTrace;
    std::string fileCopy = file ? file : "";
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

    // The text is the message, then a newline and the stack trace when one is given; its
    // parts go to the format as they are instead of being joined into a string first.
    const char* traceSeparator = stackTrace != nullptr ? "\n" : "";
    const char* trace = stackTrace != nullptr ? stackTrace : "";
    const bool multiLine = stackTrace != nullptr || std::strchr(message, '\n') != nullptr;
    const long lineNumber = line;
    {
        std::lock_guard<std::mutex> guard(OutputLock());
        if (errorNumber == 0)
        {
            if (multiLine)
                PrintConsole("%s%s%s \n(Filename: %s Line: %li)\n\n", message, traceSeparator, trace, file, lineNumber);
            else
                PrintConsole("%s (Filename: %s Line: %li)\n", message, file, lineNumber);
        }
        else
        {
            const long error = errorNumber;
            if (multiLine)
                PrintConsole("%s%s%s \n(Error: %li Filename: %s Line: %li)\n\n", message, traceSeparator, trace, error,
                             file, lineNumber);
            else
                PrintConsole("%s (Error: %li Filename: %s Line: %li)\n", message, error, file, lineNumber);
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
    // A process whose output is redirected later (the log file) starts printing from
    // then on, and a console that is gone prints nothing.
    if (!gStandardOutputFoundUsable.load(std::memory_order_relaxed))
    {
        if (!IsStandardOutputUsable())
            return;
        gStandardOutputFoundUsable.store(true, std::memory_order_relaxed);
    }
    const bool formatFailed = std::vfprintf(stdout, format, arguments) < 0;
    const bool flushFailed = std::fflush(stdout) != 0;
    if ((formatFailed || flushFailed) && !IsStandardOutputUsable())
    {
        // The descriptor went away since it was found usable: drop the text that could
        // not be written, as if it had never been printed, and test again next time.
        __fpurge(stdout);
        clearerr(stdout);
        gStandardOutputFoundUsable.store(false, std::memory_order_relaxed);
    }
}
