#pragma once
// The header of a web-data stream: the "QuarnWeb" signature, a big-endian header with a
// table of entries, then the compressed body at the header size.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct WebFileHeader
{
    std::uint32_t formatVersion = 0;
    std::string text1;
    std::string text2;
    std::uint32_t value1 = 0;
    std::uint32_t headerSize = 0;
    std::uint32_t value2 = 0;
    std::int32_t entriesNeeded = 0;
    // Per entry: a stored number, then the decompressed bytes the entry needs to be complete.
    std::vector<std::pair<std::int32_t, std::int32_t>> entries;
    bool parsed = false;
    // Bytes the header itself takes (not the header size field, which may name a later offset).
    std::size_t parsedLength = 0;
};

enum WebStreamHeaderResult
{
    kWebStreamHeaderParsed = 0,
    kWebStreamHeaderNeedsMore = 1,
    kWebStreamHeaderInvalid = 2,
};

// Reads a header from [begin, end): parsed, more bytes needed, or not a web-data stream.
WebStreamHeaderResult ParseWebStreamHeader(WebFileHeader& header, const std::uint8_t* begin, const std::uint8_t* end);

// Where the download stops trying to classify its first bytes: the stream reads its header
// from its first chunk only, so a header still incomplete here is never one.
constexpr std::size_t kWebStreamHeaderClassifyLimit = 0x20000;
