/*
 * Compressed bytes go through liblzma into a fixed window, and a derived decoder takes each piece
 * out of it before the next one overwrites it. The first Feed sets up the LZMA state from the
 * properties at the start of the body; later ones carry on from that state until the announced
 * total is reached. The position moves only after a piece has been kept, which lets another thread
 * rely on it. The directory reader checks a file table within the decoded bytes and passes each
 * entry to the derived class.
 */
#include "Runtime/WebStream/WebStreamDecoder.h"

#include <lzma.h>

#include <cstdlib>
#include <cstring>
#include <limits>

const char kWebStreamErrorParseHeader[] = "Invalid Quarn Web File (Can't parse header).";
const char kWebStreamErrorDecodeProperties[] = "Invalid Quarn Web File (Couldn't Decode Properties).";
const char kWebStreamErrorDecompression[] = "Invalid Quarn Web File (Decompression Failure).";
const char kWebStreamErrorDirectory[] = "Invalid Quarn Web File (Can't read Directory).";
const char kWebStreamErrorBadLength[] = "Bad file length.";

namespace
{
constexpr std::size_t kPropertiesSize = 13;
// What the decoder may use beside its dictionary.
constexpr std::uint64_t kMemoryLimit = std::uint64_t(WebStreamDecoder::kLargestDictionary) + 16u * 1024u * 1024u;

std::uint64_t ReadLittleEndian(const std::uint8_t* bytes, int count)
{
    std::uint64_t value = 0;
    // Goes from the last byte to the first, so the last one ends up highest: 00 00 80 00 gives
    // 0x800000, or 8388608.
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

lzma_stream* Stream(void* state)
{
    return static_cast<lzma_stream*>(state);
}
} // namespace

WebStreamDecoder::WebStreamDecoder() = default;

WebStreamDecoder::~WebStreamDecoder()
{
    FreeDecoder();
}

void WebStreamDecoder::SetError(const char* text)
{
    std::lock_guard<std::mutex> lock(m_ErrorLock);
    if (m_Error.empty())
        m_Error = text;
    m_HasError.store(true);
}

std::string WebStreamDecoder::GetError() const
{
    std::lock_guard<std::mutex> lock(m_ErrorLock);
    return m_Error;
}

void WebStreamDecoder::FreeDecoder()
{
    // Both pointers are cleared once freed, so the destructor can run this again after Finish, and
    // a later Feed stops at the null stream.
    if (m_Lzma != nullptr)
    {
        lzma_end(Stream(m_Lzma));
        delete Stream(m_Lzma);
        m_Lzma = nullptr;
    }
    std::free(m_Window);
    m_Window = nullptr;
}

void WebStreamDecoder::Finish()
{
    FreeDecoder();
}

bool WebStreamDecoder::Start(const std::uint8_t*& bytes, std::size_t& count)
{
    // The first Feed must bring all 13 bytes at once; they are not gathered over several calls, so
    // 12 bytes fail the decoder.
    if (count < kPropertiesSize)
    {
        SetError(kWebStreamErrorDecodeProperties);
        return false;
    }
    // Byte 0 holds the settings, bytes 1 to 4 the dictionary size and bytes 5 to 12 the
    // decompressed size. A total of 2147483647 is accepted and 2147483648 is refused.
    const std::uint64_t dictionary = ReadLittleEndian(bytes + 1, 4);
    const std::uint64_t total = ReadLittleEndian(bytes + 5, 8);
    // An unknown size (all ones) or one past 32 bits cannot be held; a huge dictionary is refused.
    if (total > std::uint64_t(std::numeric_limits<std::int32_t>::max()) || dictionary > kLargestDictionary)
    {
        SetError(kWebStreamErrorDecodeProperties);
        return false;
    }
    // Initialised before anything below can fail, because FreeDecoder calls lzma_end on it even
    // when only the window could not be allocated.
    lzma_stream* stream = new lzma_stream;
    *stream = LZMA_STREAM_INIT;
    m_Lzma = stream;
    m_Window = static_cast<std::uint8_t*>(std::malloc(kWindowSize));
    if (m_Window == nullptr || lzma_alone_decoder(stream, kMemoryLimit) != LZMA_OK)
    {
        SetError(kWebStreamErrorDecodeProperties);
        FreeDecoder();
        return false;
    }
    m_Total = std::uint32_t(total);
    m_Started = true;
    // The LZMA decoder reads the 13 bytes itself: properties it refuses fail its first call.
    return true;
}

void WebStreamDecoder::Feed(const std::uint8_t* bytes, std::size_t count)
{
    if (HasError())
        return;
    if (!m_Started && !Start(bytes, count))
        return;
    lzma_stream* stream = Stream(m_Lzma);
    while (count > 0 && !HasError())
    {
        const std::uint32_t position = m_Position.load();
        // Bytes after the total (an end marker, filler) are skipped.
        if (m_Ended || stream == nullptr || position >= m_Total)
            return;
        // Keeps the output within both the window and the total: with a total of 600000 and a
        // position of 524288, only 75712 bytes are asked for rather than 262144.
        const std::size_t room = std::min<std::size_t>(kWindowSize, m_Total - position);
        stream->next_in = bytes;
        stream->avail_in = count;
        stream->next_out = m_Window;
        stream->avail_out = room;
        const lzma_ret result = lzma_code(stream, LZMA_RUN);
        // liblzma lowers avail_in and avail_out as it works, so the differences are what this call
        // took and made.
        const std::size_t used = count - stream->avail_in;
        const std::size_t produced = room - stream->avail_out;
        bytes += used;
        count -= used;
        if (result == LZMA_STREAM_END)
            m_Ended = true;
        else if (result != LZMA_OK)
        {
            // Refused properties (settings byte, dictionary, memory) are told apart from bad data.
            const bool properties = result == LZMA_FORMAT_ERROR || result == LZMA_OPTIONS_ERROR ||
                                    result == LZMA_MEMLIMIT_ERROR || result == LZMA_MEM_ERROR;
            SetError(properties ? kWebStreamErrorDecodeProperties : kWebStreamErrorDecompression);
            return;
        }
        if (produced > 0)
        {
            OnDecodedData(produced);
            // Bytes the decoder could not keep are never announced as decoded.
            if (HasError())
                return;
            // WebStream::Update counts complete entries from this position on the main thread, so
            // it must not move before OnDecodedData has kept the bytes.
            m_Position.store(position + std::uint32_t(produced));
        }
        else if (used == 0)
        {
            // Neither input taken nor output made: the rest waits for more bytes.
            return;
        }
    }
}

bool WebStreamDecoder::ReadDirectory(const std::uint8_t* bytes, std::size_t length)
{
    m_Files.clear();
    // Never passes length, so the unsigned length - at below cannot wrap around.
    std::size_t at = 0;
    const auto readNumber = [&](std::int32_t& value) {
        if (length - at < 4)
            return false;
        value = std::int32_t((std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
                             (std::uint32_t(bytes[at + 2]) << 8) | std::uint32_t(bytes[at + 3]));
        at += 4;
        return true;
    };
    std::int32_t count = 0;
    if (!readNumber(count))
    {
        SetError(kWebStreamErrorDirectory);
        return false;
    }
    // Catches repeated names here, whatever AddFile does with a name it has been given before.
    std::map<std::string, bool> seen;
    for (std::int32_t i = 0; i < count; ++i)
    {
        const void* zero = std::memchr(bytes + at, 0, length - at);
        std::int32_t offset = 0;
        std::int32_t size = 0;
        if (zero == nullptr)
        {
            SetError(kWebStreamErrorDirectory);
            m_Files.clear();
            return false;
        }
        const std::string name(reinterpret_cast<const char*>(bytes + at),
                               std::size_t(static_cast<const std::uint8_t*>(zero) - (bytes + at)));
        // An entry is a zero-terminated name, then a big-endian offset and size. For "a.txt" with
        // offset 32 and size 100 that takes 6 + 4 + 4 = 14 bytes, and the file ends at 132.
        at += name.size() + 1;
        const bool read = readNumber(offset) && readNumber(size);
        // Added in 64 bits, since two large 32-bit values would overflow before the check against
        // the total. AddFile comes last in that check, so it sees only entries that passed the
        // rest.
        const std::int64_t end = std::int64_t(offset) + std::int64_t(size);
        if (!read || offset < 0 || size < 0 || end > std::int64_t(m_Total) || !seen.emplace(name, true).second ||
            !AddFile(name, offset, end))
        {
            SetError(kWebStreamErrorDirectory);
            m_Files.clear();
            return false;
        }
    }
    return true;
}
