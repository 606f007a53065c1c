/*
 * Parses the start of a web-data stream into a WebFileHeader through a cursor that checks the
 * remaining bytes before each read. No state is kept between calls: a caller that is told more
 * bytes are needed calls again with a longer range from the same beginning. The header's fields
 * mean something only when the result is parsed, since a failed attempt can leave some of them
 * filled.
 */
#include "Runtime/WebStream/WebStreamHeader.h"

#include <cstring>

namespace
{
// A cursor over received bytes that refuses to read past their end.
class HeaderCursor
{
public:
    HeaderCursor(const std::uint8_t* begin, const std::uint8_t* end) : m_Begin(begin), m_At(begin), m_End(end) {}

    bool ReadBigEndian(std::uint32_t& value)
    {
        // A failed read leaves the cursor and the value as they were.
        if (std::size_t(m_End - m_At) < 4)
            return false;
        value = (std::uint32_t(m_At[0]) << 24) | (std::uint32_t(m_At[1]) << 16) | (std::uint32_t(m_At[2]) << 8) |
                std::uint32_t(m_At[3]);
        m_At += 4;
        return true;
    }
    bool ReadBigEndian(std::int32_t& value)
    {
        std::uint32_t bits = 0;
        if (!ReadBigEndian(bits))
            return false;
        value = std::int32_t(bits);
        return true;
    }
    // A zero-terminated text; false when no terminator comes before the end.
    bool ReadText(std::string& text)
    {
        const void* zero = std::memchr(m_At, 0, std::size_t(m_End - m_At));
        if (zero == nullptr)
            return false;
        const std::uint8_t* stop = static_cast<const std::uint8_t*>(zero);
        text.assign(reinterpret_cast<const char*>(m_At), std::size_t(stop - m_At));
        m_At = stop + 1;
        return true;
    }
    std::size_t Remaining() const { return std::size_t(m_End - m_At); }
    std::size_t Consumed() const { return std::size_t(m_At - m_Begin); }

private:
    const std::uint8_t* m_Begin;
    const std::uint8_t* m_At;
    const std::uint8_t* m_End;
};
} // namespace

WebStreamHeaderResult ParseWebStreamHeader(WebFileHeader& header, const std::uint8_t* begin, const std::uint8_t* end)
{
    // Clears what an earlier, shorter attempt left behind.
    header = WebFileHeader();
    if (begin == nullptr || end < begin)
        return kWebStreamHeaderNeedsMore;
    HeaderCursor cursor(begin, end);
    std::string signature;
    if (!cursor.ReadText(signature))
    {
        // A prefix of the signature may still become one; anything else never will.
        const std::size_t have = std::size_t(end - begin);
        const char kSignature[] = "QuarnWeb";
        return std::memcmp(begin, kSignature, have < 8 ? have : 8) == 0 ? kWebStreamHeaderNeedsMore
                                                                           : kWebStreamHeaderInvalid;
    }
    if (signature != "QuarnWeb")
        return kWebStreamHeaderInvalid;

    std::int32_t entryCount = 0;
    // The order of these reads is the order of the fields in the stream, and the first one that
    // runs out of bytes stops the chain.
    if (!cursor.ReadBigEndian(header.formatVersion) || !cursor.ReadText(header.text1) ||
        !cursor.ReadText(header.text2) || !cursor.ReadBigEndian(header.value1) ||
        !cursor.ReadBigEndian(header.headerSize) || !cursor.ReadBigEndian(header.entriesNeeded) ||
        !cursor.ReadBigEndian(entryCount))
        return kWebStreamHeaderNeedsMore;
    // Also refuses a negative entry count, since entriesNeeded is at least 0 here and so larger.
    // The cast to an unsigned size below relies on that.
    if (header.entriesNeeded < 0 || header.entriesNeeded > entryCount)
        return kWebStreamHeaderInvalid;
    // Never reserve more entries than the bytes received can hold.
    if (std::size_t(entryCount) > cursor.Remaining() / 8)
        return kWebStreamHeaderNeedsMore;
    // Each entry takes 8 bytes, so three need 24; with 23 left, 23 / 8 gives 2 and more bytes are
    // asked for. Past that check the reads in the loop cannot run out, so their results are not
    // tested.
    header.entries.resize(std::size_t(entryCount));
    for (auto& entry : header.entries)
    {
        cursor.ReadBigEndian(entry.first);
        cursor.ReadBigEndian(entry.second);
        if (entry.first < 0 || entry.second < 0)
            return kWebStreamHeaderInvalid;
    }
    // This field follows the entry table and exists from format version 2 on.
    if (header.formatVersion >= 2 && !cursor.ReadBigEndian(header.value2))
        return kWebStreamHeaderNeedsMore;
    header.parsed = true;
    // With one-letter texts and one entry this is 41 bytes in version 1 and 45 in version 2.
    // WebStream refuses a header size smaller than this.
    header.parsedLength = cursor.Consumed();
    return kWebStreamHeaderParsed;
}
