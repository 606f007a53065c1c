#pragma once
// A printf subset that is safe inside a signal handler: no allocation, no locale, no
// locks. It serves the crash report, which is written while the process may hold any
// lock (the allocator's included).
//
// Conversions: %d %i %u %x %X %c %s %%, with the flag '-' or '0', a field width, and
// the length modifiers l, ll and z. A null %s prints "(null)".

#include <cstdarg>

// Formats into the buffer (always terminated when capacity > 0) and returns the length
// written, cut to capacity - 1.
int CrashFormatV(char* buffer, int capacity, const char* format, va_list arguments);
int CrashFormat(char* buffer, int capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));
