#pragma once
// Memory for large buffers written soon after they are allocated (texture images). A block
// is an ordinary heap block that asks the kernel for transparent huge pages over the whole
// 2 MiB pages lying inside it, so its first writes fault in one page per 2 MiB instead of
// 512, which is most of the cost of a fresh image in a virtual machine. Blocks holding no
// whole 2 MiB page get no advice. Heap blocks, not aligned mappings: a freed image's memory
// is reused warm by the next one of its size.

#include <cstddef>
#include <cstdint>

// Null when the memory is not there; a block of 0 bytes is a valid, distinct block.
std::uint8_t* AllocateLargeBlock(std::size_t bytes);
// Frees a block from AllocateLargeBlock; null is ignored.
void FreeLargeBlock(std::uint8_t* block);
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
// without a length). It lives in a private mapping of whole 2 MiB pages asked to be huge;
// growing it remaps the pages (the mapping may move, its bytes are never copied), so a
// doubling buffer neither copies what it holds nor faults in fresh 4 KiB pages. Below one
// huge page, and where a mapping cannot be had, it is a heap block grown with realloc.
// Sizes above kLargest are refused. Freed once, by Free or on destruction.
class GrowingLargeBlock
{
public:
    static constexpr std::size_t kLargest = std::size_t(1) << 31;

    GrowingLargeBlock() = default;
    ~GrowingLargeBlock() { Free(); }
    GrowingLargeBlock(const GrowingLargeBlock&) = delete;
    GrowingLargeBlock& operator=(const GrowingLargeBlock&) = delete;

    // Makes room for at least `bytes`, keeping the bytes held. False, with the block as it
    // was, when the size is above kLargest or the memory is not there.
    bool Reserve(std::size_t bytes);
    // Null until the first Reserve; moves when the block grows.
    std::uint8_t* Data() const { return m_Data; }
    // The bytes the block holds room for: at least the size reserved.
    std::size_t Capacity() const { return m_Capacity; }
    // True while the block is a mapping rather than a heap block.
    bool IsMapped() const { return m_Mapped; }
    // Frees the memory; the block is empty again and may grow anew.
    void Free();

private:
    std::uint8_t* m_Data = nullptr;
    std::size_t m_Capacity = 0;
    bool m_Mapped = false;
};
