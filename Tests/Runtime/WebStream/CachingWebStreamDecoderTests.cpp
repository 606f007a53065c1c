// The cache writer on a scratch root: files written in decode order into a staging folder,
// the entry's "__info", the move into the named cache, and streams that must leave nothing
// behind in the cache or outside it.

#include "PlatformDependent/Win/CacheFileSystem.h"
#include "PlatformDependent/Win/DirectoryOperations.h"
#include "PlatformDependent/Win/File.h"
#include "Runtime/Misc/Loading/CachingManager.h"
#include "Runtime/WebStream/CachingWebStreamDecoder.h"
#include "Tests/Runtime/Misc/Loading/CacheRootFixture.h"
#include "Tests/Runtime/WebStream/WebStreamTestSupport.h"
#include "Tests/TestSupport/ReportRecorder.h"
#include "Tools/WebStreamWriter/WebStreamWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace
{
// Downloads web streams through a CachingWebStreamDecoder into a cache under a scratch root and
// inspects the folders that result. A test builds stream bytes, DecodeIntoCache feeds them and
// stops the stream, and the test then reads the error, the cache entry and the staging area.
// Staged files are looked at while the stream is alive; the staging area is expected to be empty
// only after the stream is released. Successful downloads must replace the entry for the URL,
// while failed ones must leave the cache as it was.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    struct stat info;
    // lstat looks at the link itself, so even a link whose target is gone counts as existing.
    return lstat(path.c_str(), &info) == 0;
}

const char kUrl[] = "http://127.0.0.1/bundles/level.dat";

class CachingWebStreamDecoderTests : public CacheRootTest
{
protected:
    CachingWebStreamDecoderTests() : CacheRootTest("/tmp/quarn-cache-writer-XXXXXX") {}

    void SetUp() override
    {
        // A fatal failure in the base SetUp returns only from that function. Without this wrapper
        // the manager would still be created on a root that may not be there.
        ASSERT_NO_FATAL_FAILURE(CacheRootTest::SetUp());
        m_Manager = std::make_unique<CachingManager>(m_Root, "game");
        m_Manager->Initialize();
    }

    // Decode has already stopped the stream when this returns, so results can be checked at once.
    // The caller must keep the returned stream for as long as it needs the staging folder.
    Stream DecodeIntoCache(const std::string& data, std::int32_t version = 7, std::size_t slice = 0x20000)
    {
        return Decode(data, slice, std::make_unique<CachingWebStreamDecoder>(*m_Manager, kUrl, version));
    }
    static const std::string& StagingOf(Stream& stream)
    {
        // The cast is unchecked, so the stream must have been made with a CachingWebStreamDecoder,
        // not with the in-memory default of NewStream.
        return static_cast<CachingWebStreamDecoder&>(stream->GetDecoder()).GetStagingFolder();
    }
    // The folder is named after the last part of kUrl, with the dot written as _2e, its
    // hexadecimal code.
    std::string Entry() const { return m_Root + "/game/level_2edat"; }
    // What the staging area holds: nothing once every writer is gone.
    std::vector<std::string> StagingFolders() const { return ListAllFolderEntries(m_Root + "/Temp"); }

    // Decoders are given this manager, and their streams are locals of the test bodies, so they
    // are gone before the fixture destroys it.
    std::unique_ptr<CachingManager> m_Manager;
};

TEST_F(CachingWebStreamDecoderTests, FilesAreWrittenInDecodeOrderAndMovedIntoTheEntry)
{
    // b's bytes come first though a sorts first; both are larger than the decode window and
    // lie across its borders, and an empty file sits between them.
    const std::vector<WebStreamFileSource> files = {
        {"b", RandomBytes(300000, 11)}, {"empty", ""}, {"a", RandomBytes(700000, 12)}, {"tail", "end"}};
    const std::string data = WriteWebStream(files, {}, {0, 0});
    // Both values are spelled as std::size_t because a braced list in a range-for needs a single
    // element type.
    for (const std::size_t slice : {std::size_t(5000), data.size()})
    {
        Stream stream = DecodeIntoCache(data, 7, slice);
        EXPECT_EQ("", stream->GetError()) << slice;
        EXPECT_TRUE(stream->IsReady()) << slice;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing hundreds of thousands of
        // random bytes.
        for (const WebStreamFileSource& file : files)
            EXPECT_TRUE(ReadText(Entry() + "/" + file.name) == file.bytes) << file.name << " in slices of " << slice;
        // The version comes first, then the names in sorted order, although b was decoded before
        // a.
        const std::string info = "7\na\nb\nempty\ntail\n";
        EXPECT_EQ(ReadText(Entry() + "/__info"), info);
        EXPECT_FALSE(Exists(Entry() + "/__lock"));
        // The index counts as written data too: 1000003 bytes of files plus 17 of __info make
        // 1000020.
        const std::int64_t written = 300000 + 700000 + 3 + std::int64_t(info.size());
        EXPECT_EQ(static_cast<CachingWebStreamDecoder&>(stream->GetDecoder()).GetBytesWritten(), written);
        // The second download of the URL replaced the first entry and its space.
        EXPECT_EQ(m_Manager->GetSpaceUsed(), written) << slice;
        stream.reset();
        EXPECT_TRUE(Exists(Entry() + "/a"));
        EXPECT_TRUE(StagingFolders().empty());
    }

    // Same URL and version but other files: b from the earlier download must vanish, which shows
    // that the entry is replaced and not merged.
    Stream named = DecodeIntoCache(WriteWebStream({{"CAB-x", "x"}, {"BuildPlayer-a", "a"}}), 7);
    EXPECT_EQ("", named->GetError());
    EXPECT_EQ(ReadText(Entry() + "/__info"), "7\nBuildPlayer-a\nCAB-x\n");
    EXPECT_FALSE(Exists(Entry() + "/b"));
}

TEST_F(CachingWebStreamDecoderTests, RefusedStreamsLeaveNothingBehind)
{
    const std::string payload = "0123456789";
    const auto directory = [&](std::vector<WebStreamDirectoryEntry> entries) {
        // Callers give offsets relative to the payload. The directory is encoded once to learn its
        // length, then again with the offsets moved past it, which relies on the length not
        // depending on the offset values.
        const std::size_t length = EncodeWebStreamDirectory(entries).size();
        for (WebStreamDirectoryEntry& entry : entries)
            entry.offset += std::int32_t(length);
        return WrapWebStream(EncodeWebStreamDirectory(entries) + payload);
    };
    const char* kDirectory = "Invalid Quarn Web File (Can't read Directory).";
    WebStreamHeaderValues neverReached;
    // Asks for 1 << 20 = 1048576 bytes, far more than the two-byte file of its row supplies.
    neverReached.entries = {{0, 1 << 20}};
    struct Row
    {
        const char* name;
        std::string data;
        const char* error;
    };
    // The payload has 10 bytes and the ranges stay within it, so the directory rows fail for their
    // names or for the overlap of bytes 4 and 5. A line break in a name would also split it in
    // __info, which holds one name per line.
    const Row rows[] = {
        {"a name leaving the folder", directory({{"../x", 0, 4}}), kDirectory},
        {"a name with a folder", directory({{"a/x", 0, 4}}), kDirectory},
        {"an empty name", directory({{"", 0, 4}}), kDirectory},
        {"the name .", directory({{".", 0, 4}}), kDirectory},
        {"the name ..", directory({{"..", 0, 4}}), kDirectory},
        {"a control byte", directory({{"a\nb", 0, 4}}), kDirectory},
        {"the entry's index", directory({{"__info", 0, 4}}), kDirectory},
        {"the entry's lock", directory({{"__lock", 0, 4}}), kDirectory},
        {"overlapping ranges", directory({{"x", 0, 6}, {"y", 4, 6}}), kDirectory},
        {"needed entries past the data", WrapWebStream(LayOutWebStreamFiles({{"x", "xx"}}), neverReached),
         "Bad file length."},
        {"a body cut short", WriteWebStream({{"x", RandomBytes(400000, 13)}}, {}, {0, 0}).substr(0, 300000),
         "Bad file length."},
    };
    for (const Row& row : rows)
    {
        // Decode flags the last piece as final even for the shortened body, so the decoder sees a
        // regular end with bytes still due.
        Stream stream = DecodeIntoCache(row.data);
        EXPECT_EQ(row.error, stream->GetError()) << row.name;
        EXPECT_FALSE(stream->IsReady()) << row.name;
        EXPECT_FALSE(Exists(Entry())) << row.name;
        stream.reset();
        EXPECT_TRUE(StagingFolders().empty()) << row.name;
    }
    // Nothing was written beside the root either.
    EXPECT_EQ(ListAllFolderEntries(m_Scratch), std::vector<std::string>{"root"});
    EXPECT_EQ(m_Manager->GetSpaceUsed(), 0);

    // A stream larger than the cache's free space fails at its first bytes.
    m_Manager->SetSizeLimit(1000);
    Stream tooLarge = DecodeIntoCache(WriteWebStream({{"x", std::string(5000, 'x')}}));
    EXPECT_EQ("Not enough space in cache to write file.", tooLarge->GetError());
    // Checked before the reset, since the folder's path comes from the living decoder. Only the
    // lock is there: no file x was begun.
    EXPECT_EQ(ListAllFolderEntries(StagingOf(tooLarge)), std::vector<std::string>{"__lock"});
    tooLarge.reset();
    EXPECT_TRUE(StagingFolders().empty());
    EXPECT_FALSE(Exists(Entry()));
}

TEST_F(CachingWebStreamDecoderTests, AnEntryInUseElsewhereIsNotReplaced)
{
    const std::string first = WriteWebStream({{"CAB-x", "first"}});
    EXPECT_EQ("", DecodeIntoCache(first)->GetError());
    ASSERT_EQ(ReadText(Entry() + "/CAB-x"), "first");
    ReportRecorder recorder;
    {
        // Another reader holds a file of the entry: it stays, and the move fails.
        File reader;
        // The reader is declared before the second stream and so destroyed after it. The entry
        // therefore stays in use through the whole attempt and is free again for the third
        // download.
        ASSERT_TRUE(reader.Open(Entry() + "/CAB-x", kReadWritePermission));
        Stream second = DecodeIntoCache(WriteWebStream({{"CAB-x", "second"}}));
        EXPECT_EQ("Couldn't move cache data into place.", second->GetError());
        EXPECT_EQ(ReadText(Entry() + "/CAB-x"), "first");
    }
    EXPECT_TRUE(StagingFolders().empty());
    // The loop below would pass on an empty list, so the presence of a report is checked
    // separately.
    EXPECT_FALSE(recorder.Messages().empty());
    for (const std::string& message : recorder.Messages())
        EXPECT_EQ(message, "Cannot delete cache folder, because it is in use.");
    EXPECT_EQ("", DecodeIntoCache(WriteWebStream({{"CAB-x", "third"}}))->GetError());
    EXPECT_EQ(ReadText(Entry() + "/CAB-x"), "third");
}

TEST_F(CachingWebStreamDecoderTests, WithoutAUsableRootNothingIsStaged)
{
    // The temporary stream closes at the end of this statement, so the x is on disk before the
    // manager gets the path. A plain file as root means no folder can be created beneath it.
    std::ofstream(m_Scratch + "/file") << "x";
    CachingManager broken(m_Scratch + "/file", "game");
    Stream stream = Decode(WriteWebStream({{"CAB-x", "x"}}), 0x20000,
                           std::make_unique<CachingWebStreamDecoder>(broken, kUrl, 1));
    EXPECT_EQ("Couldn't write to cache file!", stream->GetError());
    EXPECT_EQ(ReadText(m_Scratch + "/file"), "x");
}
} // namespace
