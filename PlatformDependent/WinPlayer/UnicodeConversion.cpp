/*
 * Converts text both ways between UTF-8 and UTF-16, one code point at a time, and adapts the
 * results for callers that pass fixed buffers or paths. Two string functions do the decoding; the
 * buffer and path variants call one of them and then apply their size check and slash change. No
 * state is kept between calls.
 */
#include "PlatformDependent/WinPlayer/UnicodeConversion.h"

#include "PlatformDependent/Win/Utf8.h"

#include <algorithm>

namespace
{
constexpr char32_t kReplacementCharacter = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t codePoint)
{
    if (codePoint < 0x10000)
    {
        out += static_cast<char16_t>(codePoint);
        return;
    }
    // What remains is a 20-bit offset, split into two halves of ten bits. U+1F600 leaves 0xF600:
    // the high unit gets 0x3D (0xD83D) and the low unit 0x200 (0xDE00).
    codePoint -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
    out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

int CopyIntoBuffer(const std::u16string& converted, char16_t* buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0)
        return 0;
    // The extra one is the terminating zero, so a capacity of 6 takes at most 5 units.
    if (converted.size() + 1 > static_cast<size_t>(capacity))
    {
        buffer[0] = u'\0';
        return 0;
    }
    std::copy(converted.begin(), converted.end(), buffer);
    buffer[converted.size()] = u'\0';
    // An empty text returns 0 as well, so the result alone does not tell it from a failure.
    return static_cast<int>(converted.size());
}

std::string ToUtf8Path(std::u16string_view text)
{
    std::string converted = Utf16ToUtf8(text);
    // The limit counts UTF-8 bytes, not UTF-16 units: 400 units that take three bytes each make
    // 1200 bytes and come back empty.
    if (converted.size() + 1 > static_cast<size_t>(kPathBufferCapacity))
        return std::string();
    // Replacing single bytes cannot damage other characters, since UTF-8 uses no byte below 0x80
    // inside a multi-byte sequence.
    std::replace(converted.begin(), converted.end(), '\\', '/');
    return converted;
}
} // namespace

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t index = 0; index < text.size();)
    {
        char32_t codePoint;
        bool valid;
        // A malformed sequence comes back as U+FFFD with the length of its broken prefix.
        index += DecodeUtf8Character(text, index, codePoint, valid);
        AppendUtf16(out, codePoint);
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    // Only a lower bound: one unit can take up to three bytes, and the string then grows.
    out.reserve(text.size());
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i)
    {
        const char16_t unit = text[i];
        if (IsHighSurrogate(unit) && i + 1 < size && IsLowSurrogate(text[i + 1]))
        {
            // The reverse of the split in AppendUtf16: 0xD83D and 0xDE00 give 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            const char32_t codePoint = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            AppendUtf8Character(out, codePoint);
            // The low surrogate is used up with its partner; visited again, it would count as a
            // lone one.
            ++i;
        }
        else if (IsHighSurrogate(unit) || IsLowSurrogate(unit))
        {
            AppendUtf8Character(out, kReplacementCharacter);
        }
        else
        {
            AppendUtf8Character(out, unit);
        }
    }
    return out;
}

int Utf8ToWide(const char* text, char16_t* buffer, int capacity)
{
    return CopyIntoBuffer(Utf8ToUtf16(text ? std::string_view(text) : std::string_view()), buffer, capacity);
}

int Utf8ToWideBuffer(const char* text, char16_t* buffer, int capacity)
{
    const int length = Utf8ToWide(text, buffer, capacity);
    if (length > 0)
        ConvertSlashesToBackslashes(buffer);
    return length;
}

std::u16string WideString(const char* text)
{
    return text ? Utf8ToUtf16(text) : std::u16string();
}

void ConvertSlashesToBackslashes(char16_t* text)
{
    if (text == nullptr)
        return;
    for (; *text != u'\0'; ++text)
    {
        if (*text == u'/')
            *text = u'\\';
    }
}

void ConvertSlashesToBackslashes(std::u16string& text)
{
    std::replace(text.begin(), text.end(), u'/', u'\\');
}

std::string WideToUtf8Path(const char16_t* text)
{
    return text ? ToUtf8Path(std::u16string_view(text)) : std::string();
}

std::string WideToUtf8Path(const std::u16string& text)
{
    return ToUtf8Path(text);
}
