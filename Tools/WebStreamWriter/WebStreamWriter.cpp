/*
 * Builds a web-data stream in memory: an uncompressed big-endian header followed by an LZMA-alone
 * body that holds a directory and the files' bytes. WriteWebStream lays the files out, derives
 * header entries from their offsets when the caller gave none, then joins the encoded header to
 * the compressed body. WrapWebStream skips the layout and takes decompressed bytes as they are.
 * The functions share no state; each passes its result on as a string of raw bytes.
 */
#include "Tools/WebStreamWriter/WebStreamWriter.h"

#include <lzma.h>

namespace
{
void AppendBigEndian(std::string& out, std::uint32_t value)
{
    out.push_back(char(value >> 24));
    out.push_back(char(value >> 16));
    out.push_back(char(value >> 8));
    out.push_back(char(value));
}

// The zero byte marks the end of the text, since no length is stored.
void AppendText(std::string& out, const std::string& text)
{
    out += text;
    out.push_back('\0');
}
} // namespace

std::string EncodeWebStreamDirectory(const std::vector<WebStreamDirectoryEntry>& entries)
{
    std::string out;
    AppendBigEndian(out, std::uint32_t(entries.size()));
    for (const WebStreamDirectoryEntry& entry : entries)
    {
        AppendText(out, entry.name);
        AppendBigEndian(out, std::uint32_t(entry.offset));
        AppendBigEndian(out, std::uint32_t(entry.size));
    }
    return out;
}

// Encodes the directory twice: first with zero offsets to learn its length, then with the real
// ones.
std::string LayOutWebStreamFiles(const std::vector<WebStreamFileSource>& files,
                                 std::vector<WebStreamDirectoryEntry>* entries)
{
    std::vector<WebStreamDirectoryEntry> laidOut;
    for (const WebStreamFileSource& file : files)
        laidOut.push_back({file.name, 0, std::int32_t(file.bytes.size())});
    // The directory's length does not depend on the offsets it holds.
    // Each file starts at a multiple of 4. Readers align from each file's own start, so
    // the format needs no padding, but then a memory file's aligned runs also lie aligned
    // in memory and may be read in place.
    std::int32_t at = std::int32_t(EncodeWebStreamDirectory(laidOut).size());
    for (WebStreamDirectoryEntry& entry : laidOut)
    {
        // Rounds up to a multiple of 4. One file named "a.txt" makes an 18-byte directory (4 + 6 +
        // 8), so its bytes start at 20.
        at = (at + 3) & ~3;
        entry.offset = at;
        at += entry.size;
    }
    std::string decoded = EncodeWebStreamDirectory(laidOut);
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        // Fills the gap before the file with zeros; offsets only grow, so this cuts nothing off.
        decoded.resize(std::size_t(laidOut[i].offset), '\0');
        decoded += files[i].bytes;
    }
    if (entries != nullptr)
        *entries = laidOut;
    return decoded;
}

std::string CompressLzmaAlone(const std::string& decoded, const LzmaValues& lzma)
{
    lzma_options_lzma options;
    // liblzma returns true here for a preset it does not support.
    if (lzma_lzma_preset(&options, lzma.preset))
        return std::string();
    if (lzma.dictionarySize != 0)
        options.dict_size = lzma.dictionarySize;
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&stream, &options) != LZMA_OK)
        return std::string();
    // The whole output must fit, because lzma_code is called just once; if it runs out of room,
    // the result is not LZMA_STREAM_END and the function returns an empty string.
    std::string out(decoded.size() + decoded.size() / 2 + 4096, '\0');
    stream.next_in = reinterpret_cast<const std::uint8_t*>(decoded.data());
    stream.avail_in = decoded.size();
    stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    stream.avail_out = out.size();
    const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    const std::size_t written = out.size() - stream.avail_out;
    lzma_end(&stream);
    if (result != LZMA_STREAM_END)
        return std::string();
    out.resize(written);
    // The encoder writes an unknown size and an end marker; the player reads the size.
    const std::uint64_t total = lzma.overrideTotal ? lzma.total : std::uint64_t(decoded.size());
    // The LZMA-alone header is one properties byte, four of dictionary size and eight of
    // decompressed size, little-endian, so the size fills bytes 5 to 12.
    for (int i = 0; i < 8; ++i)
        out[std::size_t(5 + i)] = char(total >> (8 * i));
    // Changes only the announced size; the data stays encoded with options.dict_size.
    for (int i = 0; lzma.announcedDictionary != 0 && i < 4; ++i)
        out[std::size_t(1 + i)] = char(lzma.announcedDictionary >> (8 * i));
    return out;
}

std::string EncodeWebStreamHeader(const WebStreamHeaderValues& values)
{
    std::string out;
    AppendText(out, "QuarnWeb");
    AppendBigEndian(out, values.formatVersion);
    AppendText(out, values.text1);
    AppendText(out, values.text2);
    AppendBigEndian(out, values.value1);
    // The length is known only at the end, so zeros hold its place until then.
    const std::size_t headerSizeAt = out.size();
    AppendBigEndian(out, 0);
    const std::int32_t count = std::int32_t(values.entries.size());
    AppendBigEndian(out, std::uint32_t(values.entriesNeeded < 0 ? count : values.entriesNeeded));
    AppendBigEndian(out, std::uint32_t(count));
    for (const auto& entry : values.entries)
    {
        AppendBigEndian(out, std::uint32_t(entry.first));
        AppendBigEndian(out, std::uint32_t(entry.second));
    }
    if (values.formatVersion >= 2)
        AppendBigEndian(out, values.value2);
    // With the default values and one entry the header is 64 bytes long.
    const std::uint32_t headerSize = values.headerSize != 0 ? values.headerSize : std::uint32_t(out.size());
    std::string size;
    AppendBigEndian(size, headerSize);
    out.replace(headerSizeAt, 4, size);
    return out;
}

std::string WriteWebStream(const std::vector<WebStreamFileSource>& files, WebStreamHeaderValues values,
                           const LzmaValues& lzma)
{
    std::vector<WebStreamDirectoryEntry> entries;
    const std::string decoded = LayOutWebStreamFiles(files, &entries);
    if (values.entries.empty())
    {
        // Each pair is a running index and the file's end in the decompressed data: files of 5 and
        // 3 bytes at 20 and 28 give {0, 25} and {1, 31}.
        for (const WebStreamDirectoryEntry& entry : entries)
            values.entries.push_back({std::int32_t(values.entries.size()), entry.offset + entry.size});
        // Without files, the data is just the directory's 4-byte count, giving {0, 4}.
        if (values.entries.empty())
            values.entries.push_back({0, std::int32_t(decoded.size())});
    }
    return EncodeWebStreamHeader(values) + CompressLzmaAlone(decoded, lzma);
}

std::string WrapWebStream(const std::string& decoded, WebStreamHeaderValues values, const LzmaValues& lzma)
{
    if (values.entries.empty())
        values.entries.push_back({0, std::int32_t(decoded.size())});
    return EncodeWebStreamHeader(values) + CompressLzmaAlone(decoded, lzma);
}
