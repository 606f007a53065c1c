#pragma once
// The allocator interface through which every engine object, and the strings and
// vectors it owns, takes memory from whatever created the object.

#include <cstddef>

class BaseAllocator
{
public:
    virtual ~BaseAllocator() = default;
    virtual void* Allocate(std::size_t size) = 0;
    virtual void Deallocate(void* pointer) = 0;
    // True asks the caller to take the memory from the default allocator instead.
    virtual bool RefusesAllocation() = 0;
    // True when the pointer was handed out by this allocator.
    virtual bool OwnsPointer(const void* pointer) = 0;

protected:
    constexpr BaseAllocator() = default;
    BaseAllocator(const BaseAllocator&) = default;
    BaseAllocator& operator=(const BaseAllocator&) = default;
};

// The process heap.
class DefaultAllocator : public BaseAllocator
{
public:
    constexpr DefaultAllocator() = default;
    void* Allocate(std::size_t size) override;
    void Deallocate(void* pointer) override;
    bool RefusesAllocation() override { return false; }
    bool OwnsPointer(const void*) override { return true; }
};

// The one default allocator, there from before the first static initialiser to exit;
// class factories use it when no allocator is given.
BaseAllocator& GetDefaultAllocator();
