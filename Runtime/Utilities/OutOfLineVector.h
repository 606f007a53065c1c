#pragma once
// A vector that an object seldom fills, held out of line: one word in the object, null
// until the first element is stored, the vector and its elements in the memory of the
// allocator it was made with. Objects that a frame walks stay small, so the walk reads
// fewer bytes.

#include "Runtime/Utilities/AllocatorReference.h"
#include "Runtime/Utilities/AllocatorString.h"

#include <cstddef>
#include <utility>

template <class T>
class OutOfLineVector
{
public:
    using Vector = AllocatorVector<T>;

    OutOfLineVector() = default;
    OutOfLineVector(const OutOfLineVector&) = delete;
    OutOfLineVector& operator=(const OutOfLineVector&) = delete;
    ~OutOfLineVector() { Reset(); }

    std::size_t size() const { return m_Block != nullptr ? m_Block->vector.size() : 0; }
    bool empty() const { return m_Block == nullptr || m_Block->vector.empty(); }
    T& operator[](std::size_t index) { return m_Block->vector[index]; }
    const T& operator[](std::size_t index) const { return m_Block->vector[index]; }
    T* begin() { return m_Block != nullptr ? m_Block->vector.data() : nullptr; }
    T* end() { return m_Block != nullptr ? m_Block->vector.data() + m_Block->vector.size() : nullptr; }
    const T* begin() const { return m_Block != nullptr ? m_Block->vector.data() : nullptr; }
    const T* end() const { return m_Block != nullptr ? m_Block->vector.data() + m_Block->vector.size() : nullptr; }

    // A copy bound to allocator, for readers that fill a vector before it replaces this one.
    Vector Copy(BaseAllocator& allocator) const
    {
        Vector copy{BoundAllocator<T>(allocator)};
        if (m_Block != nullptr)
            copy.assign(m_Block->vector.begin(), m_Block->vector.end());
        return copy;
    }

    // The vector itself, to change; made in allocator's memory (the default allocator's
    // when it refuses) the first time.
    Vector& Edit(BaseAllocator& allocator)
    {
        if (m_Block == nullptr)
            m_Block = MakeSelfFreeingBlock<Block>(allocator, sizeof(Block), Vector{BoundAllocator<T>(allocator)});
        return m_Block->vector;
    }

    // Frees the vector and its elements.
    void Reset()
    {
        if (m_Block != nullptr)
            FreeSelfFreeingBlock(std::exchange(m_Block, nullptr));
    }

private:
    struct Block
    {
        AllocatorReference reference;
        Vector vector;
    };

    Block* m_Block = nullptr;
};
