/*
 * Checks that block-wise readers and writers give the same bytes over a vector, a file and
 * separate memory blocks, and how the file cache manages its blocks and open files. Known content
 * is put into a store, read through a reader, a locked block or a direct read, and compared with
 * the source. Reader errors are provoked inside CaptureOutput, which returns the printed text for
 * the checks that follow. Lock counts are compared with zero afterwards, since a block left locked
 * could not be evicted.
 */
#include "Runtime/Serialize/CacheWrap.h"
#include "Runtime/Serialize/FileCache.h"
#include "Runtime/Serialize/MemoryBlockCache.h"
#include "Runtime/Serialize/VectorCache.h"
#include "Tests/Runtime/Serialize/OutputCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace
{
// Makes content whose blocks differ, so that a read from the wrong block shows. Times seven alone
// would repeat every 256 bytes; the i / 251 term shifts it. Byte 0 is 0, while byte 256 is 1792 +
// 1 = 1793, which is 1 after the cast.
std::vector<std::uint8_t> Ramp(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

// Owns a fresh directory and removes it with all its files at the end. Tests declare it before
// their caches, so the caches are destroyed first.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/SerializeTestsXXXXXX";
        m_Path = mkdtemp(pattern);
    }
    ~TemporaryFolder() { std::filesystem::remove_all(m_Path); }

    // The stream is closed on return, so the bytes are in the file before the caller opens the
    // path. Writing the same name again replaces the old content.
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        const std::string path = m_Path + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

private:
    std::string m_Path;
};

// The part of the report after the store's name, so that counting it gives the number of reports
// whichever store is used.
const char kCorruptedPrefix[] = "is corrupted! Remove it and launch quarn again!\n";
} // namespace

// The same reads through every store: values crossing block edges, runs longer than a
// block (direct reads), and alignment.
TEST(BlockCacheReader, ReadsAcrossBlocksInEveryStore)
{
    // Three whole memory blocks and 100 bytes more, so the last block is only partly filled.
    const std::vector<std::uint8_t> content = Ramp(3 * MemoryBlockCache::kMemoryBlockSize + 100);
    TemporaryFolder folder;
    const std::string path = folder.Write("data.bin", content);

    std::vector<std::uint8_t> vectorBytes = content;
    VectorCache vectorCache(vectorBytes);
    FileCache fileCache(path, 16384, 2);
    std::vector<std::vector<std::uint8_t>> memoryBlocks;
    std::vector<std::uint8_t*> blockPointers;
    for (std::size_t start = 0; start < content.size(); start += MemoryBlockCache::kMemoryBlockSize)
    {
        // Each block has the full size with zeros behind the content; the true length reaches the
        // cache only through its size argument.
        memoryBlocks.emplace_back(MemoryBlockCache::kMemoryBlockSize, 0);
        const std::size_t length = std::min<std::size_t>(MemoryBlockCache::kMemoryBlockSize, content.size() - start);
        std::copy_n(content.begin() + start, length, memoryBlocks.back().begin());
    }
    for (auto& block : memoryBlocks)
        blockPointers.push_back(block.data());
    MemoryBlockCache memoryCache(blockPointers.data(), static_cast<std::int64_t>(content.size()));

    BlockCacher* stores[] = {&vectorCache, &fileCache, &memoryCache};
    for (BlockCacher* store : stores)
    {
        SCOPED_TRACE(store->GetPathName());
        const std::int64_t blockSize = store->GetBlockSize();
        std::uint32_t value = 0;
        std::int64_t afterValue = 0, afterAlign = 0, afterRun = 0, end = 0;
        // Starts with the failing value, so the check below cannot pass unless the reader's answer
        // was stored.
        bool corrupted = true;
        const std::int64_t start = 5;
        // For the file cache this is 2 * 16384 + 1234 = 34002 bytes, cut to what is left after the
        // start if the content is shorter.
        const std::int64_t length = std::min<std::int64_t>(2 * blockSize + 1234, content.size() - start);
        std::vector<std::uint8_t> run(static_cast<std::size_t>(length));
        std::vector<std::uint8_t> big(static_cast<std::size_t>(blockSize + 10));
        const std::string text = CaptureOutput([&] {
            BlockCacheReader reader;
            reader.Init(*store, 0, static_cast<std::int64_t>(content.size()));
            // A 4-byte value that starts 2 bytes before a block end.
            reader.SeekToPosition(blockSize - 2);
            reader.ReadValue(value);
            afterValue = reader.GetPosition();
            reader.Align4();
            afterAlign = reader.GetPosition();
            // A run over several whole blocks from an unaligned start.
            reader.SeekToPosition(start);
            reader.ReadDirect(run.data(), length);
            afterRun = reader.GetPosition();
            // A slow read of more than a block.
            reader.SeekToPosition(3);
            reader.Read(big.data(), big.size());
            corrupted = reader.IsCorrupted();
            end = reader.End();
        });
        std::uint32_t expected;
        std::memcpy(&expected, content.data() + blockSize - 2, 4);
        EXPECT_EQ(value, expected);
        // With blocks of 16384 the value starts at 16382 and ends at 16386, and aligning moves the
        // cursor to 16388.
        EXPECT_EQ(afterValue, blockSize + 2);
        EXPECT_EQ(afterAlign, blockSize + 4);
        EXPECT_TRUE(std::equal(run.begin(), run.end(), content.begin() + start));
        EXPECT_EQ(afterRun, start + length);
        EXPECT_TRUE(std::equal(big.begin(), big.end(), content.begin() + 3));
        // End gives the final position, here that of the last read: 3 + 16384 + 10 = 16397 with
        // the file cache's blocks.
        EXPECT_EQ(end, 3 + blockSize + 10);
        EXPECT_FALSE(corrupted);
        EXPECT_EQ(text, "");
    }
    // The stores are shared by no other reader, so a lock left here would be one that End did not
    // release.
    EXPECT_EQ(vectorCache.GetLockCount(), 0);
}

// Runs taken in place: inside the locked block in every store; past it only where the
// store keeps the run in one piece (the whole vector, one memory block), never past the
// reader's range or from a misaligned start. A refused run leaves the cursor where it was.
TEST(BlockCacheReader, TakesRunsInPlaceOnlyWhereTheyLieInOnePiece)
{
    constexpr std::int64_t kBlock = MemoryBlockCache::kMemoryBlockSize;
    const std::vector<std::uint8_t> content = Ramp(2 * kBlock + 64);
    std::vector<std::uint8_t> vectorBytes = content;
    VectorCache vectorCache(vectorBytes);
    std::vector<std::vector<std::uint8_t>> memoryBlocks(2, std::vector<std::uint8_t>(kBlock));
    // The content is two blocks and 64 bytes long, so a third block holds the tail.
    memoryBlocks.emplace_back(kBlock, 0);
    for (std::size_t i = 0; i < content.size(); ++i)
        memoryBlocks[i / kBlock][i % kBlock] = content[i];
    std::vector<std::uint8_t*> blockPointers = {memoryBlocks[0].data(), memoryBlocks[1].data(),
                                                memoryBlocks[2].data()};
    MemoryBlockCache memoryCache(blockPointers.data(), static_cast<std::int64_t>(content.size()));

    // The refused cases each break one condition. Position 18 is no multiple of 4, while 20 is. 20
    // + 5000 = 5020 lies past a range end of 4000, though the vector itself goes on. A run that
    // starts 8 bytes before the end of a memory block has only those 8 bytes in it and the rest in
    // another allocation.
    const struct
    {
        const char* name;
        BlockCacher* store;
        std::int64_t position;
        std::size_t size;
        std::size_t alignment;
        std::int64_t rangeEnd;
        bool taken;
    } cases[] = {
        {"vector, inside its first block", &vectorCache, 16, 64, 4, 2 * kBlock + 64, true},
        {"vector, over many blocks", &vectorCache, 20, 5000, 4, 2 * kBlock + 64, true},
        {"vector, misaligned", &vectorCache, 18, 5000, 4, 2 * kBlock + 64, false},
        {"vector, past the range", &vectorCache, 20, 5000, 4, 4000, false},
        {"memory, inside one block", &memoryCache, kBlock + 8, 4000, 4, 2 * kBlock + 64, true},
        {"memory, across two blocks", &memoryCache, kBlock - 8, 4000, 4, 2 * kBlock + 64, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BlockCacheReader reader;
        // The range starts at 0, so its length is also its end.
        reader.Init(*c.store, 0, c.rangeEnd);
        reader.SeekToPosition(c.position);
        const std::uint8_t* run = reader.TakeInPlace(c.size, c.alignment);
        EXPECT_EQ(run != nullptr, c.taken);
        if (run != nullptr)
        {
            EXPECT_TRUE(std::equal(run, run + c.size, content.begin() + c.position));
        }
        EXPECT_EQ(reader.GetPosition(), c.position + (c.taken ? static_cast<std::int64_t>(c.size) : 0));
        EXPECT_FALSE(reader.IsCorrupted());
        reader.End();
    }
    EXPECT_EQ(vectorCache.GetLockCount(), 0);
}

TEST(BlockCacheReader, NegativePositionReportsOnceAndReadsZeros)
{
    std::vector<std::uint8_t> bytes = Ramp(64);
    VectorCache cache(bytes);
    // All bits are set beforehand, so a zero afterwards proves that the failed read wrote zeros
    // instead of leaving the variable alone.
    std::uint64_t value = 0xFFFFFFFFFFFFFFFFull;
    std::uint32_t later = 0xFFFFFFFF;
    bool corrupted = false;
    const std::string text = CaptureOutput([&] {
        BlockCacheReader reader;
        reader.Init(cache, -4, 8);
        reader.ReadValue(value);
        // Position 10 exists in the 64-byte store, but the reader already counts as corrupted: it
        // gives zeros and prints no second report.
        reader.SeekToPosition(10);
        reader.ReadValue(later);
        corrupted = reader.IsCorrupted();
    });
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(later, 0u);
    EXPECT_EQ(CountOccurrences(text, "[Position smaller than 0]"), 1);
    EXPECT_EQ(CountOccurrences(text, kCorruptedPrefix), 1);
    EXPECT_TRUE(corrupted);
}

TEST(BlockCacheReader, ReadPastTheRangeReportsTheStoreAndThenReadsZeros)
{
    std::vector<std::uint8_t> bytes = Ramp(64);
    VectorCache cache(bytes);
    std::uint32_t crossing = 0xFFFFFFFF;
    std::uint8_t inside = 0xFF;
    const std::string text = CaptureOutput([&] {
        BlockCacheReader reader;
        // The range covers bytes 8 to 17. The first read takes 8 to 15, which leaves two; the next
        // needs 16 to 19 and fails as a whole, giving zero and not two good bytes with padding.
        reader.Init(cache, 8, 10);
        std::uint64_t first = 0;
        reader.ReadValue(first);
        reader.ReadValue(crossing);
        // Bytes that are still inside the locked block are no longer handed out either.
        reader.SeekToPosition(8);
        reader.ReadValue(inside);
    });
    EXPECT_EQ(crossing, 0u);
    EXPECT_EQ(inside, 0);
    EXPECT_NE(text.find("The file 'MemoryStream' is corrupted! Remove it and launch quarn again!\n"
                        "[Position out of bounds!]"),
              std::string::npos);
    EXPECT_EQ(CountOccurrences(text, kCorruptedPrefix), 1);
    // The report names its source with backslashes whatever the platform, so this is text to match
    // and not a path to open.
    EXPECT_NE(text.find("..\\..\\Runtime\\Serialize\\CacheWrap"), std::string::npos);
}

TEST(BlockCacheReader, StartOutsideTheStoreLocksNothing)
{
    std::vector<std::uint8_t> bytes = Ramp(300);
    VectorCache cache(bytes);
    std::uint32_t value = 1;
    // A value no count can have, so the 0 below must come from the cache.
    int locks = -1;
    const std::string text = CaptureOutput([&] {
        BlockCacheReader reader;
        reader.Init(cache, 5000, 100);
        reader.ReadValue(value);
        // Asked before End, so that zero means no block was ever locked and not that End released
        // one.
        locks = cache.GetLockCount();
        reader.End();
    });
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(locks, 0);
    EXPECT_EQ(CountOccurrences(text, "[Position out of bounds!]"), 1);
}

TEST(BlockCacheWriter, GrowsTheStoreAndEmptiesItWhenNothingWasWritten)
{
    std::vector<std::uint8_t> bytes;
    {
        VectorCache cache(bytes);
        BlockCacheWriter writer;
        writer.Init(cache, 0);
        const std::uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        writer.Write(ten, sizeof(ten));
        // End cuts the store to the written length: the vector holds ten bytes afterwards, with
        // nothing left of the block they were written into.
        EXPECT_EQ(writer.End(), 10);
        EXPECT_EQ(cache.GetLockCount(), 0);
    }
    EXPECT_EQ(bytes, std::vector<std::uint8_t>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // Old content does not survive a writer that wrote nothing: End finds position 0 and the 40
    // bytes go.
    bytes.assign(40, 0xEE);
    {
        VectorCache cache(bytes);
        BlockCacheWriter writer;
        writer.Init(cache, 0);
        EXPECT_EQ(writer.End(), 0);
    }
    EXPECT_TRUE(bytes.empty());
}

TEST(BlockCacheWriter, WritesAcrossBlocksAlignsAndReadsBack)
{
    const std::vector<std::uint8_t> large = Ramp(1000);
    std::vector<std::uint8_t> bytes;
    VectorCache cache(bytes);
    BlockCacheWriter writer;
    writer.Init(cache, 0);
    const std::uint8_t one = 0x11;
    writer.Write(&one, 1);
    writer.Align4();
    EXPECT_EQ(writer.GetPosition(), 4);
    // Leaves a gap after the aligned first byte and puts the next value on bytes 254 to 257, on
    // both sides of 256.
    writer.SeekToPosition(254);
    const std::uint32_t crossing = 0xA1B2C3D4;
    writer.WriteValue(crossing);
    writer.WriteLarge(large.data(), static_cast<std::int64_t>(large.size()));
    writer.Write(&one, 1);
    writer.Align4();
    // The sum is 254 + 4 = 258 after the value, 1258 after the large run and 1259 after the last
    // byte, which aligning rounds up to 1260.
    EXPECT_EQ(writer.End(), 1260);
    ASSERT_EQ(bytes.size(), 1260u);
    EXPECT_EQ(bytes[0], 0x11);
    // The bytes skipped by Align4 are written as zeros, here 1 to 3 and at the end 1259.
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[3], 0);
    std::uint32_t read;
    std::memcpy(&read, bytes.data() + 254, 4);
    EXPECT_EQ(read, crossing);
    EXPECT_TRUE(std::equal(large.begin(), large.end(), bytes.begin() + 258));
    EXPECT_EQ(bytes[1258], 0x11);
    EXPECT_EQ(bytes[1259], 0);
}

TEST(FileCache, EvictsTheLeastRecentlyUsedUnlockedBlock)
{
    TemporaryFolder folder;
    // 100 bytes in blocks of 16 make six whole blocks and a seventh, number 6, with 4 bytes. At
    // most two unlocked blocks stay cached.
    FileCache cache(folder.Write("blocks.bin", Ramp(100)), 16, 2);
    std::uint8_t* begin;
    std::uint8_t* readEnd;
    std::uint8_t* end;
    for (int block = 0; block < 3; ++block)
    {
        cache.LockBlock(block, begin, readEnd, end, true);
        EXPECT_EQ(begin[0], Ramp(100)[block * 16]);
        cache.UnlockBlock(block);
    }
    // Loading block 2 went over the maximum of two, and block 0 had been unused the longest.
    EXPECT_FALSE(cache.IsBlockCached(0));
    EXPECT_TRUE(cache.IsBlockCached(1));
    EXPECT_TRUE(cache.IsBlockCached(2));

    // Touching block 1 again makes block 2 the oldest.
    cache.LockBlock(1, begin, readEnd, end, true);
    cache.UnlockBlock(1);
    cache.LockBlock(4, begin, readEnd, end, true);
    cache.UnlockBlock(4);
    EXPECT_TRUE(cache.IsBlockCached(1));
    EXPECT_FALSE(cache.IsBlockCached(2));

    // Locked blocks are never evicted: the cache grows past its maximum, and shrinks
    // again as the locks go.
    for (int block = 0; block < 4; ++block)
        cache.LockBlock(block, begin, readEnd, end, true);
    EXPECT_EQ(cache.CachedBlockCount(), 4u);
    for (int block = 0; block < 4; ++block)
        cache.UnlockBlock(block);
    EXPECT_EQ(cache.CachedBlockCount(), 2u);

    // The last block is short; blocks past the end have no readable bytes.
    cache.LockBlock(6, begin, readEnd, end, true);
    // Block 6 starts at 96, so 100 - 96 = 4 bytes can be read. The two ends differ: readEnd
    // follows the file's bytes, while end still marks the whole block.
    EXPECT_EQ(readEnd - begin, 4);
    EXPECT_EQ(end - begin, 16);
    cache.UnlockBlock(6);
    cache.LockBlock(9, begin, readEnd, end, true);
    // Block 9 would start at byte 144 of 100. The lock is granted all the same, with an empty
    // readable part, and has to be released like any other.
    EXPECT_EQ(readEnd, begin);
    cache.UnlockBlock(9);
}

TEST(FileCache, AFileSmallerThanABlockIsHeldInABlockOfAboutItsOwnSize)
{
    TemporaryFolder folder;
    struct Case
    {
        std::size_t fileSize;
        int blockSize;
        int expectedBlockSize;
    };
    // The block asked for is an upper limit: a file that fills it leaves it alone, as does 100
    // bytes with blocks of 40. Smaller files get less, but at least 64 bytes even when empty; 100
    // is raised to 128, while exactly 128 stays as it is.
    const Case cases[] = {{100, 16384, 128}, {1, 16384, 64}, {0, 16384, 64}, {128, 16384, 128},
                          {16384, 16384, 16384}, {20000, 16384, 16384}, {100, 40, 40}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fileSize << " bytes, blocks of " << c.blockSize);
        const std::vector<std::uint8_t> content = Ramp(c.fileSize);
        FileCache cache(folder.Write("small.bin", content), c.blockSize, 2);
        EXPECT_EQ(cache.GetBlockSize(), c.expectedBlockSize);
        std::vector<std::uint8_t> out(c.fileSize);
        // This also covers the empty file, where a read of zero bytes has to succeed.
        EXPECT_TRUE(ReadFromCacher(cache, out.data(), 0, static_cast<std::int64_t>(c.fileSize)));
        EXPECT_EQ(out, content);
    }
}

TEST(FileCache, OpenFilePoolKeepsAtMostFiveFilesOpen)
{
    TemporaryFolder folder;
    std::vector<std::unique_ptr<FileCache>> caches;
    // One cache more than the pool has slots, so the last to read must push another out. The files
    // have at least 64 bytes, which is four blocks of 16.
    for (int i = 0; i < kOpenFilePoolSize + 1; ++i)
        caches.push_back(std::make_unique<FileCache>(folder.Write('f' + std::to_string(i), Ramp(64 + i)), 16, 2));

    // Each read locks a block not cached yet, so it reads the file.
    std::int64_t nextBlock = 0;
    auto readNewBlock = [&nextBlock](FileCache& cache) {
        std::uint8_t* begin;
        std::uint8_t* readEnd;
        std::uint8_t* end;
        // The counter runs on across the caches, giving blocks 0, 1, 2, 3, 0, 1 for six of them.
        // The remainder keeps the number inside the smallest file.
        const std::int64_t block = nextBlock++ % 4;
        cache.LockBlock(block, begin, readEnd, end, true);
        cache.UnlockBlock(block);
    };
    for (auto& cache : caches)
        readNewBlock(*cache);
    int open = 0;
    for (auto& cache : caches)
        open += cache->HoldsOpenFile() ? 1 : 0;
    EXPECT_EQ(open, kOpenFilePoolSize);
    // The first cache read longest ago, so its file was the one closed for the sixth.
    EXPECT_FALSE(caches[0]->HoldsOpenFile());

    // Read again, the first one reopens and pushes out the least recently used (the second).
    std::vector<std::uint8_t> out(20);
    caches[0]->DirectRead(out.data(), 30, 20);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), Ramp(64).begin() + 30));
    EXPECT_TRUE(caches[0]->HoldsOpenFile());
    EXPECT_FALSE(caches[1]->HoldsOpenFile());

    // A destroyed cache frees its slot.
    caches[0].reset();
    // Before this the pool holds files 2 to 5 and one free slot. The second cache opens its file
    // in that slot, so nobody is pushed out and the count is back at five.
    caches[1]->DirectRead(out.data(), 0, 4);
    int openAfter = 0;
    for (std::size_t i = 1; i < caches.size(); ++i)
        openAfter += caches[i]->HoldsOpenFile() ? 1 : 0;
    EXPECT_EQ(openAfter, kOpenFilePoolSize);
}

TEST(FileCache, ReadsThroughAGivenOpenFileForItsLife)
{
    TemporaryFolder folder;
    const std::vector<std::uint8_t> content = Ramp(100);
    const std::string path = folder.Write("given.bin", content);
    // Ownership passes to the cache below, so the test must not use this pointer after the move.
    auto given = std::make_unique<File>();
    ASSERT_TRUE(given->Open(path, kReadPermission));
    EXPECT_EQ(given->GetSizeWhenOpened(), 100);

    // The size and every block come from the given file: no pool slot is taken, even once
    // the pool has been filled and emptied by other caches.
    FileCache cache(path, 16, 2, std::move(given));
    EXPECT_EQ(cache.GetSize(), 100);
    std::uint8_t* begin;
    std::uint8_t* readEnd;
    std::uint8_t* end;
    // Block 2 is bytes 32 to 47 of the file.
    cache.LockBlock(2, begin, readEnd, end, true);
    EXPECT_TRUE(std::equal(begin, readEnd, content.begin() + 32));
    cache.UnlockBlock(2);
    {
        // One cache more than the pool has slots, so the pool fills and evicts; the end of this
        // scope empties it again.
        std::vector<std::unique_ptr<FileCache>> others;
        for (int i = 0; i < kOpenFilePoolSize + 1; ++i)
        {
            others.push_back(std::make_unique<FileCache>(folder.Write('o' + std::to_string(i), Ramp(8)), 16, 2));
            std::vector<std::uint8_t> first(4);
            others.back()->DirectRead(first.data(), 0, 4);
        }
    }
    std::vector<std::uint8_t> out(20);
    cache.DirectRead(out.data(), 70, 20);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), content.begin() + 70));
    // This tells only whether a pool slot is held, so it is false although the cache has just read
    // through its own open file.
    EXPECT_FALSE(cache.HoldsOpenFile());
}

TEST(FileCache, ReportsMisuseAndReadsWhatTheFileHas)
{
    TemporaryFolder folder;
    const std::vector<std::uint8_t> content = Ramp(40);
    FileCache cache(folder.Write("short.bin", content), 16, 2);
    EXPECT_EQ(cache.GetSize(), 40);
    // Filled with 0xFF so that the zeros expected in the second half can only come from the read.
    std::vector<std::uint8_t> out(20, 0xFF);
    const std::string text = CaptureOutput([&] {
        // 30 + 20 = 50 goes past the 40 bytes of the file: the ten that exist are copied, the
        // other ten are zeroed, and the failed condition is printed.
        cache.DirectRead(out.data(), 30, 20);
        cache.SetSize(5);
    });
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 10, content.begin() + 30));
    EXPECT_EQ(std::count(out.begin() + 10, out.end(), 0), 10);
    // SetSize only prints its message; the size of a file cache does not change.
    EXPECT_EQ(cache.GetSize(), 40);
    EXPECT_NE(text.find("m_FileSize - position < size"), std::string::npos);
    EXPECT_NE(text.find("Never to be called"), std::string::npos);
    EXPECT_NE(text.find("..\\..\\Runtime\\Serialize\\FileCache"), std::string::npos);
}

TEST(ReadFromCacher, CopiesRangesAndRefusesOutsideTheStore)
{
    std::vector<std::uint8_t> bytes = Ramp(1000);
    VectorCache cache(bytes);
    std::vector<std::uint8_t> out(600);
    EXPECT_TRUE(ReadFromCacher(cache, out.data(), 100, 600));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 100));
    std::vector<std::uint8_t> outside(20, 0xFF);
    // 990 + 20 = 1010 is past the 1000 bytes. Unlike FileCache::DirectRead above, this refuses the
    // whole range and zeroes the buffer, even for the ten bytes that exist.
    EXPECT_FALSE(ReadFromCacher(cache, outside.data(), 990, 20));
    EXPECT_EQ(std::count(outside.begin(), outside.end(), 0), 20);
    EXPECT_FALSE(ReadFromCacher(cache, outside.data(), -1, 4));
    // Refused reads must not leave a block locked either.
    EXPECT_EQ(cache.GetLockCount(), 0);
}
