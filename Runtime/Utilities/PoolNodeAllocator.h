#pragma once
// Standard-library allocator for node containers (set, map, list): every single node
// of at most pointer alignment comes from the one shared pool of its size, so all containers whose nodes have the
// same size share one pool. Arrays (rare for node containers) go to the heap.
// Main thread only, like the pools it uses.

#include "Runtime/Utilities/MemoryPool.h"

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

constexpr std::size_t kPoolNodeBlockSize = 32768;

// The shared pool for nodes of this many bytes. Never destroyed: static containers
// that use it may be destroyed at exit after it would have been.
template <std::size_t NodeSize>
MemoryPool& GetNodeMemoryPool()
{
    static MemoryPool& pool = *new MemoryPool(true, "mempoolalloc", NodeSize, kPoolNodeBlockSize);
    return pool;
}

template <class T>
class PoolNodeAllocator
{
public:
    using value_type = T;
    using is_always_equal = std::true_type;

    PoolNodeAllocator() = default;
    template <class U>
    PoolNodeAllocator(const PoolNodeAllocator<U>&)
    {
    }

    T* allocate(std::size_t count)
    {
        if (count == 1 && alignof(T) <= MemoryPool::kMinimumElementSize)
        {
            void* node = GetNodeMemoryPool<sizeof(T)>().Allocate();
            if (node == nullptr)
                throw std::bad_alloc();
            return static_cast<T*>(node);
        }
        return std::allocator<T>().allocate(count);
    }

    void deallocate(T* pointer, std::size_t count)
    {
        if (count == 1 && alignof(T) <= MemoryPool::kMinimumElementSize)
            GetNodeMemoryPool<sizeof(T)>().Deallocate(pointer);
        else
            std::allocator<T>().deallocate(pointer, count);
    }

    template <class U>
    bool operator==(const PoolNodeAllocator<U>&) const
    {
        return true;
    }
};
