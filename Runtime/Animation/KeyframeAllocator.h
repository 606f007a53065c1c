#pragma once
// Storage of a curve's key array. It allocates as std::allocator does and constructs
// elements the same way, zeros included, with two additions: a key array can be resized
// with its new keys left unset, for a reader that is about to copy every one of them in
// (filling thousands of keys with zeros first costs as much as the copy itself), and a
// reader can place the key arrays of a whole clip in one shared block
// (LendKeysLeavingThemUnset), so reading a clip does not allocate once per curve.
//
// An array lent from a block is sized exactly, so the first key added moves the array
// to the heap; the allocator that held it then drops its reference to the block, which
// is freed with the last array (or allocator) that refers to it. The allocator travels
// with the array it holds (moves, swaps and move assignments carry it along), and a
// copied curve gets its keys on the heap.

#include "Runtime/Utilities/SharedArrayBlock.h"

#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// Asks the allocator to leave a new element as default initialisation leaves it.
struct KeyLeftUnset
{
};

template <class T>
struct KeyframeAllocator
{
    typedef T value_type;
    typedef std::true_type propagate_on_container_move_assignment;
    typedef std::true_type propagate_on_container_swap;
    typedef std::false_type is_always_equal;

    KeyframeAllocator() noexcept = default;
    // Holds a reference to block; an allocation that matches the block's offer takes it.
    explicit KeyframeAllocator(SharedArrayBlock& block) noexcept : m_Block(&block) { block.AddReference(); }
    KeyframeAllocator(const KeyframeAllocator& other) noexcept : m_Block(other.m_Block) { Retain(); }
    template <class U>
    KeyframeAllocator(const KeyframeAllocator<U>& other) noexcept : m_Block(other.GetBlock())
    {
        Retain();
    }
    KeyframeAllocator& operator=(const KeyframeAllocator& other) noexcept
    {
        if (m_Block != other.m_Block)
        {
            DropBlock();
            m_Block = other.m_Block;
            Retain();
        }
        return *this;
    }
    ~KeyframeAllocator() { DropBlock(); }

    // A copied container starts on the heap.
    KeyframeAllocator select_on_container_copy_construction() const noexcept { return KeyframeAllocator(); }

    T* allocate(std::size_t count)
    {
        if (m_Block != nullptr && m_Block->HasOffer())
        {
            if (void* piece = m_Block->TakeOffer(count * sizeof(T)))
                return static_cast<T*>(piece);
        }
        return std::allocator<T>().allocate(count);
    }
    void deallocate(T* p, std::size_t count) noexcept
    {
        if (m_Block != nullptr && m_Block->Contains(p))
        {
            // The block's pieces are not freed one by one; the container has left it.
            DropBlock();
            return;
        }
        std::allocator<T>().deallocate(p, count);
    }

    // Only this form is the allocator's own; every other construction falls back to the
    // standard one.
    template <class U>
    void construct(U* p, KeyLeftUnset) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }

    SharedArrayBlock* GetBlock() const noexcept { return m_Block; }

    // Containers exchange their allocators with their storage; no reference changes hands.
    friend void swap(KeyframeAllocator& a, KeyframeAllocator& b) noexcept { std::swap(a.m_Block, b.m_Block); }

    // Equal when they refer to the same block (or to none): then either can free what the
    // other allocated.
    friend bool operator==(const KeyframeAllocator& a, const KeyframeAllocator& b) noexcept
    {
        return a.m_Block == b.m_Block;
    }

private:
    void Retain() noexcept
    {
        if (m_Block != nullptr)
            m_Block->AddReference();
    }
    void DropBlock() noexcept
    {
        if (m_Block != nullptr)
            std::exchange(m_Block, nullptr)->Release();
    }

    SharedArrayBlock* m_Block = nullptr;
};

namespace keyframe_storage_detail
{
// A run of KeyLeftUnset values, for the vector's range constructor, which constructs each
// element from one of them.
struct UnsetKeys
{
    typedef std::random_access_iterator_tag iterator_category;
    typedef KeyLeftUnset value_type;
    typedef std::ptrdiff_t difference_type;
    typedef const KeyLeftUnset* pointer;
    typedef KeyLeftUnset reference;

    std::ptrdiff_t index = 0;

    KeyLeftUnset operator*() const { return {}; }
    UnsetKeys& operator++()
    {
        ++index;
        return *this;
    }
    UnsetKeys operator++(int)
    {
        UnsetKeys before = *this;
        ++index;
        return before;
    }
    friend std::ptrdiff_t operator-(UnsetKeys a, UnsetKeys b) { return a.index - b.index; }
    friend bool operator==(UnsetKeys a, UnsetKeys b) { return a.index == b.index; }
};
} // namespace keyframe_storage_detail

// Makes keys hold count elements whose contents are unspecified (for plain keys, whatever
// the memory held); the caller overwrites all of them.
template <class T>
void ResizeLeavingKeysUnset(std::vector<T, KeyframeAllocator<T>>& keys, std::size_t count)
{
    using keyframe_storage_detail::UnsetKeys;
    // Built fresh: range construction only constructs, where assigning over existing
    // elements would need a key made from the tag.
    keys = std::vector<T, KeyframeAllocator<T>>(UnsetKeys{0}, UnsetKeys{static_cast<std::ptrdiff_t>(count)});
}

// As ResizeLeavingKeysUnset, with the keys placed in the block when they fit there (else
// on the heap). Whatever keys held before is freed (or given back to its block).
template <class T>
void LendKeysLeavingThemUnset(std::vector<T, KeyframeAllocator<T>>& keys, std::size_t count, SharedArrayBlock& block)
{
    using keyframe_storage_detail::UnsetKeys;
    if (count == 0 || count > static_cast<std::size_t>(-1) / sizeof(T) ||
        block.Offer(count * sizeof(T), alignof(std::max_align_t)) == nullptr)
    {
        ResizeLeavingKeysUnset(keys, count);
        return;
    }
    // The new array's one allocation takes the offer.
    std::vector<T, KeyframeAllocator<T>> lent(UnsetKeys{0}, UnsetKeys{static_cast<std::ptrdiff_t>(count)},
                                              KeyframeAllocator<T>(block));
    keys.swap(lent);
}
