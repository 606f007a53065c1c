#pragma once
// Memory for large buffers written soon after they are allocated (texture images). A block
// is an ordinary heap block that asks the kernel for transparent huge pages over the whole
// 2 MiB pages lying inside it, so its first writes fault in one page per 2 MiB instead of
// 512, which is most of the cost of a fresh image in a virtual machine. Blocks holding no
// whole 2 MiB page get no advice. Heap blocks, not aligned mappings: a freed image's memory
// is reused warm by the next one of its size.

#include "Runtime/Utilities/BlockSource.h"

#include <cstddef>
#include <cstdint>
#include <new>

// Null when the memory is not there; a block of 0 bytes is a valid, distinct block.
std::uint8_t* AllocateLargeBlock(std::size_t bytes);
// The same with every byte 0 (fresh pages from the kernel are not written to make them so).
std::uint8_t* AllocateZeroedLargeBlock(std::size_t bytes);
// Frees a block from either allocation; null is ignored.
void FreeLargeBlock(std::uint8_t* block);
// Memory kept for the rest of the run (the blocks of pools), carved one after the other
// from large address ranges, whose pages are backed only as they are written (a pool backs
// a burst of them with one request, PrefaultLargeBlock): the memory backed stays close to
// what the pools use. A block of more than a quarter of a range gets a mapping of its own,
// asked to be backed by huge pages. Aligned to 64 bytes; null when the memory is not there. A block given
// back with FreeKeptBlock (and the size asked for) goes to the next request of its size;
// the memory stays with the process. The address sanitizer's leak checker looks inside
// kept blocks for pointers, as it does inside heap blocks.
std::uint8_t* AllocateKeptBlock(std::size_t bytes);
void FreeKeptBlock(std::uint8_t* block, std::size_t bytes);
// Backs the first `bytes` of a block with writable pages now, so that later writes into it
// take no page faults: for a thread that prepares memory ahead of the one that fills it.
// The block's bytes are unspecified afterwards (as after AllocateLargeBlock).
void PopulateLargeBlock(std::uint8_t* block, std::size_t bytes);
// Backs the whole pages inside [block, block + bytes) with writable pages now without
// writing to them, so another thread may be filling the same bytes meanwhile (the bytes are
// kept). The pages at the ends that are only partly inside are left alone. False when the
// kernel cannot do it; the pages are then faulted in by the first writes, as usual.
bool PrefaultLargeBlock(std::uint8_t* block, std::size_t bytes);
// Copies `bytes` from `from` into a large block with stores that go around the caches, for
// data written once and read much later: the destination's lines are not read from memory
// before being overwritten, and what the caches hold stays there. The bytes are in memory,
// in order for other threads, when it returns. The ranges must not overlap.
void CopyIntoLargeBlock(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes);

// A buffer that grows many times towards a size not known beforehand (a body arriving
// without a length). Past one huge page it lives in a private mapping of whole 2 MiB pages
// asked to be huge, which takes address space for its reserve at once (without committing
// memory: only pages written are backed), so growth inside the reserve neither moves nor
// copies the bytes and costs no call at all. Growth past the reserve remaps the pages into
// a reserve at least twice as large (the mapping may move, its bytes are never copied).
// Below one huge page, and where no mapping can be had, it is a heap block grown with
// realloc. Sizes above kLargest are refused. Freed once, by Free or on destruction.
class GrowingLargeBlock
{
public:
    static constexpr std::size_t kLargest = std::size_t(1) << 31;
    static constexpr std::size_t kDefaultReserve = std::size_t(256) << 20;

    // `reserve`: the address space the first mapping takes (rounded up to huge pages).
    explicit GrowingLargeBlock(std::size_t reserve = kDefaultReserve) : m_Reserve(reserve) {}
    ~GrowingLargeBlock() { Free(); }
    GrowingLargeBlock(const GrowingLargeBlock&) = delete;
    GrowingLargeBlock& operator=(const GrowingLargeBlock&) = delete;

    // Makes room for at least `bytes`, keeping the bytes held. False, with the block as it
    // was, when the size is above kLargest or the memory is not there.
    bool Reserve(std::size_t bytes);
    // Null until the first Reserve; moves only when a Reserve grows past Capacity.
    std::uint8_t* Data() const { return m_Data; }
    // The bytes the block holds room for: at least the size reserved (a mapping's whole reserve).
    std::size_t Capacity() const { return m_Capacity; }
    // True while the block is a mapping rather than a heap block.
    bool IsMapped() const { return m_Mapped; }
    // Gives the pages of a mapping past its first `kept` bytes back to the system (they read
    // as zeros if written again): the pages a helper backed ahead of a writer that stopped
    // short. The first `kept` bytes stay as they are; a heap block is left alone.
    void ReleasePagesAfter(std::size_t kept);
    // Frees the memory; the block is empty again and may grow anew.
    void Free();

private:
    std::uint8_t* m_Data = nullptr;
    std::size_t m_Capacity = 0;
    std::size_t m_Reserve;
    bool m_Mapped = false;
};

// An array of whole huge pages (bytes rounded up to 2 MiB) on its own mapping, asked to be
// backed by huge pages: for arrays of a megabyte or more that are written whole, where a
// heap block (which holds no whole aligned huge page) would fault in 4 KiB at a time. Null
// when the memory is not there. Freed with FreeHugePageArray and the same size. The leak
// checker looks inside them for pointers, as it does inside heap blocks.
std::uint8_t* AllocateHugePageArray(std::size_t bytes);
void FreeHugePageArray(std::uint8_t* array, std::size_t bytes);

// The two as sources of pool blocks: kept blocks for pools of many small blocks (node
// pools), huge-page arrays for pools of blocks of megabytes (frame memory).
const BlockSource& KeptBlockSource();
const BlockSource& HugePageArraySource();

// A standard allocator for arrays written whole as soon as they are made (hash tables
// rebuilt at a new size): arrays of kPrefaultedBytes or more come from AllocateLargeBlock
// and have their pages backed by one PopulateLargeBlock call before the first write, so a
// fresh table of a few megabytes takes one call instead of a page fault per 4 KiB, each of
// which costs tens of microseconds in a virtual machine; arrays of kHugePageBytes (one huge
// page) or more come from AllocateHugePageArray, backed by a few huge pages. A smaller one
// would take a whole huge page, up to twice its own size. Smaller arrays are plain heap
// blocks.
template <class T>
class PrefaultedAllocator
{
public:
    using value_type = T;
    static constexpr std::size_t kPrefaultedBytes = 64 * 1024;
    static constexpr std::size_t kHugePageBytes = 2 * 1024 * 1024;

    PrefaultedAllocator() = default;
    template <class U>
    PrefaultedAllocator(const PrefaultedAllocator<U>&)
    {
    }

    T* allocate(std::size_t count)
    {
        if (count > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = count * sizeof(T);
        std::uint8_t* block = bytes >= kHugePageBytes ? AllocateHugePageArray(bytes) : AllocateLargeBlock(bytes);
        if (block == nullptr)
            throw std::bad_alloc();
        if (bytes >= kPrefaultedBytes)
            PopulateLargeBlock(block, bytes);
        return reinterpret_cast<T*>(block);
    }
    void deallocate(T* array, std::size_t count)
    {
        if (count * sizeof(T) >= kHugePageBytes)
            FreeHugePageArray(reinterpret_cast<std::uint8_t*>(array), count * sizeof(T));
        else
            FreeLargeBlock(reinterpret_cast<std::uint8_t*>(array));
    }

    template <class U>
    bool operator==(const PrefaultedAllocator<U>&) const
    {
        return true;
    }
};
