/*
 * Checks how a MemoryPool cuts blocks into equal elements, hands them out, takes them back and
 * grows. A pool starts with one block, serves it in address order, reuses the element freed last,
 * and adds a single block when none is free, unless it was told not to grow. Sizes are chosen so
 * that block counts can be worked out by hand. Two further tests watch the blocks through a
 * recording source and, in a child process, make the heap refuse one.
 */
#include "Runtime/Utilities/MemoryPool.h"
#include "Tests/Runtime/Utilities/RecordingBlockSource.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/resource.h>
#include <vector>

TEST(MemoryPool, ElementSizeIsAWholeNumberOfPointers)
{
    struct Case
    {
        std::size_t requested;
        std::uint32_t elementSize;
    };
    // Requests round up to a multiple of the pointer size, 8 bytes here: 9 becomes 16, and a
    // 4096-byte block then holds 256 elements.
    const Case cases[] = {{1, 8}, {2, 8}, {8, 8}, {9, 16}, {12, 16}, {24, 24}};
    for (const Case& c : cases)
    {
        MemoryPool pool(true, "test", c.requested, 4096);
        EXPECT_EQ(pool.GetElementSize(), c.elementSize) << c.requested;
        EXPECT_EQ(pool.GetElementsPerBlock(), 4096 / c.elementSize) << c.requested;
        EXPECT_EQ(pool.GetBlockCount(), 1u);
    }
}

TEST(MemoryPool, HandsOutABlockInAddressOrderThenAddsExactlyOne)
{
    // A 2-byte request takes 8 bytes, so 64 bytes hold 8 elements and the ninth needs a second
    // block.
    MemoryPool pool(true, "test", 2, 64);
    ASSERT_EQ(pool.GetElementsPerBlock(), 8u);
    std::vector<char*> elements;
    for (int i = 0; i < 8; ++i)
        elements.push_back(static_cast<char*>(pool.Allocate()));
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(elements[i], elements[0] + 8 * i);
    EXPECT_EQ(pool.GetBlockCount(), 1u);

    char* ninth = static_cast<char*>(pool.Allocate());
    ASSERT_NE(ninth, nullptr);
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    EXPECT_EQ(std::set<char*>(elements.begin(), elements.end()).count(ninth), 0u);
}

TEST(MemoryPool, LastFreedIsNextHandedOut)
{
    MemoryPool pool(true, "test", 32, 1024);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    pool.Deallocate(a);
    pool.Deallocate(b);
    EXPECT_EQ(pool.Allocate(), b);
    EXPECT_EQ(pool.Allocate(), a);
    // Freeing null must not put it on the free list, or the next Allocate would hand it out.
    pool.Deallocate(nullptr);
    EXPECT_NE(pool.Allocate(), nullptr);
}

TEST(MemoryPool, ManyLiveElementsDoNotOverlap)
{
    MemoryPool pool(true, "test", 24, 1000);
    std::vector<unsigned char*> elements;
    for (int i = 0; i < 1000; ++i)
    {
        unsigned char* element = static_cast<unsigned char*>(pool.Allocate());
        // Each element is filled to its full size and read back only once all are live, so an
        // overlap would show as another element's value.
        std::memset(element, i & 0xFF, 24);
        elements.push_back(element);
    }
    for (int i = 0; i < 1000; ++i)
        for (int byte = 0; byte < 24; ++byte)
            ASSERT_EQ(elements[i][byte], i & 0xFF) << i;
    // 1000-byte blocks hold 41 elements of 24 bytes.
    EXPECT_EQ(pool.GetBlockCount(), (1000 + 40) / 41u);
}

TEST(MemoryPool, AllocateCheckedRefusesMoreThanAnElement)
{
    MemoryPool pool(true, "test", 16, 1024);
    CapturedOutput output;
    EXPECT_NE(pool.AllocateChecked(16), nullptr);
    EXPECT_EQ(output.Text(), "");
    EXPECT_EQ(pool.AllocateChecked(17), nullptr);
    // The text contains a line number of the pool's own source, so moving the reporting code there
    // changes this expectation.
    EXPECT_EQ(output.Text(), "requested larger amount than block size!\n \n"
                             "(Filename: ..\\..\\Runtime\\Utilities\\MemoryPool Line: 124)\n\n");
}

TEST(MemoryPool, PoolThatMayNotGrowStopsAfterItsFirstBlock)
{
    MemoryPool pool(false, "test", 8, 32);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(pool.Allocate(), nullptr);
    CapturedOutput output;
    EXPECT_EQ(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    // Reaching the limit of such a pool is an ordinary result: null, with nothing logged.
    EXPECT_EQ(output.Text(), "");
}

TEST(MemoryPool, BlockSmallerThanAnElementStillHoldsOne)
{
    // 16 / 64 would round down to no elements at all; the count is at least one, and each further
    // element adds a block.
    MemoryPool pool(true, "test", 64, 16);
    EXPECT_EQ(pool.GetElementsPerBlock(), 1u);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(pool.GetBlockCount(), 2u);
}

TEST(MemoryPool, DeallocateAllFreesBlocksAndStartsAgain)
{
    MemoryPool pool(true, "test", 8, 64);
    // With 8 elements to a block, 20 elements take three blocks.
    for (int i = 0; i < 20; ++i)
        pool.Allocate();
    EXPECT_EQ(pool.GetBlockCount(), 3u);
    pool.DeallocateAll();
    EXPECT_EQ(pool.GetBlockCount(), 0u);
    EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetBlockCount(), 1u);
}

namespace
{
// Makes every heap request of more than about a megabyte fail in this process.
void RefuseLargeHeapBlocks()
{
#if !defined(__SANITIZE_ADDRESS__)
    // Without AddressSanitizer the address-space limit does it; with it, the child was
    // started with max_allocation_size_mb.
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    // The first number in statm is the process's address space in pages. One megabyte on top
    // leaves room for small requests such as the report, but not for the 64 MB block. The limit
    // lasts for the rest of the process, so this must run in a child.
    const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (1 << 20);
    rlimit cap{limit, limit};
    setrlimit(RLIMIT_AS, &cap);
#endif
}

void ExpectOutOfMemoryReportInChild()
{
    RefuseLargeHeapBlocks();
    CapturedOutput output;
    MemoryPool pool(true, "test", 16, 64 << 20);
    // The operands run from left to right: the constructor got no block, Allocate tries once more
    // and fails, and there is still none. Two attempts make two reports, hence report + report
    // below.
    const bool empty = pool.GetBlockCount() == 0 && pool.Allocate() == nullptr && pool.GetBlockCount() == 0;
    const std::string report = "out of memory!\n \n(Filename: ..\\..\\Runtime\\Utilities\\MemoryPool Line: 103)\n\n";
    const bool reported = output.Text() == report + report;
    // Leaves without running destructors or exit handlers; the exit code alone tells the parent
    // the result.
    std::_Exit(empty && reported ? 0 : 1);
}
} // namespace

// A pool handed a source takes every block from it and gives each back with the block size,
// when emptied and when destroyed.
TEST(MemoryPool, BlocksComeFromAndGoBackToItsSource)
{
    RecordingBlockSource::Clear();
    {
        // 96 / 24 gives 4 elements to a block, so nine elements need three.
        MemoryPool pool(true, "test", 24, 96, RecordingBlockSource::Source());
        std::vector<void*> elements;
        for (int i = 0; i < 9; ++i)
            elements.push_back(pool.Allocate());
        EXPECT_EQ(pool.GetBlockCount(), 3u);
        EXPECT_EQ(RecordingBlockSource::Out().size(), 3u);
        for (const auto& [block, bytes] : RecordingBlockSource::Out())
            EXPECT_EQ(bytes, 96u);
        // Every element lies in one of the source's blocks.
        for (void* element : elements)
        {
            // upper_bound finds the first block that starts after the element, so the one before
            // it is the only candidate. If the result is begin there is none, and stepping back
            // would be invalid.
            auto block = RecordingBlockSource::Out().upper_bound(element);
            ASSERT_NE(block, RecordingBlockSource::Out().begin());
            --block;
            EXPECT_LT(static_cast<char*>(element), static_cast<char*>(block->first) + 96);
        }
        pool.DeallocateAll();
        EXPECT_TRUE(RecordingBlockSource::Out().empty());
        pool.Allocate();
        EXPECT_EQ(RecordingBlockSource::Out().size(), 1u);
    }
    // The block taken after DeallocateAll went back in the pool's destructor; with the first three
    // that makes four.
    EXPECT_TRUE(RecordingBlockSource::Out().empty());
    EXPECT_EQ(RecordingBlockSource::Made(), 4);
}

TEST(MemoryPoolDeathTest, BlockTheSystemRefusesIsReportedAndYieldsNull)
{
    // This style starts the test program afresh for the child; a plain fork would go on with the
    // options the sanitizer had already read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The re-executed child reads these at start-up.
    const char* saved = std::getenv("ASAN_OPTIONS");
    // Copied now because setenv may invalidate the pointer getenv returned; afterwards saved only
    // tells whether the variable was set.
    const std::string before = saved ? saved : "";
    const std::string options = before + (before.empty() ? "" : ":") + "allocator_may_return_null=1:max_allocation_size_mb=1";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    EXPECT_EXIT(ExpectOutOfMemoryReportInChild(), ::testing::ExitedWithCode(0), "");
    if (saved)
        setenv("ASAN_OPTIONS", before.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
}
