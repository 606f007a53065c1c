#pragma once
// Writes web-data streams for tests, fuzz seeds and the demo: a directory and the files'
// bytes, compressed with liblzma's LZMA-alone encoder behind a "QuarnWeb" header whose
// values the caller may choose (or break).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct WebStreamFileSource
{
    std::string name;
    std::string bytes;
};

// A directory entry as written, so that tests can write bad ones.
struct WebStreamDirectoryEntry
{
    std::string name;
    std::int32_t offset;
    std::int32_t size;
};

struct WebStreamHeaderValues
{
    std::uint32_t formatVersion = 2;
    std::string text1 = "QuarnWebWriter";
    std::string text2 = "2.6.0f1";
    std::uint32_t value1 = 1;
    std::uint32_t value2 = 0;
    // -1: every entry.
    std::int32_t entriesNeeded = -1;
    // Empty: one entry per file, complete at the file's end (the first also covers the directory).
    std::vector<std::pair<std::int32_t, std::int32_t>> entries;
    // 0: the header's own length.
    std::uint32_t headerSize = 0;
};

struct LzmaValues
{
    std::uint32_t preset = 6;
    // 0: the preset's.
    std::uint32_t dictionarySize = 0;
    // Overwrites the dictionary size the properties announce (0: as encoded).
    std::uint32_t announcedDictionary = 0;
    // Overwrites the 8-byte decompressed size; all ones marks it unknown.
    bool overrideTotal = false;
    std::uint64_t total = 0;
};

// The directory's bytes (count, then name, offset and size per entry; big-endian).
std::string EncodeWebStreamDirectory(const std::vector<WebStreamDirectoryEntry>& entries);
// The decompressed data: the directory, then the files in the given order, each at a
// multiple of 4 (zero bytes between); their entries list where each lies.
std::string LayOutWebStreamFiles(const std::vector<WebStreamFileSource>& files,
                                 std::vector<WebStreamDirectoryEntry>* entries = nullptr);
// The LZMA-alone form of the bytes; empty when the encoder refuses.
std::string CompressLzmaAlone(const std::string& decoded, const LzmaValues& lzma = {});
std::string EncodeWebStreamHeader(const WebStreamHeaderValues& values);
// Header, then the compressed body; default entries end at each file's end.
std::string WriteWebStream(const std::vector<WebStreamFileSource>& files, WebStreamHeaderValues values = {},
                           const LzmaValues& lzma = {});
// The same around decompressed bytes laid out by the caller, with one entry at their end
// unless the values give entries.
std::string WrapWebStream(const std::string& decoded, WebStreamHeaderValues values = {}, const LzmaValues& lzma = {});
