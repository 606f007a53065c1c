#pragma once
// A ring buffer of fixed-size elements shared between threads. Producers and consumers
// take separate locks, so a push and a pop can run at the same time.

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

#include <atomic>
#include <cstddef>

class JobQueue
{
public:
    // Capacity 0 makes a queue that grows, starting with 32 usable slots; any other
    // capacity is fixed and usable in full.
    JobQueue(std::size_t elementSize, int capacity);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // False when a full fixed queue is not to block, or when a growable one cannot grow.
    bool Push(const void* element, bool block);
    // False when the queue is empty and block is not set.
    bool Pop(void* element, bool block);
    bool TryPop(void* element);
    int GetCount();
    // Doubles the slots, keeping the elements in order; false (queue unchanged) without memory.
    bool Grow();
    // Slots in the ring; one always stays empty.
    int GetCapacity();

private:
    bool IsFull() const;
    bool IsEmpty() const;

    Mutex m_ProducerLock;
    Mutex m_ConsumerLock;
    Semaphore m_NotEmpty;
    Semaphore m_NotFull;
    int m_WaitingConsumers;
    int m_WaitingProducers;
    // Element indices; the queue is empty when they are equal. Stored after the slot copy
    // so that the other side sees the slot's bytes once it sees the index move.
    std::atomic<int> m_Head;
    std::atomic<int> m_Tail;
    int m_Capacity;
    std::size_t m_ElementSize;
    bool m_Growable;
    char* m_Buffer;
};
