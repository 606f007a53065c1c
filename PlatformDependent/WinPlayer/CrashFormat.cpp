/*
 * Formats printf-style text into a caller's buffer in one pass over the format string. Each
 * conversion is parsed into flags, width and length modifier, its argument is fetched with the
 * matching type, and the resulting text is padded and handed on character by character. The output
 * object at the end of that path drops whatever does not fit, so the parsing code never looks at
 * the capacity. All working state is on the stack.
 */
#include "PlatformDependent/WinPlayer/CrashFormat.h"

#include <cstdint>

namespace
{
class Output
{
public:
    Output(char* buffer, int capacity) : m_Buffer(buffer), m_Capacity(capacity) {}

    void Put(char c)
    {
        // One place stays reserved for the terminating zero: a capacity of 4 keeps 3 characters.
        // Further characters are dropped without an error.
        if (m_Length + 1 < m_Capacity)
            m_Buffer[m_Length++] = c;
    }
    void Repeat(char c, int count)
    {
        for (int i = 0; i < count; ++i)
            Put(c);
    }
    // With a capacity of 0 nothing is stored, not even the terminator. The result counts the
    // characters kept, where snprintf would return the length of the uncut text.
    int Finish()
    {
        if (m_Capacity > 0)
            m_Buffer[m_Length] = '\0';
        return m_Length;
    }

private:
    char* m_Buffer;
    int m_Capacity;
    int m_Length = 0;
};

struct FieldSpec
{
    bool leftAlign = false;
    bool zeroPad = false;
    int width = 0;
};

// The sign counts towards the width, follows space padding and precedes zero padding. For -42 in a
// width of 6 the results are "   -42", "-00042" with '0' and "-42   " with '-', which wins when
// both flags are given. Text longer than the width is not cut.
void PutField(Output& out, const FieldSpec& spec, const char* text, int length, bool negative)
{
    const int total = length + (negative ? 1 : 0);
    const int padding = spec.width > total ? spec.width - total : 0;
    if (!spec.leftAlign && !spec.zeroPad)
        out.Repeat(' ', padding);
    if (negative)
        out.Put('-');
    if (!spec.leftAlign && spec.zeroPad)
        out.Repeat('0', padding);
    for (int i = 0; i < length; ++i)
        out.Put(text[i]);
    if (spec.leftAlign)
        out.Repeat(' ', padding);
}

void PutNumber(Output& out, const FieldSpec& spec, std::uint64_t value, bool negative, unsigned base, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // A 64-bit value has at most 20 decimal or 16 hexadecimal digits, so 24 is enough for the
    // bases used here; base 2 would overrun it.
    char reversed[24];
    int length = 0;
    // The body runs before the test so that 0 still yields one digit. Digits come out lowest first
    // and are turned round below.
    do
    {
        reversed[length++] = digits[value % base];
        value /= base;
    } while (value != 0);
    char text[24];
    for (int i = 0; i < length; ++i)
        text[i] = reversed[length - 1 - i];
    PutField(out, spec, text, length, negative);
}

enum class Length
{
    kInt,
    kLong,
    kLongLong,
    kSize,
};

// Taking the list by reference lets the caller go on with the next argument. The type read must be
// the type passed, or this argument and those after it are misread.
std::uint64_t UnsignedArgument(va_list& arguments, Length length)
{
    switch (length)
    {
    case Length::kLong:
        return va_arg(arguments, unsigned long);
    case Length::kLongLong:
        return va_arg(arguments, unsigned long long);
    case Length::kSize:
        return va_arg(arguments, std::size_t);
    default:
        return va_arg(arguments, unsigned int);
    }
}

std::int64_t SignedArgument(va_list& arguments, Length length)
{
    switch (length)
    {
    case Length::kLong:
        return va_arg(arguments, long);
    case Length::kLongLong:
        return va_arg(arguments, long long);
    case Length::kSize:
        // The cast brings back the sign: a %zd argument of -1 is read as the largest size_t and
        // becomes -1 again.
        return static_cast<std::int64_t>(va_arg(arguments, std::size_t));
    default:
        return va_arg(arguments, int);
    }
}
} // namespace

int CrashFormatV(char* buffer, int capacity, const char* format, va_list arguments)
{
    Output out(buffer, capacity);
    // A copy, so that the va_list can be handed to helpers by reference on every ABI.
    va_list args;
    va_copy(args, arguments);
    for (const char* p = format; *p != '\0'; ++p)
    {
        if (*p != '%')
        {
            out.Put(*p);
            continue;
        }
        ++p;
        FieldSpec spec;
        // Flags may come in any order and repeat. In "%08d" the 0 is a flag, while in "%10d" the 1
        // ends this loop and the 0 becomes part of the width.
        for (;; ++p)
        {
            if (*p == '-')
                spec.leftAlign = true;
            else if (*p == '0')
                spec.zeroPad = true;
            else
                break;
        }
        while (*p >= '0' && *p <= '9')
            spec.width = spec.width * 10 + (*p++ - '0');
        Length length = Length::kInt;
        if (*p == 'l')
        {
            ++p;
            length = Length::kLong;
            if (*p == 'l')
            {
                ++p;
                length = Length::kLongLong;
            }
        }
        else if (*p == 'z')
        {
            ++p;
            length = Length::kSize;
        }

        switch (*p)
        {
        case 'd':
        case 'i':
        {
            const std::int64_t value = SignedArgument(args, length);
            const bool negative = value < 0;
            // Negated as unsigned because the lowest 64-bit value has no positive counterpart in
            // the signed type, where negating it would overflow. Here it gives
            // 9223372036854775808.
            const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
            PutNumber(out, spec, magnitude, negative, 10, false);
            break;
        }
        case 'u':
            PutNumber(out, spec, UnsignedArgument(args, length), false, 10, false);
            break;
        case 'x':
        case 'X':
            PutNumber(out, spec, UnsignedArgument(args, length), false, 16, *p == 'X');
            break;
        case 'c':
        {
            const char c = static_cast<char>(va_arg(args, int));
            // A fresh spec without zeroPad, so "%05c" and "%05s" pad with spaces.
            PutField(out, FieldSpec{spec.leftAlign, false, spec.width}, &c, 1, false);
            break;
        }
        case 's':
        {
            const char* text = va_arg(args, const char*);
            if (text == nullptr)
                text = "(null)";
            int textLength = 0;
            while (text[textLength] != '\0')
                ++textLength;
            PutField(out, FieldSpec{spec.leftAlign, false, spec.width}, text, textLength, false);
            break;
        }
        case '%':
            out.Put('%');
            break;
        case '\0':
            // The format ended inside a conversion. Stepping back lets the loop's ++p land on the
            // terminating zero; without it the loop would read past the string.
            --p;
            break;
        default:
            // An unknown conversion prints as written, so a mistake shows in the report.
            out.Put('%');
            out.Put(*p);
            break;
        }
    }
    va_end(args);
    return out.Finish();
}

int CrashFormat(char* buffer, int capacity, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int length = CrashFormatV(buffer, capacity, format, arguments);
    va_end(arguments);
    return length;
}
