#pragma once
// Fixed-size elements handed out from a free list threaded through large blocks, so
// that objects created and destroyed every frame cost a pop and a push, not a heap
// call. No lock: one thread uses a pool at a time.

#include "Runtime/Utilities/BlockSource.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class MemoryPool
{
public:
    // A free element holds the link to the next one, so an element is at least one
    // pointer and a whole number of pointers wide, which keeps every link aligned.
    static constexpr std::size_t kMinimumElementSize = sizeof(void*);

    // mayGrow: whether blocks are added after the first one when the free list runs dry.
    // The name is for the caller's reading only; the pool does not keep it. Blocks come
    // from the source (which must outlive the pool), the heap by default.
    MemoryPool(bool mayGrow, const char* name, std::size_t elementSize, std::size_t blockSize,
               const BlockSource& source = kHeapBlockSource);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    void* Allocate()
    {
        if (m_FreeList == nullptr)
        {
            AllocNewBlock();
            if (m_FreeList == nullptr)
                return nullptr;
        }
        FreeElement* element = m_FreeList;
        m_FreeList = element->next;
        return element;
    }

    // Null, with an error report, when size exceeds the element size.
    void* AllocateChecked(std::size_t size);

    // The element freed last is the next one handed out. The element is not tested.
    void Deallocate(void* element)
    {
        if (element == nullptr)
            return;
        FreeElement* freed = static_cast<FreeElement*>(element);
        freed->next = m_FreeList;
        m_FreeList = freed;
    }

    // Frees every block; every element handed out becomes invalid.
    void DeallocateAll();

    std::uint32_t GetElementSize() const { return m_ElementSize; }
    std::uint32_t GetBlockSize() const { return m_BlockSize; }
    std::uint32_t GetElementsPerBlock() const { return m_ElementsPerBlock; }
    std::size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    struct FreeElement
    {
        FreeElement* next;
    };

    void AllocNewBlock();

    std::uint32_t m_ElementSize;
    std::uint32_t m_BlockSize;
    std::uint32_t m_ElementsPerBlock;
    std::vector<void*> m_Blocks;
    const BlockSource* m_Source;
    FreeElement* m_FreeList;
    bool m_MayGrow;
};
