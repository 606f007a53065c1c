#pragma once
// Storage of a curve's key array. It allocates as std::allocator does and constructs
// elements the same way, zeros included, with one addition: a key array can be resized
// with its new keys left unset, for a reader that is about to copy every one of them in.
// Filling thousands of keys with zeros first costs as much as the copy itself.

#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

// Asks the allocator to leave a new element as default initialisation leaves it.
struct KeyLeftUnset
{
};

template <class T>
struct KeyframeAllocator
{
    typedef T value_type;

    KeyframeAllocator() noexcept = default;
    template <class U>
    KeyframeAllocator(const KeyframeAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
    void deallocate(T* p, std::size_t count) noexcept { std::allocator<T>().deallocate(p, count); }

    // Only this form is the allocator's own; every other construction falls back to the
    // standard one.
    template <class U>
    void construct(U* p, KeyLeftUnset) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }

    friend bool operator==(const KeyframeAllocator&, const KeyframeAllocator&) noexcept { return true; }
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
