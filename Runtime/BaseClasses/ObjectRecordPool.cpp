#include "Runtime/BaseClasses/ObjectRecordPool.h"

#include "PlatformDependent/Win/LargeBlockMemory.h"
#include "Runtime/Threads/Mutex.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
constexpr std::size_t kSlotGranule = 16;
constexpr std::size_t kSizeCount = kLargestPooledRecord / kSlotGranule;
// A size's first block; each further one doubles, up to the largest.
constexpr std::size_t kFirstBlockBytes = 64 * 1024;
constexpr std::size_t kLargestBlockBytes = 1024 * 1024;
// A block's pages are backed this much at a time, by one request, as its slots are handed
// out: a burst of records takes one request per four pages instead of a fault per page,
// and a size with few records (most sizes) holds no more memory than they need.
constexpr std::size_t kBackedStepBytes = 16 * 1024;

static_assert(kSlotGranule >= alignof(std::max_align_t), "slots keep the heap's alignment");

class RecordPools
{
public:
    void* Allocate(std::size_t bytes)
    {
        const std::size_t size = (bytes - 1) / kSlotGranule;
        const std::size_t slotBytes = (size + 1) * kSlotGranule;
        Mutex::AutoLock lock(m_Mutex);
        Slots& slots = m_Slots[size];
        void* slot = nullptr;
        if (!slots.freed.empty())
        {
            slot = slots.freed.back();
            slots.freed.pop_back();
        }
        else
        {
            if (slots.fresh == slots.freshEnd && !AddBlock(size, slotBytes))
                return nullptr;
            slot = slots.fresh;
            slots.fresh += slotBytes;
            if (slots.fresh > slots.backedEnd)
                BackSlotsAhead(slots);
        }
        ASAN_UNPOISON_MEMORY_REGION(slot, slotBytes);
        return slot;
    }

    // False when the memory is no slot.
    bool Free(void* record)
    {
        Mutex::AutoLock lock(m_Mutex);
        const Block* block = FindBlock(record);
        if (block == nullptr)
            return false;
        ASAN_POISON_MEMORY_REGION(record, block->slotBytes);
        m_Slots[block->size].freed.push_back(record);
        return true;
    }

    bool Owns(const void* memory)
    {
        Mutex::AutoLock lock(m_Mutex);
        return FindBlock(memory) != nullptr;
    }

private:
    struct Block
    {
        std::uintptr_t start;
        std::uintptr_t end;
        std::size_t size;
        std::size_t slotBytes;
    };

    // Slots of one size: those freed, taken again first (the last freed first), then the
    // never used ones of the newest block, in address order; the newest block's pages are
    // backed up to backedEnd.
    struct Slots
    {
        std::vector<void*> freed;
        std::uint8_t* fresh = nullptr;
        std::uint8_t* freshEnd = nullptr;
        std::uint8_t* backedEnd = nullptr;
        std::size_t blockCount = 0;
    };

    // Under the lock: a block more for the size, all its slots fresh. False when the memory
    // is not there.
    bool AddBlock(std::size_t size, std::size_t slotBytes)
    {
        Slots& slots = m_Slots[size];
        const std::size_t doublings = std::min<std::size_t>(slots.blockCount, 4);
        const std::size_t bytes = std::min(kLargestBlockBytes, kFirstBlockBytes << doublings);
        const std::size_t count = bytes / slotBytes;
        std::uint8_t* memory = AllocateKeptBlock(bytes);
        if (memory == nullptr)
            return false;
        ASAN_POISON_MEMORY_REGION(memory, count * slotBytes);
        ++slots.blockCount;
        slots.fresh = memory;
        slots.freshEnd = memory + count * slotBytes;
        slots.backedEnd = memory;
        const auto start = reinterpret_cast<std::uintptr_t>(memory);
        const Block block{start, start + count * slotBytes, size, slotBytes};
        m_Blocks.insert(std::upper_bound(m_Blocks.begin(), m_Blocks.end(), block,
                                         [](const Block& a, const Block& b) { return a.start < b.start; }),
                        block);
        return true;
    }

    // Under the lock: backs the pages from the end of those backed to a step past the
    // fresh slots' start, without writing to them (the slots there are poisoned for the
    // address sanitizer). Whole pages: those at the ends lie in the same mapping, and the
    // bytes of a neighbouring block sharing a page are kept. Where the system cannot, the
    // first writes fault the pages in, as usual.
    static void BackSlotsAhead(Slots& slots)
    {
        constexpr std::uintptr_t kPage = 4096;
        const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(slots.backedEnd) / kPage * kPage;
        slots.backedEnd = std::min(slots.freshEnd, slots.fresh + kBackedStepBytes);
        const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(slots.backedEnd) + kPage - 1) / kPage * kPage;
        PrefaultLargeBlock(reinterpret_cast<std::uint8_t*>(from), std::size_t(to - from));
    }

    // Under the lock: the block holding the address, or null.
    const Block* FindBlock(const void* memory) const
    {
        const auto address = reinterpret_cast<std::uintptr_t>(memory);
        auto after = std::upper_bound(m_Blocks.begin(), m_Blocks.end(), address,
                                      [](std::uintptr_t value, const Block& block) { return value < block.start; });
        if (after == m_Blocks.begin() || address >= std::prev(after)->end)
            return nullptr;
        return &*std::prev(after);
    }

    Mutex m_Mutex;
    // Ascending by start.
    std::vector<Block> m_Blocks;
    std::array<Slots, kSizeCount> m_Slots;
};

RecordPools& Pools()
{
    // Never destroyed: objects may be destroyed by other static destructors at exit.
    static RecordPools* const pools = new RecordPools;
    return *pools;
}
} // namespace

void* AllocateObjectRecord(std::size_t bytes)
{
    if (bytes == 0 || bytes > kLargestPooledRecord)
        return std::malloc(bytes > 0 ? bytes : 1);
    return Pools().Allocate(bytes);
}

void FreeObjectRecord(void* record)
{
    if (record != nullptr && !Pools().Free(record))
        std::free(record);
}

bool IsPooledObjectRecord(const void* memory)
{
    return memory != nullptr && Pools().Owns(memory);
}
