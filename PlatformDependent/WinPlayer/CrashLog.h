#pragma once
// Buffered text output of "error.log", safe in a signal handler. The buffer is one
// process-wide block, so nothing has to be allocated while the process is crashing; only
// one crash report is written at a time.

#include <cstdarg>

constexpr int kCrashLogBufferSize = 8192;
// At most this many characters come of one CrashLogPrintf.
constexpr int kCrashLogMaxPrint = 1024;
// Pending text beyond this is written out before the next print, which then still fits.
constexpr int kCrashLogFlushThreshold = kCrashLogBufferSize - kCrashLogMaxPrint;

class CrashLog
{
public:
    // Writes to the open descriptor; the descriptor stays the caller's.
    explicit CrashLog(int fd);
    CrashLog(const CrashLog&) = delete;
    CrashLog& operator=(const CrashLog&) = delete;

    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PrintfV(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
    // Writes out what the buffer holds; false when a write failed (earlier ones included).
    bool Flush();

private:
    int m_Fd;
    int m_Pending;
    bool m_Failed;
};

// Writes the whole range, retrying short and interrupted writes; false on failure.
bool WriteAllToDescriptor(int fd, const void* data, long size);
