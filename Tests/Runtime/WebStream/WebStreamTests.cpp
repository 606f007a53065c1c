/*
 * Tests the web stream reader from its header parser up to whole streams decoded on a background
 * thread. Streams are built in memory by the writer helpers, fed in one piece or in slices, and
 * then checked through their error text, readiness and the files held by the decoder. Bytes are
 * passed with FeedData, whose last argument tells whether the input ends there; a stream left open
 * keeps its decoding thread waiting. Several tests finish by checking that the count of live
 * streams is back to zero, so they depend on every earlier stream having been released.
 */
#include "Runtime/WebStream/MemoryWebStreamDecoder.h"
#include "Runtime/WebStream/WebStream.h"
#include "Runtime/WebStream/WebStreamHeader.h"

#include "Tests/Runtime/WebStream/WebStreamTestSupport.h"
#include "Tools/WebStreamWriter/WebStreamWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace
{
// Needs a stream whose decoder is a MemoryWebStreamDecoder, because the cast is unchecked. A file
// that cannot be copied fails the test under its name but does not stop it, and the caller then
// compares whatever bytes holds.
std::string FileOf(WebStream& stream, const std::string& name)
{
    std::string bytes;
    EXPECT_TRUE(static_cast<MemoryWebStreamDecoder&>(stream.GetDecoder()).CopyFile(name, bytes)) << name;
    return bytes;
}

// The parser has three outcomes: parsed, more bytes needed, or invalid. Each row takes a valid
// encoding and cuts or alters it so that one outcome applies.
TEST(WebStreamHeaderTests, HeadersParseOrAskForMoreOrAreRefused)
{
    WebStreamHeaderValues version1;
    version1.formatVersion = 1;
    version1.entries = {{0, 10}, {1, 20}};
    WebStreamHeaderValues version2 = version1;
    version2.formatVersion = 2;
    version2.value2 = 77;
    // Two entries exist and three are asked for, so no amount of further input could make this
    // header valid.
    WebStreamHeaderValues tooMany = version1;
    tooMany.entriesNeeded = 3;
    WebStreamHeaderValues negative = version1;
    negative.entries = {{0, -1}};
    const std::string v1 = EncodeWebStreamHeader(version1);
    const std::string v2 = EncodeWebStreamHeader(version2);
    struct Row
    {
        const char* name;
        std::string bytes;
        WebStreamHeaderResult expected;
    };
    // A cut header has to ask for more bytes, since in a real feed the rest may still arrive,
    // while a wrong signature or an impossible value is refused at once. Dropping 4 bytes from v2
    // removes its trailing value; dropping 8 from v1 removes its last pair of 32-bit numbers while
    // the count still says two. The explicit length 9 keeps the zero byte that ends the signature.
    const Row rows[] = {
        {"format 1", v1, kWebStreamHeaderParsed},
        {"format 2 reads a trailing value", v2, kWebStreamHeaderParsed},
        {"format 2 without its trailing value", v2.substr(0, v2.size() - 4), kWebStreamHeaderNeedsMore},
        {"the first 20 bytes", v1.substr(0, 20), kWebStreamHeaderNeedsMore},
        {"a signature prefix", "Quarn", kWebStreamHeaderNeedsMore},
        {"plain text", "<html><body>hello</body></html>", kWebStreamHeaderInvalid},
        {"another signature", std::string("QuarnWex\0", 9) + v1.substr(9), kWebStreamHeaderInvalid},
        {"more entries needed than there are", EncodeWebStreamHeader(tooMany), kWebStreamHeaderInvalid},
        {"a negative entry", EncodeWebStreamHeader(negative), kWebStreamHeaderInvalid},
        {"a count past the bytes", v1.substr(0, v1.size() - 8), kWebStreamHeaderNeedsMore},
    };
    for (const Row& row : rows)
    {
        WebFileHeader header;
        EXPECT_EQ(row.expected, ParseWebStreamHeader(header, Bytes(row.bytes), Bytes(row.bytes) + row.bytes.size()))
            << row.name;
    }
    // The same header object is parsed into twice: value2 is 77 after the format 2 bytes and must
    // be 0 after the format 1 bytes, so a parse may not leave values of an earlier one behind.
    WebFileHeader header;
    ASSERT_EQ(kWebStreamHeaderParsed, ParseWebStreamHeader(header, Bytes(v2), Bytes(v2) + v2.size()));
    EXPECT_EQ(77u, header.value2);
    EXPECT_EQ(v2.size(), header.headerSize);
    EXPECT_EQ((std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 10}, {1, 20}}), header.entries);
    ASSERT_EQ(kWebStreamHeaderParsed, ParseWebStreamHeader(header, Bytes(v1), Bytes(v1) + v1.size()));
    EXPECT_EQ(0u, header.value2);
}

TEST(WebStreamTests, FilesAcrossBlockAndChunkBordersReadBackEqual)
{
    // Incompressible files, so the compressed body spans several chunks too.
    const std::vector<WebStreamFileSource> files = {
        {"zeta.assets", RandomBytes(250000, 1)},
        {"CAB-mainData", RandomBytes(102400, 2)},
        {"empty", ""},
        {"small", "small file"},
    };
    const std::string data = WriteWebStream(files, {}, {0, 0});
    // Guards the premise of the test: with less data than two chunks, the chunk borders would not
    // be crossed.
    ASSERT_GT(data.size(), 2 * WebStream::kChunkSize);
    // 0x20001 is one byte more than 0x20000, so the ends of its slices move on by one byte with
    // each feed instead of staying on round addresses.
    for (const std::size_t slice : {std::size_t(1000), std::size_t(0x20000), std::size_t(0x20001), data.size()})
    {
        Stream stream = Decode(data, slice);
        EXPECT_EQ("", stream->GetError()) << slice;
        EXPECT_TRUE(stream->IsReady()) << slice;
        EXPECT_EQ(4, stream->GetEntriesComplete()) << slice;
        EXPECT_EQ(4u, stream->GetDecoder().GetFiles().size()) << slice;
        // Compared with == inside EXPECT_TRUE, so a mismatch prints the file name and slice rather
        // than hundreds of kilobytes of random bytes.
        for (const WebStreamFileSource& file : files)
            EXPECT_TRUE(FileOf(*stream, file.name) == file.bytes) << file.name << " in slices of " << slice;
    }
    // Each stream was released at the end of its round, so no stream is live here, and the chunks
    // kept for reuse must stay within the pool's limit.
    EXPECT_LE(WebStream::GetPooledChunkCount(), WebStream::kChunkPoolSize);
    EXPECT_EQ(0u, WebStream::GetLiveCount());
}

// Each 1024 bytes start with their own position, so a block placed at the wrong address shows.
std::string CountedBytes(std::size_t size)
{
    std::string counted(size, '\0');
    char digits[24];
    for (std::size_t at = 0; at < counted.size(); at += 1024)
    {
        // The last piece may be shorter than the 8 digits. For a size of 1027 the piece at 1024
        // has 3 bytes left, so only "000" of "00000001" is written and the string keeps its size.
        const std::size_t length = std::min<std::size_t>(8, counted.size() - at);
        std::snprintf(digits, sizeof(digits), "%08zu", at / 1024);
        counted.replace(at, length, digits, length);
    }
    return counted;
}

// Decoded bytes held by one group of blocks; the tests below size their files by it so that they
// reach a third group.
constexpr std::size_t kGroupBytes = MemoryWebStreamDecoder::kBlocksPerGroup * MemoryWebStreamDecoder::kBlockSize;

TEST(WebStreamTests, FilesAcrossBlockGroupBordersReadBackEqual)
{
    // The memory decoder carves its blocks out of groups, the later ones made ahead on another
    // thread: a file running from the first group through the second into the third, and one
    // wholly in the third, read back equal, fed whole and in slices.
    const std::vector<WebStreamFileSource> files = {
        {"across", CountedBytes(2 * kGroupBytes + 5000)},
        {"after", RandomBytes(3000, 3)},
    };
    const std::string data = WriteWebStream(files, {}, {0, 0});
    for (const std::size_t slice : {data.size(), std::size_t(0x8000)})
    {
        Stream stream = Decode(data, slice);
        EXPECT_EQ("", stream->GetError()) << slice;
        ASSERT_TRUE(stream->IsReady()) << slice;
        // Makes sure the decoded data really runs into the third group, whatever the block and
        // group sizes are set to.
        ASSERT_GT(stream->GetDecoder().GetTotal(), 2 * kGroupBytes);
        for (const WebStreamFileSource& file : files)
            EXPECT_TRUE(FileOf(*stream, file.name) == file.bytes) << file.name << " in slices of " << slice;
    }
}

TEST(WebStreamTests, StreamsEndingInAnyGroupFreeTheGroupMadeAhead)
{
    // A stream of three groups cut short (the decoding fails), corrupted, or released while it
    // waits for more bytes, at points inside each group: the group being made ahead, whether
    // taken, still being made or never needed, is freed exactly once (ASan counts the leaks).
    const std::string data = WriteWebStream({{"counted", CountedBytes(2 * kGroupBytes + 5000)}}, {}, {0, 0});
    // The damage starts no earlier than this offset, so that it falls on the body rather than the
    // header even for a small cut.
    const std::size_t header = 64;
    for (const std::size_t cut : {data.size() / 8, data.size() / 2, data.size() * 7 / 8})
    {
        {
            Stream stream = Decode(data.substr(0, cut), data.size());
            EXPECT_NE("", stream->GetError()) << "cut at " << cut;
            EXPECT_FALSE(stream->IsReady()) << "cut at " << cut;
        }
        {
            // Flips bits in up to 64 bytes from the cut onwards. XOR with a nonzero value changes
            // each byte it touches, so no byte can stay as it was by chance.
            std::string corrupt = data;
            for (std::size_t at = std::max(cut, header); at < std::min(corrupt.size(), cut + 64); ++at)
                corrupt[at] = char(corrupt[at] ^ 0x5a);
            Stream stream = Decode(corrupt, 0x8000);
            EXPECT_NE("", stream->GetError()) << "corrupt at " << cut;
        }
        {
            // The input is not marked as ended, so the release comes while the stream still
            // expects bytes, without any decoding error first.
            Stream stream = NewStream();
            stream->FeedData(Bytes(data), cut, false);
            stream.reset();
        }
        EXPECT_EQ(0u, WebStream::GetLiveCount()) << cut;
    }
}

TEST(WebStreamTests, AStreamIsReadyWhileLaterEntriesStillArrive)
{
    const std::vector<WebStreamFileSource> files = {{"first", RandomBytes(300000, 3)},
                                                    {"second", RandomBytes(600000, 4)}};
    // Needing one entry of two lets the stream become ready while the second file is still
    // missing.
    WebStreamHeaderValues values;
    values.entriesNeeded = 1;
    const std::string data = WriteWebStream(files, values, {0, 0});
    Stream stream = NewStream();
    // Half the bytes hold all of the first file (the body is barely compressed).
    const std::size_t half = data.size() / 2;
    stream->FeedData(Bytes(data), half, false);
    // The header is parsed here a second time, apart from the stream, to learn the decoded
    // position at which the first file ends.
    WebFileHeader header;
    ASSERT_EQ(kWebStreamHeaderParsed, ParseWebStreamHeader(header, Bytes(data), Bytes(data) + data.size()));
    // The wait below is bounded at 100000 sleeps of 1 ms, about 100 seconds at least, and ends
    // early on an error, so a stuck stream fails the checks instead of hanging the test.
    const std::int64_t firstEnd = header.entries[0].second;
    // The decoding thread works through the full chunks it was given.
    for (int i = 0; i < 100000 && stream->GetDecoder().GetPosition() < firstEnd && !stream->HasError(); ++i)
        ThreadSleep(0.001);
    stream->Update();
    EXPECT_EQ("", stream->GetError());
    EXPECT_TRUE(stream->IsReady());
    EXPECT_EQ(1, stream->GetEntriesComplete());
    EXPECT_TRUE(FileOf(*stream, "first") == files[0].bytes);
    // A file is not listed before it is complete, even though decoding may already have gone past
    // its beginning.
    EXPECT_EQ(0u, stream->GetDecoder().GetFiles().count("second"));

    stream->FeedData(Bytes(data) + half, data.size() - half, true);
    // Stop comes before the checks, as the decoding thread may still be working on the second half
    // when FeedData returns.
    stream->Stop();
    EXPECT_EQ(2, stream->GetEntriesComplete());
    EXPECT_TRUE(FileOf(*stream, "second") == files[1].bytes);
}

TEST(WebStreamTests, UpdatesRacingTheHeaderNeverMakeAStreamReadyEarly)
{
    // Cut inside its body, the stream never decodes the one entry it needs. The main thread
    // updates it without pause while the decoding thread reads its header, many times over,
    // so that some update falls in the middle of that read.
    const std::string data = WriteWebStream({{"a", RandomBytes(5000, 6)}}, {}, {0, 0});
    // The 5000 random bytes hardly compress, so taking 1000 off the end cuts the body and leaves
    // the header whole.
    const std::string cut = data.substr(0, data.size() - 1000);
    for (int round = 0; round < 200; ++round)
    {
        Stream stream = NewStream();
        // The input is marked as ended although it is cut short, so the thread reports a bad
        // length instead of waiting for more.
        stream->FeedData(Bytes(cut), cut.size(), true);
        // The decoding thread ends once it has used the bytes fed: every update sees that.
        while (!stream->IsFinished())
        {
            stream->Update();
            ASSERT_FALSE(stream->IsReady()) << "round " << round;
        }
        stream->Stop();
        EXPECT_FALSE(stream->IsReady()) << "round " << round;
        EXPECT_EQ(kWebStreamErrorBadLength, stream->GetError()) << "round " << round;
    }
}

// Each row breaks one thing and expects the text of the stage that notices it: header, LZMA
// properties, decompression, length or directory.
TEST(WebStreamTests, BrokenStreamsFailWithTheirText)
{
    const std::vector<WebStreamFileSource> files = {{"a", "alpha bytes"}, {"b", "beta bytes"}};
    const std::string good = WriteWebStream(files);
    const std::string decoded = LayOutWebStreamFiles(files);
    // Length of a header with two entries, as good has. Only the number of entries matters here,
    // not their values, so placeholders will do.
    const std::size_t headerLength = EncodeWebStreamHeader([] {
                                         WebStreamHeaderValues values;
                                         values.entries = {{0, 1}, {1, 2}};
                                         return values;
                                     }())
                                         .size();

    // Header sizes wrong in both directions: 8 ends within the header itself, and 0x30000 lies
    // beyond the first chunk.
    WebStreamHeaderValues insideHeader;
    insideHeader.headerSize = 8;
    WebStreamHeaderValues pastFirstChunk;
    pastFirstChunk.headerSize = 0x30000;
    // The needed entry ends at 1 MiB, while the decoded data is only a few dozen bytes, so the
    // data runs out first.
    WebStreamHeaderValues neverReached;
    neverReached.entries = {{0, 1 << 20}};
    // All 64 bits set is how the LZMA alone format marks an unknown size, which this reader
    // refuses.
    LzmaValues unknownTotal;
    unknownTotal.overrideTotal = true;
    unknownTotal.total = ~std::uint64_t(0);
    LzmaValues hugeTotal;
    hugeTotal.overrideTotal = true;
    // 2^31, the first value above the limit of 2^31 - 1.
    hugeTotal.total = 0x80000000u;
    LzmaValues hugeDictionary;
    // One byte above the limit of 64 MiB.
    hugeDictionary.announcedDictionary = (64u << 20) + 1;

    // The damage begins after the 13 bytes of LZMA settings, dictionary size and total, so the
    // properties still decode and the failure comes from the compressed data.
    std::string corrupt = good;
    for (std::size_t i = headerLength + 13; i < corrupt.size(); ++i)
        corrupt[i] = char(corrupt[i] ^ 0x5a);
    std::string badSettings = good;
    // The first body byte packs three LZMA settings and is valid only below 9 * 5 * 5 = 225; 0xff
    // is 255.
    badSettings[headerLength] = char(0xff);

    const std::string payload = "0123456789";
    // Wraps a hand-made directory in an otherwise valid stream, so only the entries given can be
    // at fault.
    const auto directory = [&](std::vector<WebStreamDirectoryEntry> entries) {
        return WrapWebStream(EncodeWebStreamDirectory(entries) + payload);
    };
    const char* kHeader = "Invalid Quarn Web File (Can't parse header).";
    const char* kProperties = "Invalid Quarn Web File (Couldn't Decode Properties).";
    const char* kDirectory = "Invalid Quarn Web File (Can't read Directory).";
    struct Row
    {
        const char* name;
        std::string data;
        const char* error;
    };
    // For the end past the total, 20 + 0x7fffffff is 2147483667, which does not fit in a signed
    // 32-bit number: a sum taken in 32 bits would turn negative and pass a plain comparison. The
    // two entries with a repeated name cover separate bytes, so they clash by name alone.
    const Row rows[] = {
        {"a header size inside the header", WrapWebStream(decoded, insideHeader), kHeader},
        {"a header size past the first chunk", WrapWebStream(decoded, pastFirstChunk), kHeader},
        {"a header cut short", good.substr(0, 20), kHeader},
        {"fewer than 13 body bytes", good.substr(0, headerLength + 12), kProperties},
        {"an unknown total", WrapWebStream(decoded, {}, unknownTotal), kProperties},
        {"a total past 2^31 - 1", WrapWebStream(decoded, {}, hugeTotal), kProperties},
        {"a dictionary above 64 MiB", WrapWebStream(decoded, {}, hugeDictionary), kProperties},
        {"an invalid settings byte", badSettings, kProperties},
        {"corrupt LZMA data", corrupt, "Invalid Quarn Web File (Decompression Failure)."},
        {"a body cut short", good.substr(0, good.size() - 12), "Bad file length."},
        {"needed entries past the data", WrapWebStream(decoded, neverReached), "Bad file length."},
        {"a negative offset", directory({{"x", -1, 2}}), kDirectory},
        {"a negative size", directory({{"x", 20, -2}}), kDirectory},
        {"an end past the total", directory({{"x", 20, 0x7fffffff}}), kDirectory},
        {"a repeated name", directory({{"x", 18, 1}, {"x", 19, 1}}), kDirectory},
        {"a directory cut short", WrapWebStream(EncodeWebStreamDirectory({{"x", 0, 1}}).substr(0, 6)), kDirectory},
    };
    for (const Row& row : rows)
    {
        Stream stream = Decode(row.data);
        EXPECT_EQ(row.error, stream->GetError()) << row.name;
        EXPECT_FALSE(stream->IsReady()) << row.name;
        // A failed stream must also count as finished, or a caller polling IsFinished would never
        // stop.
        EXPECT_TRUE(stream->IsFinished()) << row.name;
    }
    EXPECT_EQ(0u, WebStream::GetLiveCount());
}

TEST(WebStreamTests, EmptyDirectoriesAndTrailingBytesAreFine)
{
    struct Row
    {
        const char* name;
        std::string data;
        std::size_t files;
    };
    const std::string withTwo = WriteWebStream({{"a", "alpha"}, {"b", "beta"}});
    // With slices of 4096, the 70000 surplus bytes take more than 17 further feeds, so most of
    // them arrive after the decoder has all it wants and must be ignored without an error.
    const Row rows[] = {
        {"no files", WriteWebStream({}), 0},
        {"a directory of 0 entries and no table entries",
         EncodeWebStreamHeader({}) + CompressLzmaAlone(EncodeWebStreamDirectory({})), 0},
        {"bytes after the total", withTwo + std::string(70000, 'z'), 2},
    };
    for (const Row& row : rows)
    {
        Stream stream = Decode(row.data, 4096);
        EXPECT_EQ("", stream->GetError()) << row.name;
        EXPECT_TRUE(stream->IsReady()) << row.name;
        EXPECT_EQ(row.files, stream->GetDecoder().GetFiles().size()) << row.name;
    }
}

TEST(WebStreamTests, ReleasingAStreamThatWaitsForBytesEndsItsThread)
{
    const std::string data = WriteWebStream({{"a", RandomBytes(400000, 5)}}, {}, {0, 0});
    // Covers a stream that has received nothing, one with only its first 100 bytes, and one
    // stopped well inside its body of about 400000 bytes.
    for (const std::size_t fed : {std::size_t(0), std::size_t(100), std::size_t(0x30000)})
    {
        Stream stream = NewStream();
        stream->FeedData(Bytes(data), fed, false);
        // The release has to wake and end the waiting thread; if it did not, this line would hang
        // or the live count would stay above zero.
        stream.reset();
        EXPECT_EQ(0u, WebStream::GetLiveCount()) << fed;
    }
    // Released streams may leave chunks in the pool for reuse, so it is emptied explicitly before
    // the count is checked.
    WebStream::FreeChunkPool();
    EXPECT_EQ(0u, WebStream::GetPooledChunkCount());
}
} // namespace
