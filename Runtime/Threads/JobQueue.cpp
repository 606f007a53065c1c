/*
 * Passes fixed-size elements between threads by copying their bytes through a ring. Push writes at
 * the tail under the producer lock and Pop reads at the head under the consumer lock, so both can
 * run at once. A full growable queue doubles its ring inside Push, while a blocking call on a full
 * fixed queue or an empty queue sleeps on a semaphore that the opposite call signals.
 */
#include "Runtime/Threads/JobQueue.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
const int kInitialGrowableSlots = 32;
}

// The extra slot keeps a full ring apart from an empty one: capacity 4 gives 5 slots, capacity 0
// gives 33.
JobQueue::JobQueue(std::size_t elementSize, int capacity)
    : m_NotEmpty(0, 1), m_NotFull(0, 1), m_WaitingConsumers(0), m_WaitingProducers(0), m_Head(0), m_Tail(0),
      m_Capacity((capacity == 0 ? kInitialGrowableSlots : capacity) + 1), m_ElementSize(elementSize),
      m_Growable(capacity == 0), m_Buffer(static_cast<char*>(std::malloc(std::size_t(m_Capacity) * elementSize)))
{
}

JobQueue::~JobQueue()
{
    std::free(m_Buffer);
}

bool JobQueue::IsFull() const
{
    return (m_Tail.load() + 1) % m_Capacity == m_Head.load();
}

bool JobQueue::IsEmpty() const
{
    return m_Head.load() == m_Tail.load();
}

bool JobQueue::Push(const void* element, bool block)
{
    Mutex::AutoLock lock(m_ProducerLock);
    while (IsFull())
    {
        if (m_Growable)
        {
            if (!Grow())
                return false;
            continue;
        }
        if (!block)
            return false;
        ++m_WaitingProducers;
        // Released for the sleep so other producers can enter; the loop tests again because one of
        // them may take the freed slot first.
        m_ProducerLock.Unlock();
        m_NotFull.WaitForSignal();
        m_ProducerLock.Lock();
        --m_WaitingProducers;
    }

    const int tail = m_Tail.load();
    std::memcpy(m_Buffer + std::size_t(tail) * m_ElementSize, element, m_ElementSize);
    m_Tail.store((tail + 1) % m_Capacity);

    // Sent even when nobody waits: the semaphore keeps it for a consumer that found the queue
    // empty but is not asleep yet.
    m_NotEmpty.Signal();
    if (m_WaitingProducers > 0)
        m_NotFull.Signal();
    return true;
}

bool JobQueue::Pop(void* element, bool block)
{
    // The quick test runs without a lock: the indices are atomic.
    if (!block && IsEmpty())
        return false;

    Mutex::AutoLock lock(m_ConsumerLock);
    while (IsEmpty())
    {
        if (!block)
            return false;
        ++m_WaitingConsumers;
        m_ConsumerLock.Unlock();
        m_NotEmpty.WaitForSignal();
        m_ConsumerLock.Lock();
        --m_WaitingConsumers;
    }

    const int head = m_Head.load();
    std::memcpy(element, m_Buffer + std::size_t(head) * m_ElementSize, m_ElementSize);
    m_Head.store((head + 1) % m_Capacity);

    m_NotFull.Signal();
    // The semaphore stores one signal at most, so several pushes can merge into one; each
    // successful pop therefore wakes the next consumer.
    if (m_WaitingConsumers > 0)
        m_NotEmpty.Signal();
    return true;
}

bool JobQueue::TryPop(void* element)
{
    return Pop(element, false);
}

int JobQueue::GetCount()
{
    Mutex::AutoLock lock(m_ProducerLock);
    // Negative once the tail has wrapped: with 5 slots, head 3 and tail 1 give -2 + 5 = 3.
    const int count = m_Tail.load() - m_Head.load();
    return count < 0 ? count + m_Capacity : count;
}

int JobQueue::GetCapacity()
{
    Mutex::AutoLock lock(m_ProducerLock);
    return m_Capacity;
}

bool JobQueue::Grow()
{
    // Both locks: no push or pop may see the buffer while it moves. The producer lock is
    // recursive, so a push that grows simply enters it again.
    Mutex::AutoLock producerLock(m_ProducerLock);
    Mutex::AutoLock consumerLock(m_ConsumerLock);

    const int oldCapacity = m_Capacity;
    if (oldCapacity > INT_MAX / 2 || std::size_t(oldCapacity) * 2 > SIZE_MAX / (m_ElementSize ? m_ElementSize : 1))
        return false;
    const std::size_t newBytes = std::size_t(oldCapacity) * 2 * m_ElementSize;
    char* buffer = static_cast<char*>(std::realloc(m_Buffer, newBytes));
    if (buffer == nullptr)
        return false;
    m_Buffer = buffer;

    // A wrapped ring continues after the old end, so the elements stay in order.
    const int tail = m_Tail.load();
    // From 33 slots with head 5 and tail 4, slots 0 to 3 are copied to 33 to 36 and the tail
    // becomes 37, still 32 elements.
    if (tail < m_Head.load())
    {
        std::memcpy(m_Buffer + std::size_t(oldCapacity) * m_ElementSize, m_Buffer, std::size_t(tail) * m_ElementSize);
        m_Tail.store(tail + oldCapacity);
    }
    m_Capacity = oldCapacity * 2;
    return true;
}
