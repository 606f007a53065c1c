/*
 * BlockAllocator hands out pieces one after another from a block, and these tests pin down where
 * each piece lands and when a new block is opened. A request that does not fit opens a block of
 * the minimum size, or of its own size if it is larger. Reset keeps the first block and starts
 * again at its front. One test replaces the heap with a recording source and follows which blocks
 * are out, and the last reads the minimum size of the global frame allocator.
 */
#include "Runtime/Utilities/BlockAllocator.h"
#include "Tests/Runtime/Utilities/RecordingBlockSource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{
constexpr std::size_t kAlign = alignof(void*);
constexpr std::size_t kMinimum = 1024;

std::uintptr_t Address(const void* pointer)
{
    return reinterpret_cast<std::uintptr_t>(pointer);
}
} // namespace

TEST(BlockAllocator, PiecesFollowEachOtherAligned)
{
    BlockAllocator allocator(kMinimum);
    EXPECT_EQ(allocator.GetBlockCount(), 0u);
    char* first = static_cast<char*>(allocator.Allocate(3, kAlign));
    char* second = static_cast<char*>(allocator.Allocate(kAlign, kAlign));
    char* third = static_cast<char*>(allocator.Allocate(1, 1));
    char* fourth = static_cast<char*>(allocator.Allocate(2, 2));
    ASSERT_EQ(allocator.GetBlockCount(), 1u);
    EXPECT_EQ(allocator.GetBlockSize(0), kMinimum);
    EXPECT_EQ(first, allocator.GetBlockStart(0));
    EXPECT_EQ(second, first + kAlign);
    EXPECT_EQ(third, second + kAlign);
    // third takes a single byte, so an alignment of 2 skips the next one. With 8-byte pointers the
    // four pieces start at offsets 0, 8, 16 and 18.
    EXPECT_EQ(fourth, third + 2);
    // Every piece is usable memory (ASan checks the writes).
    std::memset(first, 1, 3);
    std::memset(second, 2, kAlign);
}

TEST(BlockAllocator, LargeRequestGetsItsOwnBlockThenSmallOnesTheMinimum)
{
    BlockAllocator allocator(kMinimum);
    void* small = allocator.Allocate(16, kAlign);
    void* large = allocator.Allocate(kMinimum * 3 + 5, kAlign);
    ASSERT_EQ(allocator.GetBlockCount(), 2u);
    EXPECT_EQ(large, allocator.GetBlockStart(1));
    // 3 * 1024 + 5 = 3077 bytes, so an oversized block is exactly as large as the request.
    EXPECT_EQ(allocator.GetBlockSize(1), kMinimum * 3 + 5);
    std::memset(large, 0, kMinimum * 3 + 5);

    // The large block is full and the allocator does not go back to the first one, although 1008
    // of its 1024 bytes are free. A third block is opened instead.
    void* next = allocator.Allocate(8, kAlign);
    ASSERT_EQ(allocator.GetBlockCount(), 3u);
    EXPECT_EQ(next, allocator.GetBlockStart(2));
    EXPECT_EQ(allocator.GetBlockSize(2), kMinimum);
    EXPECT_NE(small, next);
}

TEST(BlockAllocator, RequestThatDoesNotFitOpensANewBlock)
{
    BlockAllocator allocator(kMinimum);
    // 1016 of the 1024 bytes are taken, so the next 8 fit up to the very last byte and one byte
    // more needs a new block.
    allocator.Allocate(kMinimum - 8, kAlign);
    void* exact = allocator.Allocate(8, kAlign);
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    EXPECT_EQ(exact, allocator.GetBlockStart(0) + kMinimum - 8);
    void* spill = allocator.Allocate(1, kAlign);
    EXPECT_EQ(allocator.GetBlockCount(), 2u);
    EXPECT_EQ(spill, allocator.GetBlockStart(1));
}

TEST(BlockAllocator, AlignmentAboveTheBlockStartsStillFits)
{
    BlockAllocator allocator(kMinimum);
    const std::size_t alignment = 4096;
    // A block need not start on a 4096-byte boundary, so bytes may be skipped before the piece.
    // The block must be large enough for those as well, which the end check below verifies.
    void* piece = allocator.Allocate(kMinimum, alignment);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(Address(piece) % alignment, 0u);
    const char* start = allocator.GetBlockStart(allocator.GetBlockCount() - 1);
    EXPECT_LE(static_cast<const char*>(piece) + kMinimum, start + allocator.GetBlockSize(allocator.GetBlockCount() - 1));
    std::memset(piece, 0, kMinimum);
}

TEST(BlockAllocator, ResetKeepsAndRewindsOnlyTheFirstBlock)
{
    BlockAllocator allocator(kMinimum);
    // A reset before the first block exists must leave the allocator empty and usable.
    allocator.Reset();
    EXPECT_EQ(allocator.GetBlockCount(), 0u);

    void* first = allocator.Allocate(100, kAlign);
    // The 100 bytes already taken leave too little for a full minimum, so this and the next
    // request each open a block.
    allocator.Allocate(kMinimum, kAlign);
    allocator.Allocate(kMinimum, kAlign);
    EXPECT_EQ(allocator.GetBlockCount(), 3u);
    allocator.Reset();
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    // Getting the first address again shows that the kept block was rewound and not merely kept.
    EXPECT_EQ(allocator.Allocate(4, kAlign), first);
}

// A source set on an allocator that hands out nothing yet replaces its heap block at once;
// later blocks come from the source, and every block goes back to the source it came from
// with its size, on a reset and at the end. Blocks made before the change go back to the
// heap (the address sanitizer reports a block freed the wrong way).
TEST(BlockAllocator, BlocksComeFromAndGoBackToTheirSource)
{
    // The source's records are reached through static functions, so they are emptied first in case
    // an earlier test left entries.
    RecordingBlockSource::Clear();
    {
        BlockAllocator unused(kMinimum);
        unused.AddBlock(kMinimum);
        unused.SetBlockSource(RecordingBlockSource::Source());
        EXPECT_EQ(unused.GetBlockCount(), 0u);
        void* piece = unused.Allocate(16, kAlign);
        ASSERT_EQ(unused.GetBlockCount(), 1u);
        EXPECT_EQ(RecordingBlockSource::Out().count(const_cast<char*>(unused.GetBlockStart(0))), 1u);
        EXPECT_EQ(piece, unused.GetBlockStart(0));

        // This allocator has already handed out a piece, so its heap block must survive the change
        // of source; dropping it would leave that piece dangling.
        BlockAllocator inUse(kMinimum);
        inUse.Allocate(16, kAlign);
        inUse.SetBlockSource(RecordingBlockSource::Source());
        ASSERT_EQ(inUse.GetBlockCount(), 1u);
        EXPECT_EQ(RecordingBlockSource::Out().count(const_cast<char*>(inUse.GetBlockStart(0))), 0u);
        inUse.Allocate(kMinimum, kAlign);
        inUse.Allocate(3 * kMinimum, kAlign);
        ASSERT_EQ(inUse.GetBlockCount(), 3u);
        // One block belongs to unused and two to inUse, whose first block came from the heap and
        // is not counted.
        EXPECT_EQ(RecordingBlockSource::Out().size(), 3u);
        inUse.Reset();
        // The reset gave back the two later blocks of inUse, which leaves only the one held by
        // unused.
        EXPECT_EQ(RecordingBlockSource::Out().size(), 1u);
    }
    EXPECT_TRUE(RecordingBlockSource::Out().empty());
    EXPECT_EQ(RecordingBlockSource::Made(), 3);
}

TEST(BlockAllocator, ImpossibleRequestYieldsNull)
{
    BlockAllocator allocator(kMinimum);
    // Adding the alignment to SIZE_MAX would wrap round to 4095, so the size has to be recognised
    // as impossible before a far too small block is made for it.
    EXPECT_EQ(allocator.Allocate(SIZE_MAX, 4096), nullptr);
    EXPECT_EQ(allocator.GetBlockCount(), 0u);
}

TEST(FrameBlockAllocator, UsesTwoMegabyteBlocks)
{
    EXPECT_EQ(gFrameBlockAllocator.GetMinimumBlockSize(), 2097152u);
}
