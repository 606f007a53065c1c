#include "PlatformDependent/Win/LargeBlockMemory.h"

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUARN_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARN_LEAK_CHECKER 1
#endif
#endif
#ifndef QUARN_LEAK_CHECKER
#define QUARN_LEAK_CHECKER 0
#endif
#if QUARN_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace
{
constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
// Past this no mapping is asked for (rounding a size near the top of the range would wrap).
constexpr std::size_t kLargestMapping = std::size_t(1) << 40;

// The advice covers the whole huge pages inside the block: a partly used one would be
// backed in full. It is a hint; without huge pages the block is still usable.
std::uint8_t* AdviseHugePages(std::uint8_t* block, std::size_t bytes)
{
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + kHugePage - 1) / kHugePage * kHugePage;
    const std::uintptr_t end = (start + bytes) / kHugePage * kHugePage;
    if (block != nullptr && end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    return block;
}
// Mappings are no heap blocks: the leak checker of the address sanitizer does not look
// inside them for pointers unless told to, and would report heap blocks that only objects
// lying in them still point to.
std::uint8_t* SharePointersWithLeakChecker(std::uint8_t* block, std::size_t bytes)
{
#if QUARN_LEAK_CHECKER
    if (block != nullptr)
        __lsan_register_root_region(block, bytes);
#else
    (void)bytes;
#endif
    return block;
}
void StopSharingPointersWithLeakChecker(std::uint8_t* block, std::size_t bytes)
{
#if QUARN_LEAK_CHECKER
    __lsan_unregister_root_region(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

std::size_t RoundUpToHugePages(std::size_t bytes)
{
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// An address range of `bytes` (whole huge pages) starting on a huge page, readable and
// writable and asked to be huge unless `hugePages` is false; null when the kernel gives
// none. Address space only: no memory is set aside for it (where the system allows that),
// only pages written are backed.
std::uint8_t* MapAlignedRange(std::size_t bytes, bool hugePages = true)
{
    // One huge page more than needed, then the ends that are not aligned are given back.
    void* mapped = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        munmap(mapped, aligned - start);
    const std::uintptr_t end = start + bytes + kHugePage;
    if (end > aligned + bytes)
        munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
    if (hugePages)
        madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<std::uint8_t*>(aligned);
}

// Grows a mapping from MapAlignedRange to `bytes`: in place when the addresses after it are
// free, else its pages move to a fresh aligned range. Null, the mapping unchanged, when
// neither can be had.
std::uint8_t* RemapGrown(std::uint8_t* block, std::size_t oldBytes, std::size_t bytes)
{
    void* grown = mremap(block, oldBytes, bytes, 0);
    if (grown == MAP_FAILED)
    {
        // The target range is taken first so that the moved pages stay on huge page borders;
        // the move replaces it.
        std::uint8_t* target = MapAlignedRange(bytes);
        if (target == nullptr)
            return nullptr;
        grown = mremap(block, oldBytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, target);
        if (grown == MAP_FAILED)
        {
            munmap(target, bytes);
            return nullptr;
        }
    }
    madvise(grown, bytes, MADV_HUGEPAGE);
    return static_cast<std::uint8_t*>(grown);
}
} // namespace

namespace
{
// Address space only: a range's pages are backed as its blocks are written. Ranges are not
// asked for huge pages: small blocks of many pools share them, and a huge page would back
// 2 MiB around the few pages a pool has used (a size of record with a handful of objects, a
// node pool's first block). A block larger than a quarter of a range gets a mapping of its
// own, asked for huge pages, so that at most a quarter of a range's addresses is left
// unused when the next block does not fit.
constexpr std::size_t kKeptRangeBytes = std::size_t(64) << 20;
constexpr std::size_t kKeptAlignment = 64;

std::size_t KeptBlockBytes(std::size_t bytes)
{
    return (std::max<std::size_t>(bytes, 1) + kKeptAlignment - 1) / kKeptAlignment * kKeptAlignment;
}

class KeptRanges
{
public:
    std::uint8_t* Allocate(std::size_t rounded)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto freed = m_Freed.find(rounded);
        if (freed != m_Freed.end() && !freed->second.empty())
        {
            std::uint8_t* block = freed->second.back();
            freed->second.pop_back();
            ASAN_UNPOISON_MEMORY_REGION(block, rounded);
            return block;
        }
        if (m_Next == nullptr || std::size_t(m_End - m_Next) < rounded)
        {
            std::uint8_t* range = MapAlignedRange(kKeptRangeBytes, false);
            if (range == nullptr)
                return nullptr;
            m_Next = range;
            m_End = range + kKeptRangeBytes;
        }
        std::uint8_t* block = m_Next;
        m_Next += rounded;
        return SharePointersWithLeakChecker(block, rounded);
    }

    void Free(std::uint8_t* block, std::size_t rounded)
    {
        ASAN_POISON_MEMORY_REGION(block, rounded);
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Freed[rounded].push_back(block);
    }

private:
    std::mutex m_Mutex;
    std::uint8_t* m_Next = nullptr;
    std::uint8_t* m_End = nullptr;
    // Blocks given back, by size, for the next of their size.
    std::map<std::size_t, std::vector<std::uint8_t*>> m_Freed;
};

KeptRanges& Ranges()
{
    // Never destroyed: pools may give blocks back from other static destructors at exit.
    static KeptRanges* const ranges = new KeptRanges;
    return *ranges;
}
} // namespace

std::uint8_t* AllocateKeptBlock(std::size_t bytes)
{
    if (bytes > kLargestMapping)
        return nullptr;
    if (bytes > kKeptRangeBytes / 4)
        return SharePointersWithLeakChecker(MapAlignedRange(RoundUpToHugePages(bytes)), bytes);
    return Ranges().Allocate(KeptBlockBytes(bytes));
}

void FreeKeptBlock(std::uint8_t* block, std::size_t bytes)
{
    if (block == nullptr)
        return;
    if (bytes > kKeptRangeBytes / 4)
    {
        StopSharingPointersWithLeakChecker(block, bytes);
        munmap(block, RoundUpToHugePages(bytes));
    }
    else
        Ranges().Free(block, KeptBlockBytes(bytes));
}

std::uint8_t* AllocateHugePageArray(std::size_t bytes)
{
    if (bytes > kLargestMapping)
        return nullptr;
    return SharePointersWithLeakChecker(MapAlignedRange(RoundUpToHugePages(std::max<std::size_t>(bytes, 1))), bytes);
}

void FreeHugePageArray(std::uint8_t* array, std::size_t bytes)
{
    if (array == nullptr)
        return;
    StopSharingPointersWithLeakChecker(array, bytes);
    munmap(array, RoundUpToHugePages(std::max<std::size_t>(bytes, 1)));
}

std::uint8_t* AllocateLargeBlock(std::size_t bytes)
{
    return AdviseHugePages(static_cast<std::uint8_t*>(std::malloc(bytes > 0 ? bytes : 1)), bytes);
}

std::uint8_t* AllocateZeroedLargeBlock(std::size_t bytes)
{
    return AdviseHugePages(static_cast<std::uint8_t*>(std::calloc(bytes > 0 ? bytes : 1, 1)), bytes);
}

void FreeLargeBlock(std::uint8_t* block) { std::free(block); }

void PopulateLargeBlock(std::uint8_t* block, std::size_t bytes)
{
    if (block == nullptr || bytes == 0)
        return;
    constexpr std::uintptr_t kPage = 4096;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + kPage - 1) / kPage * kPage;
    const std::uintptr_t end = (start + bytes) / kPage * kPage;
#ifdef MADV_POPULATE_WRITE
    // One call faults in the whole pages inside the block; the partial pages at its ends are
    // touched below. Kernels without the advice refuse it, and every page is touched instead.
    if (end > first && madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0)
    {
        block[0] = 0;
        block[bytes - 1] = 0;
        return;
    }
#endif
    // A write to one byte of each page makes the kernel back it (with a huge page where the
    // block asked for them).
    volatile std::uint8_t* touch = block;
    for (std::uintptr_t at = first; at < end; at += kPage)
        touch[at - start] = 0;
    block[0] = 0;
    block[bytes - 1] = 0;
}

bool PrefaultLargeBlock(std::uint8_t* block, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t kPage = 4096;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + kPage - 1) / kPage * kPage;
    const std::uintptr_t end = (start + bytes) / kPage * kPage;
    return block != nullptr && (end <= first || madvise(reinterpret_cast<void*>(first), end - first,
                                                        MADV_POPULATE_WRITE) == 0);
#else
    (void)block;
    (void)bytes;
    return false;
#endif
}

void CopyIntoLargeBlock(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes)
{
#if defined(__SSE2__)
    // Streaming stores need 16-byte aligned destinations: the bytes before the first such
    // address, and those after the last whole 64-byte line, are copied the ordinary way.
    constexpr std::size_t kLine = 64;
    const std::size_t head = std::min<std::size_t>(bytes, (16 - (reinterpret_cast<std::uintptr_t>(to) & 15)) & 15);
    std::memcpy(to, from, head);
    to += head;
    from += head;
    bytes -= head;
    for (; bytes >= kLine; bytes -= kLine, to += kLine, from += kLine)
    {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(to), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 48), d);
    }
    std::memcpy(to, from, bytes);
    // Streaming stores are weakly ordered: later stores (a published position) must not
    // become visible before them.
    _mm_sfence();
#else
    std::memcpy(to, from, bytes);
#endif
}

bool GrowingLargeBlock::Reserve(std::size_t bytes)
{
    if (bytes > kLargest)
        return false;
    if (bytes <= m_Capacity && m_Data != nullptr)
        return true;
    const std::size_t needed = RoundUpToHugePages(bytes);
    if (m_Mapped)
    {
        // Past the reserve the next one is twice as large, so that a block growing by small
        // steps is remapped a few times only; just the size asked when that much is not there.
        const std::size_t doubled = std::max(needed, std::min(kLargest, 2 * m_Capacity));
        std::uint8_t* grown = RemapGrown(m_Data, m_Capacity, doubled);
        std::size_t grownBytes = doubled;
        if (grown == nullptr && doubled > needed)
        {
            grown = RemapGrown(m_Data, m_Capacity, needed);
            grownBytes = needed;
        }
        if (grown == nullptr)
            return false;
        m_Data = grown;
        m_Capacity = grownBytes;
        return true;
    }
    // A block below a huge page stays on the heap (a small body costs no huge page); past
    // that it becomes a mapping of its whole reserve when one can be had, else of the size
    // asked, its bytes copied once.
    // The reserve is capped before it is rounded: rounding a size near the top of the range
    // would wrap it to nothing.
    std::size_t mappedBytes = std::max(needed, RoundUpToHugePages(std::min(kLargest, m_Reserve)));
    std::uint8_t* fresh = bytes >= kHugePage ? MapAlignedRange(mappedBytes) : nullptr;
    if (fresh == nullptr && bytes >= kHugePage && mappedBytes > needed)
    {
        mappedBytes = needed;
        fresh = MapAlignedRange(mappedBytes);
    }
    if (fresh != nullptr)
    {
        if (m_Data != nullptr)
            std::memcpy(fresh, m_Data, m_Capacity);
        std::free(m_Data);
        m_Data = fresh;
        m_Capacity = mappedBytes;
        m_Mapped = true;
        return true;
    }
    void* grown = std::realloc(m_Data, bytes > 0 ? bytes : 1);
    if (grown == nullptr)
        return false;
    m_Data = static_cast<std::uint8_t*>(grown);
    m_Capacity = bytes;
    return true;
}

void GrowingLargeBlock::ReleasePagesAfter(std::size_t kept)
{
    constexpr std::size_t kPage = 4096;
    const std::size_t from = (kept + kPage - 1) / kPage * kPage;
    if (m_Mapped && from < m_Capacity)
        madvise(m_Data + from, m_Capacity - from, MADV_DONTNEED);
}

void GrowingLargeBlock::Free()
{
    if (m_Mapped)
        munmap(m_Data, m_Capacity);
    else
        std::free(m_Data);
    m_Data = nullptr;
    m_Capacity = 0;
    m_Mapped = false;
}

namespace
{
void* AllocateKeptForPool(std::size_t bytes)
{
    return AllocateKeptBlock(bytes);
}
void ReleaseKeptForPool(void* block, std::size_t bytes)
{
    FreeKeptBlock(static_cast<std::uint8_t*>(block), bytes);
}
void* AllocateHugePageArrayForPool(std::size_t bytes)
{
    return AllocateHugePageArray(bytes);
}
void ReleaseHugePageArrayForPool(void* block, std::size_t bytes)
{
    FreeHugePageArray(static_cast<std::uint8_t*>(block), bytes);
}
constexpr BlockSource kKeptBlockSource{AllocateKeptForPool, ReleaseKeptForPool};
constexpr BlockSource kHugePageArraySource{AllocateHugePageArrayForPool, ReleaseHugePageArrayForPool};
} // namespace

const BlockSource& KeptBlockSource()
{
    return kKeptBlockSource;
}

const BlockSource& HugePageArraySource()
{
    return kHugePageArraySource;
}
