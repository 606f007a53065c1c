/*
 * Formats into a stack buffer and copies the result into a string, the variadic form going through
 * the va_list one.
 */
#include "Runtime/Utilities/FormatString.h"

#include <algorithm>
#include <cstdio>

std::string FormatString(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = FormatStringV(format, arguments);
    va_end(arguments);
    return text;
}

std::string FormatStringV(const char* format, va_list arguments)
{
    char buffer[kFormatStringBufferSize];
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    // An encoding error leaves the buffer undefined: nothing of it is kept.
    if (length < 0)
        return std::string();
    // vsnprintf returns the length of the uncut text: 20000 becomes 10239, the bytes held before
    // the terminator.
    return std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(length), kFormatStringMaxLength));
}
