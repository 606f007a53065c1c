/*
 * Formats crash text into one static buffer and sends it to a descriptor with plain write calls.
 * Prints append at m_Pending and first empty the buffer when a print of full length might not fit.
 * The caller has to end with Flush, since destroying the object writes nothing.
 */
#include "PlatformDependent/WinPlayer/CrashLog.h"

#include "PlatformDependent/WinPlayer/CrashFormat.h"

#include <cerrno>
#include <unistd.h>

namespace
{
// One more byte for the terminating zero the formatter writes after a full last print.
char gCrashLogBuffer[kCrashLogBufferSize + 1];
} // namespace

CrashLog::CrashLog(int fd) : m_Fd(fd), m_Pending(0), m_Failed(false)
{
}

void CrashLog::Printf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    PrintfV(format, arguments);
    va_end(arguments);
}

void CrashLog::PrintfV(const char* format, va_list arguments)
{
    // At exactly 7168 pending bytes a 1024-character print still ends at 8192, its zero in the
    // spare byte.
    if (m_Pending > kCrashLogFlushThreshold)
        Flush();
    m_Pending += CrashFormatV(gCrashLogBuffer + m_Pending, kCrashLogMaxPrint + 1, format, arguments);
}

bool CrashLog::Flush()
{
    if (m_Pending > 0 && !WriteAllToDescriptor(m_Fd, gCrashLogBuffer, m_Pending))
        m_Failed = true;
    m_Pending = 0;
    return !m_Failed;
}

bool WriteAllToDescriptor(int fd, const void* data, long size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t written = write(fd, p, static_cast<std::size_t>(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        p += written;
        size -= written;
    }
    return true;
}
