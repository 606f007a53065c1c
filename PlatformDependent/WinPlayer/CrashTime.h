#pragma once
// Time stamps of the crash report. Local time inside a signal handler cannot come from
// localtime (it takes the time-zone lock), so the offset from UTC is read when the
// handler is prepared and applied by our own calendar arithmetic at crash time. Like a
// Windows file-time conversion, the offset of the moment of conversion is used for every
// time stamp, also for file times of another season.

#include <cstdint>

// "2024-03-07_142306" plus its terminating zero fits.
constexpr int kFileTimeTextCapacity = 32;

// The offset of local time from UTC now, in seconds (east positive).
std::int64_t GetLocalUtcOffsetSeconds();

// Seconds since 1970 (UTC) of the current time; safe in a signal handler.
std::int64_t GetCurrentUnixSeconds();

// Writes "%d-%02d-%02d_%02d%02d%02d" (year, month, day, hour, minute, second) of the local
// time, in the two-second steps of the DOS time format (odd seconds round down). Times that
// format cannot hold (before 1980 or after 2107) give an empty text. Safe in a signal
// handler. Returns the text's length.
int FormatFileTimeLocal(std::int64_t unixSeconds, std::int64_t utcOffsetSeconds, char* buffer, int capacity);
