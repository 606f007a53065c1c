#pragma once
// printf-style formatting into a new string, through a fixed buffer on the stack:
// text longer than kFormatStringMaxLength bytes is cut to its first bytes.

#include <cstdarg>
#include <cstddef>
#include <string>

constexpr std::size_t kFormatStringBufferSize = 10240;
constexpr std::size_t kFormatStringMaxLength = kFormatStringBufferSize - 1;

std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));
