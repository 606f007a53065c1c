#pragma once
// A standard-library allocator for node containers whose single nodes come from pools
// owned by one container owner (not the process-wide node pools), so that the owner may
// use them from whichever thread holds its lock. The pools' blocks are kept memory, laid
// one after the other (a level's objects fill thousands of nodes at once); arrays go to the
// heap, large ones with their pages backed.

#include "PlatformDependent/Win/LargeBlockMemory.h"
#include "Runtime/Utilities/MemoryPool.h"

#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <type_traits>

// One pool per node size, created on first use; all are named the same.
class NodePools
{
public:
    NodePools(const char* name, std::size_t blockSize) : m_Name(name), m_BlockSize(blockSize) {}
    NodePools(const NodePools&) = delete;
    NodePools& operator=(const NodePools&) = delete;

    MemoryPool& PoolForSize(std::size_t size)
    {
        std::unique_ptr<MemoryPool>& pool = m_Pools[size];
        if (pool == nullptr)
            pool = std::make_unique<MemoryPool>(true, m_Name, size, m_BlockSize, KeptBlockSource());
        return *pool;
    }

    // Frees the pools that grew past their first block; each is made again on its next
    // use. Only while none of their nodes is in use. A large batch's nodes come back in the
    // order it was taken apart, so a kept pool would hand out the next batch's nodes
    // scattered over all its blocks, each a fresh wait for memory; a new one hands them
    // out in address order.
    void ReleaseGrownPools()
    {
        for (auto pool = m_Pools.begin(); pool != m_Pools.end();)
            pool = pool->second->GetBlockCount() > 1 ? m_Pools.erase(pool) : std::next(pool);
    }

private:
    const char* m_Name;
    std::size_t m_BlockSize;
    std::map<std::size_t, std::unique_ptr<MemoryPool>> m_Pools;
};

template <class T>
class NodePoolAllocator
{
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    explicit NodePoolAllocator(NodePools& pools) : m_Pools(&pools) {}
    template <class U>
    NodePoolAllocator(const NodePoolAllocator<U>& other) : m_Pools(other.m_Pools)
    {
    }

    T* allocate(std::size_t count)
    {
        if (count == 1 && alignof(T) <= MemoryPool::kMinimumElementSize)
        {
            void* node = m_Pools->PoolForSize(sizeof(T)).Allocate();
            if (node == nullptr)
                throw std::bad_alloc();
            return static_cast<T*>(node);
        }
        // Bucket arrays are written whole when made: a large one comes with its pages backed.
        return PrefaultedAllocator<T>().allocate(count);
    }

    void deallocate(T* pointer, std::size_t count)
    {
        if (count == 1 && alignof(T) <= MemoryPool::kMinimumElementSize)
            m_Pools->PoolForSize(sizeof(T)).Deallocate(pointer);
        else
            PrefaultedAllocator<T>().deallocate(pointer, count);
    }

    template <class U>
    bool operator==(const NodePoolAllocator<U>& other) const
    {
        return m_Pools == other.m_Pools;
    }

private:
    template <class U>
    friend class NodePoolAllocator;
    NodePools* m_Pools;
};
