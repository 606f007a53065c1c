/*
 * Puts a header and its bytes in one aligned allocation, then hands the bytes out by advancing a
 * single offset.
 */
#include "Runtime/Utilities/SharedArrayBlock.h"

#include <new>

static_assert(sizeof(SharedArrayBlock) <= SharedArrayBlock::kAlignment, "the header fits in front of the bytes");

SharedArrayBlock* SharedArrayBlock::Create(std::size_t capacity)
{
    if (capacity > static_cast<std::size_t>(-1) - kHeaderSize)
        return nullptr;
    void* memory = ::operator new(kHeaderSize + capacity, std::align_val_t(kAlignment), std::nothrow);
    if (memory == nullptr)
        return nullptr;
    return ::new (memory) SharedArrayBlock(capacity);
}

void* SharedArrayBlock::Carve(std::size_t size, std::size_t alignment)
{
    // Rounds up to the alignment: 13 used bytes at alignment 8 give (13 + 7) & ~7 = 16.
    const std::size_t start = (m_Used + alignment - 1) & ~(alignment - 1);
    if (start > m_Capacity || size > m_Capacity - start)
        return nullptr;
    m_Used = start + size;
    return Start() + start;
}

void SharedArrayBlock::Release()
{
    if (--m_References != 0)
        return;
    // Memory from the aligned operator new has to go back through the aligned delete.
    this->~SharedArrayBlock();
    ::operator delete(static_cast<void*>(this), std::align_val_t(kAlignment));
}
