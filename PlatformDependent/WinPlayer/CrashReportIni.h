#pragma once
// "report.ini": a UTF-16 little-endian text in the format of Windows profile files, with
// the byte-order mark FF FE, one section and "\r\n" line ends:
//   [QuarnCrashHandler]
//   AppName=...
// Keys are appended in the order they are written; each key is one write, so a report
// cut short by a second fault still reads as a valid file. Safe in a signal handler.

#include <cstddef>

constexpr const char* kCrashReportSection = "QuarnCrashHandler";
// Values hold at most this many UTF-16 units with their terminating zero.
constexpr int kCrashReportValueCapacity = 4096;

class CrashReportIni
{
public:
    CrashReportIni() = default;
    ~CrashReportIni();
    CrashReportIni(const CrashReportIni&) = delete;
    CrashReportIni& operator=(const CrashReportIni&) = delete;

    // Creates the file (readable by the owner only), replacing an old one, holding only the
    // byte-order mark. False when it cannot be created.
    bool Create(const char* path);
    // Writes "key=value"; the section header comes before the first key. The key is ASCII.
    bool WriteKey(const char* key, const char16_t* value, std::size_t valueLength);
    // A short ASCII value (a time stamp); cut after 64 characters.
    bool WriteAsciiKey(const char* key, const char* value);
    void Close();

private:
    bool WriteAscii(const char* text);

    int m_Fd = -1;
    bool m_HasSection = false;
};
