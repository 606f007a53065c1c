/*
 * Writes the report through one descriptor that the object owns. Create must succeed before the
 * first WriteKey; ASCII parts are widened to two-byte units on the way, while values are written
 * as they lie in memory. Close or the destructor gives the descriptor back.
 */
#include "PlatformDependent/WinPlayer/CrashReportIni.h"

#include "PlatformDependent/WinPlayer/CrashLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CrashReportIni::~CrashReportIni()
{
    Close();
}

bool CrashReportIni::Create(const char* path)
{
    // Lets one object be reused without leaking the descriptor of the previous file.
    Close();
    do
        m_Fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (m_Fd < 0 && errno == EINTR);
    m_HasSection = false;
    if (m_Fd < 0)
        return false;
    // An older file keeps its mode through O_TRUNC.
    fchmod(m_Fd, 0600);
    const unsigned char byteOrderMark[2] = {0xFF, 0xFE};
    return WriteAllToDescriptor(m_Fd, byteOrderMark, sizeof(byteOrderMark));
}

bool CrashReportIni::WriteAscii(const char* text)
{
    // Widened a little at a time, so no buffer has to hold the whole text.
    unsigned char units[128];
    std::size_t length = std::strlen(text);
    while (length > 0)
    {
        // The 128 bytes hold 64 units, so a text of 100 characters goes out as 64 and then 36.
        const std::size_t count = length < sizeof(units) / 2 ? length : sizeof(units) / 2;
        for (std::size_t i = 0; i < count; ++i)
        {
            units[2 * i] = static_cast<unsigned char>(text[i]);
            // The low byte comes first: "A" becomes 41 00.
            units[2 * i + 1] = 0;
        }
        if (!WriteAllToDescriptor(m_Fd, units, static_cast<long>(count * 2)))
            return false;
        text += count;
        length -= count;
    }
    return true;
}

bool CrashReportIni::WriteKey(const char* key, const char16_t* value, std::size_t valueLength)
{
    if (m_Fd < 0)
        return false;
    if (!m_HasSection)
    {
        if (!WriteAscii("[") || !WriteAscii(kCrashReportSection) || !WriteAscii("]\r\n"))
            return false;
        // Set only after the whole header is written, so after a failure the next key tries the
        // header again.
        m_HasSection = true;
    }
    if (!WriteAscii(key) || !WriteAscii("="))
        return false;
    // char16_t in memory is little-endian on this machine, as the file wants.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "report.ini is written from little-endian memory");
    if (!WriteAllToDescriptor(m_Fd, value, static_cast<long>(valueLength * sizeof(char16_t))))
        return false;
    return WriteAscii("\r\n");
}

bool CrashReportIni::WriteAsciiKey(const char* key, const char* value)
{
    char16_t wide[64];
    std::size_t length = 0;
    while (value[length] != '\0' && length < sizeof(wide) / sizeof(wide[0]))
    {
        // Without the cast a signed char 0xE9 would widen to 0xFFE9 instead of 0x00E9.
        wide[length] = static_cast<unsigned char>(value[length]);
        ++length;
    }
    return WriteKey(key, wide, length);
}

void CrashReportIni::Close()
{
    if (m_Fd >= 0)
        close(m_Fd);
    // Makes a second Close harmless; the old number may by then belong to another open file.
    m_Fd = -1;
}
