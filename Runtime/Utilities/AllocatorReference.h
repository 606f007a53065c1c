#pragma once
// The allocator a string or vector is bound to, held as one word: the allocator's
// pointer with its lowest bit marking that some memory came from the default allocator
// because the bound allocator refused.

#include "Runtime/Utilities/BaseAllocator.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

class AllocatorReference
{
public:
    explicit AllocatorReference(BaseAllocator& allocator) : m_Word(reinterpret_cast<std::uintptr_t>(&allocator)) {}

    BaseAllocator& GetAllocator() const { return *reinterpret_cast<BaseAllocator*>(m_Word & ~kMark); }
    bool TookDefaultMemory() const { return (m_Word & kMark) != 0; }

    void* Allocate(std::size_t size)
    {
        BaseAllocator& allocator = GetAllocator();
        if (allocator.RefusesAllocation())
        {
            m_Word |= kMark;
            return GetDefaultAllocator().Allocate(size);
        }
        return allocator.Allocate(size);
    }

    void Deallocate(void* pointer)
    {
        BaseAllocator& allocator = GetAllocator();
        if (TookDefaultMemory() && !allocator.OwnsPointer(pointer))
            GetDefaultAllocator().Deallocate(pointer);
        else
            allocator.Deallocate(pointer);
    }

    bool operator==(const AllocatorReference& other) const { return (m_Word & ~kMark) == (other.m_Word & ~kMark); }

private:
    static constexpr std::uintptr_t kMark = 1;
    std::uintptr_t m_Word;
};

// A block whose first member, `reference`, is the allocator it was made in, so that it
// frees itself through that allocator. Made of `bytes` bytes (at least the block's size;
// more for data kept after it) of allocator's memory, the default allocator's when it
// refuses; the other members from fields.
template <class Block, class... Fields>
Block* MakeSelfFreeingBlock(BaseAllocator& allocator, std::size_t bytes, Fields&&... fields)
{
    AllocatorReference reference(allocator);
    void* memory = reference.Allocate(bytes);
    if (memory == nullptr)
        throw std::bad_alloc();
    return new (memory) Block{reference, std::forward<Fields>(fields)...};
}

// Destroys a block made by MakeSelfFreeingBlock and frees its memory.
template <class Block>
void FreeSelfFreeingBlock(Block* block)
{
    AllocatorReference reference = block->reference;
    block->~Block();
    reference.Deallocate(block);
}

// Standard-library allocator over an AllocatorReference, for strings and vectors that
// belong to an engine object.
template <class T>
class BoundAllocator
{
public:
    using value_type = T;
    // A container keeps the allocator it was made with: assigning a name copies the
    // text into the owner's memory. Swapping moves the memory and its allocator together.
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::false_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    BoundAllocator() : m_Reference(GetDefaultAllocator()) {}
    explicit BoundAllocator(BaseAllocator& allocator) : m_Reference(allocator) {}
    template <class U>
    BoundAllocator(const BoundAllocator<U>& other) : m_Reference(other.GetReference())
    {
    }

    T* allocate(std::size_t count)
    {
        if (count > SIZE_MAX / sizeof(T))
            throw std::bad_array_new_length();
        void* memory = m_Reference.Allocate(count * sizeof(T));
        if (memory == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(memory);
    }

    void deallocate(T* pointer, std::size_t) { m_Reference.Deallocate(pointer); }

    BaseAllocator& GetAllocator() const { return m_Reference.GetAllocator(); }
    const AllocatorReference& GetReference() const { return m_Reference; }

    template <class U>
    bool operator==(const BoundAllocator<U>& other) const
    {
        return m_Reference == other.GetReference();
    }

private:
    AllocatorReference m_Reference;
};
