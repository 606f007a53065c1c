// Large blocks ask for huge pages over the whole 2 MiB pages inside them, which the kernel
// shows as the eligibility of the mapping that holds them; every block holds the bytes asked
// for and is distinct from the others, and a resized block keeps its bytes. A growing block
// keeps its bytes as it grows from the heap into a remapped mapping, refuses sizes past its
// largest unchanged, and stays a heap block where no mapping can be had. Pages backed ahead
// of a writer keep every byte.

#include "PlatformDependent/Win/LargeBlockMemory.h"
#include "PlatformDependent/Win/LargeBlockPrefaulter.h"

#include <gtest/gtest.h>

// Test code is built without the sanitizers even where the engine has them: the leak
// checker is looked for at run time.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;

bool HugePagesAreOff()
{
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(setting, text);
    return text.empty() || text.find("[never]") != std::string::npos;
}

// The "THPeligible" value of the mapping in /proc/self/smaps that holds address; -1 when
// no mapping or no such line is found.
int HugePageEligibility(std::uintptr_t address)
{
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);)
    {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream fields(line);
        if (fields >> std::hex >> start >> dash >> end && dash == '-')
        {
            inside = start <= address && address < end;
            continue;
        }
        if (inside && line.rfind("THPeligible:", 0) == 0)
            return std::stoi(line.substr(std::strlen("THPeligible:")));
    }
    return -1;
}

TEST(LargeBlockMemory, BlocksHoldTheirBytesAndAreDistinct)
{
    std::vector<std::uint8_t*> blocks;
    for (const std::size_t bytes : {std::size_t(0), std::size_t(1), std::size_t(kHugePage - 1), std::size_t(3 * kHugePage + 5)})
    {
        SCOPED_TRACE(bytes);
        std::uint8_t* block = AllocateLargeBlock(bytes);
        ASSERT_NE(block, nullptr);
        // The sanitizer reports a block shorter than asked for.
        std::memset(block, 0xA5, bytes);
        for (const std::uint8_t* other : blocks)
            EXPECT_NE(block, other);
        blocks.push_back(block);
    }
    for (std::uint8_t* block : blocks)
        FreeLargeBlock(block);
    FreeLargeBlock(nullptr);
}

TEST(LargeBlockMemory, WholeHugePagesInsideALargeBlockMayBeHuge)
{
    if (HugePagesAreOff())
        GTEST_SKIP() << "transparent huge pages are off on this machine";
    // Three huge pages and a little more hold at least two whole ones, wherever they start.
    const std::size_t bytes = 3 * kHugePage + 5;
    std::uint8_t* block = AllocateLargeBlock(bytes);
    ASSERT_NE(block, nullptr);
    const std::uintptr_t firstWhole = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) / kHugePage * kHugePage;
    EXPECT_EQ(HugePageEligibility(firstWhole), 1);
    EXPECT_EQ(HugePageEligibility(firstWhole + kHugePage), 1);
    FreeLargeBlock(block);
}

// Kept blocks of every size, small ones sharing a range and large ones on mappings of
// their own, are aligned, hold their bytes and never overlap; only the large ones lie in
// memory asked to be backed by huge pages, as a huge page would back 2 MiB around a few
// small blocks. Once a range runs out the next begins. A request too large for any mapping
// is refused.
TEST(LargeBlockMemory, KeptBlocksAreAlignedDistinctAndOnlyLargeOnesAskForHugePages)
{
    struct Kept
    {
        std::uint8_t* block;
        std::size_t bytes;
        std::uint8_t fill;
    };
    // The first and last bytes of a block (all of a small one): writing whole blocks of
    // megabytes would back every page for nothing.
    auto ends = [](const Kept& kept, auto&& visit) {
        const std::size_t edge = std::min<std::size_t>(kept.bytes, 4096);
        visit(kept.block, edge);
        visit(kept.block + kept.bytes - edge, edge);
    };
    std::vector<Kept> kept;
    const std::size_t sizes[] = {0, 1, 63, 64, 65, 4096, 64 * 1024, 1024 * 1024, 15u << 20, 17u << 20};
    // Five rounds hand out more than a range holds, so one runs out on the way.
    for (int round = 0; round < 5; ++round)
    {
        for (const std::size_t bytes : sizes)
        {
            SCOPED_TRACE(::testing::Message() << bytes << " bytes, round " << round);
            std::uint8_t* block = AllocateKeptBlock(bytes);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
            kept.push_back(Kept{block, bytes, std::uint8_t(kept.size() * 37 + 1)});
            ends(kept.back(), [&](std::uint8_t* at, std::size_t count) { std::memset(at, kept.back().fill, count); });
            // A range holds 64 MiB; from a quarter of that on a block has its own mapping.
            const bool ownMapping = bytes > (std::size_t(16) << 20);
            if (!HugePagesAreOff())
            {
                EXPECT_EQ(HugePageEligibility(reinterpret_cast<std::uintptr_t>(block)), ownMapping ? 1 : 0);
            }
        }
    }
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.block < b.block; });
    for (std::size_t i = 0; i < kept.size(); ++i)
    {
        SCOPED_TRACE(kept[i].bytes);
        if (i + 1 < kept.size())
        {
            EXPECT_LE(kept[i].block + std::max<std::size_t>(kept[i].bytes, 1), kept[i + 1].block);
        }
        ends(kept[i], [&](const std::uint8_t* at, std::size_t count) {
            EXPECT_EQ(std::count(at, at + count, kept[i].fill), std::ptrdiff_t(count));
        });
    }
    EXPECT_EQ(AllocateKeptBlock(std::size_t(-1) - 10), nullptr);
    EXPECT_EQ(AllocateHugePageArray(std::size_t(-1) - 10), nullptr);
}

// A kept block given back goes to the next request of its size, not to one of another
// size; the pool block sources hand out memory that holds its bytes and take it back.
TEST(LargeBlockMemory, AKeptBlockGivenBackServesTheNextOfItsSize)
{
    std::uint8_t* first = AllocateKeptBlock(1000);
    ASSERT_NE(first, nullptr);
    FreeKeptBlock(first, 1000);
    std::uint8_t* other = AllocateKeptBlock(5000);
    EXPECT_NE(other, first);
    // 1000 and 1020 bytes round to the same size.
    std::uint8_t* again = AllocateKeptBlock(1020);
    EXPECT_EQ(again, first);
    std::memset(again, 7, 1020);
    FreeKeptBlock(again, 1020);
    FreeKeptBlock(other, 5000);
    FreeKeptBlock(nullptr, 10);

    for (const BlockSource* source : {&KeptBlockSource(), &HugePageArraySource()})
    {
        for (const std::size_t bytes : {std::size_t(16 * 1024), std::size_t(kHugePage)})
        {
            SCOPED_TRACE(bytes);
            auto* block = static_cast<std::uint8_t*>(source->allocate(bytes));
            ASSERT_NE(block, nullptr);
            std::memset(block, 0x3C, bytes);
            EXPECT_EQ(std::count(block, block + bytes, 0x3C), std::ptrdiff_t(bytes));
            source->release(block, bytes);
        }
    }
}

// Out of line, so that the heap block's address is left in no live frame or register of
// the test: only the slot names it.
[[gnu::noinline]] void StoreFreshHeapBlock(std::uintptr_t* slot)
{
    *slot = reinterpret_cast<std::uintptr_t>(std::malloc(24));
}

// A heap block that only a kept block or a huge-page array points to is still reachable
// for the leak checker, as it would be from a heap block.
TEST(LargeBlockMemory, TheLeakCheckerFollowsPointersInKeptBlocksAndArrays)
{
    if (__lsan_do_recoverable_leak_check == nullptr)
        GTEST_SKIP() << "no leak checker in this build";
    auto* kept = reinterpret_cast<std::uintptr_t*>(AllocateKeptBlock(sizeof(std::uintptr_t)));
    auto* array = reinterpret_cast<std::uintptr_t*>(AllocateHugePageArray(sizeof(std::uintptr_t)));
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(array, nullptr);
    StoreFreshHeapBlock(kept);
    StoreFreshHeapBlock(array);
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    std::free(reinterpret_cast<void*>(*kept));
    std::free(reinterpret_cast<void*>(*array));
    FreeHugePageArray(reinterpret_cast<std::uint8_t*>(array), sizeof(std::uintptr_t));
}

// Whole pages of the range that the kernel holds in memory. A range the kernel cannot
// answer for fails the test, so that "none resident" is never read from a failed call.
std::size_t ResidentPages(const void* begin, std::size_t bytes)
{
    constexpr std::uintptr_t kPage = 4096;
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + kPage - 1) / kPage * kPage;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(begin) + bytes) / kPage * kPage;
    if (end <= first)
        return 0;
    std::vector<unsigned char> resident((end - first) / kPage);
    if (mincore(reinterpret_cast<void*>(first), end - first, resident.data()) != 0)
    {
        ADD_FAILURE() << "mincore: " << std::strerror(errno);
        return 0;
    }
    return std::size_t(std::count_if(resident.begin(), resident.end(), [](unsigned char page) { return page & 1; }));
}

// Arrays from the prefaulted allocator hold their elements on both sides of the size from
// which their pages are backed before use, and a large one is in memory before its first write.
TEST(PrefaultedAllocator, ArraysHoldTheirElementsAndLargeOnesComeBacked)
{
    using Words = std::vector<std::uint64_t, PrefaultedAllocator<std::uint64_t>>;
    constexpr std::size_t kThresholdWords = PrefaultedAllocator<std::uint64_t>::kPrefaultedBytes / 8;
    for (const std::size_t count : {std::size_t(1), kThresholdWords - 1, kThresholdWords, 4 * kThresholdWords + 3})
    {
        SCOPED_TRACE(count);
        Words words(count);
        for (std::size_t i = 0; i < count; ++i)
            words[i] = i * 3 + 1;
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(words[i], i * 3 + 1);
    }

    // Sixteen megabytes, larger than the heap keeps for reuse: a fresh mapping, whose pages
    // are backed only by the allocator's own request.
    PrefaultedAllocator<std::uint64_t> allocator;
    constexpr std::size_t kWords = std::size_t(16) << 17;
    std::uint64_t* array = allocator.allocate(kWords);
    const std::size_t pages = kWords * 8 / 4096;
    EXPECT_GE(ResidentPages(array, kWords * 8), pages - 1);
    allocator.deallocate(array, kWords);

    // From one huge page on, arrays lie on mappings of whole huge pages of their own; a
    // smaller one, on the heap, holds no more pages than its own.
    for (const std::size_t words : {PrefaultedAllocator<std::uint64_t>::kHugePageBytes / 8, kHugePage / 8 + 1})
    {
        SCOPED_TRACE(words);
        std::uint64_t* large = allocator.allocate(words);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large) % kHugePage, 0u);
        if (!HugePagesAreOff())
        {
            EXPECT_EQ(HugePageEligibility(reinterpret_cast<std::uintptr_t>(large)), 1);
        }
        EXPECT_GE(ResidentPages(large, words * 8), words * 8 / 4096 - 1);
        for (std::size_t i = 0; i < words; ++i)
            large[i] = i;
        EXPECT_EQ(large[words - 1], words - 1);
        allocator.deallocate(large, words);
    }
    // A megabyte is a heap block, which a huge page array's mapping would double.
    constexpr std::size_t kMegabyteWords = (std::size_t(1) << 20) / 8;
    std::uint64_t* megabyte = allocator.allocate(kMegabyteWords);
    EXPECT_NE(reinterpret_cast<std::uintptr_t>(megabyte) % kHugePage, 0u);
    EXPECT_GE(ResidentPages(megabyte, kMegabyteWords * 8), kMegabyteWords * 8 / 4096 - 1);
    allocator.deallocate(megabyte, kMegabyteWords);
}

// The copy around the caches splits into an unaligned head, whole lines and a tail: every
// split of sizes around a line, at every alignment of both ends, lands exactly the source's
// bytes and nothing beside them.
TEST(LargeBlockMemory, CopiesIntoABlockLandEveryByteAndNoOther)
{
    constexpr std::size_t kGuard = 80;
    std::vector<std::uint8_t> source(4096 + 2 * kGuard);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = std::uint8_t(i * 7 + 3);
    std::uint8_t* block = AllocateLargeBlock(source.size() + 2 * kGuard);
    ASSERT_NE(block, nullptr);
    for (const std::size_t bytes : {0, 1, 15, 16, 17, 63, 64, 65, 79, 128, 129, 1000, 4096 + 3})
    {
        for (std::size_t to = 0; to < 20; ++to)
        {
            for (const std::size_t from : {std::size_t(0), std::size_t(5)})
            {
                SCOPED_TRACE(::testing::Message() << bytes << " bytes to offset " << to << " from offset " << from);
                std::memset(block, 0xEE, source.size() + 2 * kGuard);
                CopyIntoLargeBlock(block + kGuard + to, source.data() + from, bytes);
                EXPECT_EQ(std::memcmp(block + kGuard + to, source.data() + from, bytes), 0);
                const auto untouched = [](const std::uint8_t* begin, const std::uint8_t* end) {
                    return std::all_of(begin, end, [](std::uint8_t byte) { return byte == 0xEE; });
                };
                EXPECT_TRUE(untouched(block, block + kGuard + to));
                EXPECT_TRUE(untouched(block + kGuard + to + bytes, block + source.size() + 2 * kGuard));
            }
        }
    }
    FreeLargeBlock(block);
}
} // namespace

namespace
{
// Fills [from, to) of a block with a pattern that differs for every offset in a huge page.
void Fill(std::uint8_t* data, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        data[i] = std::uint8_t(i * 31 + (i >> 12));
}

// The first offset in [0, size) whose byte differs from the pattern, or size.
std::size_t FirstDifference(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] != std::uint8_t(i * 31 + (i >> 12)))
            return i;
    return size;
}

TEST(GrowingLargeBlock, KeepsItsBytesAcrossGrowthFromTheHeapIntoAMapping)
{
    // A doubling buffer as a body without a length grows: small heap steps, then a mapping
    // remapped many times; another mapping made between growths keeps the addresses after
    // the block taken, so that some growths have to move it.
    GrowingLargeBlock block;
    EXPECT_EQ(block.Data(), nullptr);
    std::vector<void*> neighbours;
    std::size_t size = 0;
    for (std::size_t capacity = 2; capacity < 40 * kHugePage; capacity = capacity * 2 + 1000)
    {
        SCOPED_TRACE(capacity);
        ASSERT_TRUE(block.Reserve(capacity));
        ASSERT_GE(block.Capacity(), capacity);
        ASSERT_EQ(FirstDifference(block.Data(), size), size);
        EXPECT_EQ(block.IsMapped(), capacity >= kHugePage);
        Fill(block.Data(), size, capacity);
        size = capacity;
        neighbours.push_back(std::malloc(3 * kHugePage));
    }
    ASSERT_TRUE(block.IsMapped());
    if (!HugePagesAreOff())
    {
        EXPECT_EQ(HugePageEligibility(reinterpret_cast<std::uintptr_t>(block.Data())), 1);
    }
    // A mapping starts on a huge page, so that its pages can be huge ones.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.Data()) % kHugePage, 0u);
    // Reserving less than it holds changes nothing.
    std::uint8_t* before = block.Data();
    ASSERT_TRUE(block.Reserve(5));
    EXPECT_EQ(block.Data(), before);
    EXPECT_EQ(FirstDifference(block.Data(), size), size);
    for (void* neighbour : neighbours)
        std::free(neighbour);

    // Freed, it is empty and grows again from nothing.
    block.Free();
    EXPECT_EQ(block.Data(), nullptr);
    EXPECT_EQ(block.Capacity(), 0u);
    EXPECT_FALSE(block.IsMapped());
    ASSERT_TRUE(block.Reserve(3 * kHugePage));
    Fill(block.Data(), 0, 3 * kHugePage);
    EXPECT_EQ(FirstDifference(block.Data(), 3 * kHugePage), 3 * kHugePage);
}

// Backing pages ahead of a writer: the bytes already there and those another thread writes
// meanwhile are kept, and where the kernel can do it the whole pages inside are resident after.
TEST(LargeBlockMemory, PrefaultingKeepsTheBytesAndBacksTheWholePagesInside)
{
    GrowingLargeBlock block;
    const std::size_t bytes = 4 * kHugePage;
    ASSERT_TRUE(block.Reserve(bytes));
    std::uint8_t* data = block.Data();
    const auto pattern = [](std::size_t i) { return std::uint8_t(i * 131 + i / 4093 + 1); };
    for (std::size_t i = 0; i < bytes / 2; ++i)
        data[i] = pattern(i);
    std::thread writer([&] {
        for (std::size_t i = bytes / 2; i < bytes; ++i)
            data[i] = pattern(i);
    });
    // From an odd address: the partial page at each end is left alone.
    const bool backed = PrefaultLargeBlock(data + 1, bytes - 2);
    writer.join();
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        wrong += data[i] != pattern(i);
    EXPECT_EQ(0u, wrong);

    GrowingLargeBlock fresh;
    ASSERT_TRUE(fresh.Reserve(bytes));
    if (!backed || !PrefaultLargeBlock(fresh.Data(), bytes))
        GTEST_SKIP() << "this kernel cannot back pages without writing to them";
    EXPECT_EQ(ResidentPages(fresh.Data(), bytes), bytes / 4096);
}

// Takes the address range [at, at + bytes) with a mapping nothing may touch, so that a block
// ending at `at` cannot grow in place and a write past its end faults; null when the range
// is not free.
void* GuardRange(std::uint8_t* at, std::size_t bytes)
{
    void* guard = mmap(at, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (guard == MAP_FAILED)
        return nullptr;
    // A kernel that does not know the flag takes the address as a hint and maps elsewhere.
    if (guard != at)
    {
        munmap(guard, bytes);
        return nullptr;
    }
    return guard;
}

// A mapping takes its whole reserve at once: growth inside it, up to its last byte, keeps
// the block where it is; past it the pages are remapped (moved, as the addresses after it
// are taken) into a reserve twice as large, or as large as asked when that is more, with
// every byte kept.
TEST(GrowingLargeBlock, GrowsInPlaceUpToItsReserveAndIsRemappedPastIt)
{
    const std::size_t reserve = 4 * kHugePage;
    GrowingLargeBlock block(reserve);
    ASSERT_TRUE(block.Reserve(100));
    Fill(block.Data(), 0, 100);
    ASSERT_TRUE(block.Reserve(kHugePage));
    ASSERT_TRUE(block.IsMapped());
    ASSERT_EQ(block.Capacity(), reserve);
    ASSERT_EQ(FirstDifference(block.Data(), 100), 100u);
    std::uint8_t* const first = block.Data();
    void* guard = GuardRange(first + reserve, kHugePage);
    ASSERT_NE(guard, nullptr);

    struct Row
    {
        std::size_t bytes;
        bool inPlace;
        std::size_t capacity;
    };
    const Row rows[] = {
        {kHugePage + 1, true, reserve},
        // Exactly the reserve: the last byte is writable and the guard after it is not reached.
        {reserve, true, reserve},
        {reserve + 1, false, 2 * reserve},
        {2 * reserve, true, 2 * reserve},
        {5 * reserve + 3, false, 5 * reserve + kHugePage},
    };
    std::size_t size = 100;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.bytes);
        std::uint8_t* before = block.Data();
        ASSERT_TRUE(block.Reserve(row.bytes));
        EXPECT_EQ(block.Data() == before, row.inPlace);
        EXPECT_EQ(block.Capacity(), row.capacity);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.Data()) % kHugePage, 0u);
        ASSERT_EQ(FirstDifference(block.Data(), size), size);
        Fill(block.Data(), size, row.bytes);
        size = row.bytes;
        // The moved block's next growth would land on the guard again: it goes to the new end.
        if (!row.inPlace)
        {
            munmap(guard, kHugePage);
            guard = GuardRange(block.Data() + block.Capacity(), kHugePage);
            ASSERT_NE(guard, nullptr);
        }
    }
    EXPECT_NE(block.Data(), first);
    EXPECT_EQ(FirstDifference(block.Data(), size), size);
    munmap(guard, kHugePage);
}

// A reserve of any size, the largest the type holds included, takes at most the largest
// block's address space: the first mapping holds that much and grows in place up to it.
TEST(GrowingLargeBlock, AReserveBeyondTheLargestIsCappedAtTheLargest)
{
    for (const std::size_t reserve : {GrowingLargeBlock::kLargest + 1, SIZE_MAX - kHugePage, SIZE_MAX})
    {
        SCOPED_TRACE(reserve);
        GrowingLargeBlock block(reserve);
        ASSERT_TRUE(block.Reserve(kHugePage + 1));
        ASSERT_TRUE(block.IsMapped());
        EXPECT_EQ(block.Capacity(), GrowingLargeBlock::kLargest);
        std::uint8_t* const first = block.Data();
        Fill(first, 0, kHugePage + 1);
        ASSERT_TRUE(block.Reserve(GrowingLargeBlock::kLargest));
        EXPECT_EQ(block.Data(), first);
        EXPECT_EQ(FirstDifference(block.Data(), kHugePage + 1), kHugePage + 1);
    }
}

// The pages after an end go back to the system: the bytes before it stay, the whole pages
// after it are no longer in memory and read as zeros when used again; a heap block keeps all.
TEST(GrowingLargeBlock, ReleasingThePagesAfterAnEndKeepsTheBytesBeforeIt)
{
    const std::size_t reserve = 4 * kHugePage;
    GrowingLargeBlock block(reserve);
    ASSERT_TRUE(block.Reserve(reserve));
    Fill(block.Data(), 0, reserve);
    const std::size_t kept = kHugePage + 5;
    block.ReleasePagesAfter(kept);
    EXPECT_EQ(FirstDifference(block.Data(), kept), kept);
    const std::size_t released = (kept + 4095) / 4096 * 4096;
    EXPECT_EQ(ResidentPages(block.Data() + released, reserve - released), 0u);
    EXPECT_TRUE(std::all_of(block.Data() + released, block.Data() + reserve, [](std::uint8_t b) { return b == 0; }));
    // The rest of the last page kept stays too.
    EXPECT_EQ(FirstDifference(block.Data(), released), released);

    GrowingLargeBlock small;
    ASSERT_TRUE(small.Reserve(1000));
    Fill(small.Data(), 0, 1000);
    small.ReleasePagesAfter(0);
    EXPECT_EQ(FirstDifference(small.Data(), 1000), 1000u);
}

// Polls until the whole pages of [begin, begin + bytes) are all in memory; false when they
// are not after many seconds (the helper backs a few megabytes in milliseconds).
bool WaitUntilResident(const std::uint8_t* begin, std::size_t bytes)
{
    for (int i = 0; i < 20000; ++i)
    {
        if (ResidentPages(begin, bytes) == bytes / 4096)
            return true;
        usleep(1000);
    }
    return false;
}

// The helper keeps a window past the writer's end backed and nothing beyond it: as far
// past the end as the writer has come, at least 4 MiB, at most the window asked for. It
// follows the writer as it reports its end, stops while it sleeps and starts again where
// the writer is, and ends at the block's end; the writer's bytes stay.
TEST(LargeBlockPrefaulter, BacksAWindowAheadOfTheWriterAndNothingBeyond)
{
    const std::size_t bytes = 16 * kHugePage;
    struct Step
    {
        // The writer's end and the end of the pages backed, in huge pages.
        std::size_t written;
        std::size_t backedTo;
    };
    struct Row
    {
        std::size_t ahead;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        {2 * kHugePage, {{0, 2}, {2, 4}, {5, 7}, {7, 9}}},
        {SIZE_MAX, {{0, 2}, {2, 4}, {5, 10}, {9, 16}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.ahead);
        GrowingLargeBlock block(bytes);
        ASSERT_TRUE(block.Reserve(bytes));
        std::uint8_t* data = block.Data();
        if (!PrefaultLargeBlock(data, 4096))
            GTEST_SKIP() << "this kernel cannot back pages without writing to them";

        LargeBlockPrefaulter prefaulter;
        ASSERT_TRUE(prefaulter.Start(data, bytes, 0, row.ahead));
        EXPECT_FALSE(prefaulter.Start(data, bytes, 0, row.ahead));
        std::size_t written = 0;
        for (const Step& step : row.steps)
        {
            SCOPED_TRACE(step.written);
            Fill(data, written, step.written * kHugePage);
            written = step.written * kHugePage;
            prefaulter.Written(written);
            const std::size_t backedTo = step.backedTo * kHugePage;
            ASSERT_TRUE(WaitUntilResident(data + written, backedTo - written));
            EXPECT_EQ(ResidentPages(data + backedTo, bytes - backedTo), 0u);
            if (step.written == 5)
            {
                // Stopped while it sleeps, it starts again from the writer's end.
                prefaulter.Stop();
                EXPECT_FALSE(prefaulter.IsRunning());
                ASSERT_TRUE(prefaulter.Start(data, bytes, written, row.ahead));
            }
        }
        Fill(data, written, bytes - kHugePage);
        prefaulter.Written(bytes - kHugePage);
        ASSERT_TRUE(WaitUntilResident(data, bytes));
        Fill(data, bytes - kHugePage, bytes);
        prefaulter.Written(bytes);
        prefaulter.Stop();
        EXPECT_EQ(FirstDifference(data, bytes), bytes);
    }
}

TEST(GrowingLargeBlock, SizesPastTheLargestAreRefusedWithTheBlockUnchanged)
{
    for (const bool mapped : {false, true})
    {
        SCOPED_TRACE(mapped);
        GrowingLargeBlock block;
        const std::size_t size = mapped ? kHugePage + 7 : 100;
        ASSERT_TRUE(block.Reserve(size));
        Fill(block.Data(), 0, size);
        std::uint8_t* before = block.Data();
        const std::size_t capacity = block.Capacity();
        for (const std::size_t refused : {GrowingLargeBlock::kLargest + 1, std::size_t(8) << 30, SIZE_MAX})
        {
            EXPECT_FALSE(block.Reserve(refused)) << refused;
            EXPECT_EQ(block.Data(), before);
            EXPECT_EQ(block.Capacity(), capacity);
        }
        EXPECT_EQ(FirstDifference(block.Data(), size), size);
    }
}

// The block in a child whose address space is capped so that the heap can still give a
// block of three huge pages but no mapping of that size can be had (a mapping asks one huge
// page more, to start on one): the block stays a heap block and keeps its bytes.
TEST(GrowingLargeBlock, WhereNoMappingCanBeHadItIsAHeapBlock)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        GrowingLargeBlock block;
        if (!block.Reserve(64))
            _exit(10);
        Fill(block.Data(), 0, 64);
        std::size_t kilobytes = 0;
        {
            std::ifstream status("/proc/self/status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("VmSize:", 0) == 0)
                    kilobytes = std::stoull(line.substr(7));
        }
        const std::size_t big = 3 * kHugePage;
        const rlim_t limit = rlim_t(kilobytes) * 1024 + big + (1 << 20);
        const rlimit cap{limit, limit};
        if (kilobytes == 0 || setrlimit(RLIMIT_AS, &cap) != 0)
            _exit(11);
        if (!block.Reserve(big))
            _exit(12);
        if (block.IsMapped() || block.Capacity() != big || FirstDifference(block.Data(), 64) != 64)
            _exit(13);
        Fill(block.Data(), 64, big);
        if (FirstDifference(block.Data(), big) != big)
            _exit(14);
        block.Free();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
} // namespace
