#include "Runtime/Threads/Semaphore.h"

namespace
{
// Unlocks on scope exit, including the unwinding of a cancelled wait (which returns
// with the lock held).
struct ScopedPthreadLock
{
    explicit ScopedPthreadLock(pthread_mutex_t& lock) : m_Lock(lock) { pthread_mutex_lock(&m_Lock); }
    ~ScopedPthreadLock() { pthread_mutex_unlock(&m_Lock); }
    pthread_mutex_t& m_Lock;
};
} // namespace

Semaphore::Semaphore(int initialCount, int maximumCount)
    : m_Count(initialCount), m_MaximumCount(maximumCount), m_Waiters(0), m_HandedSignals(0)
{
    pthread_mutex_init(&m_Lock, nullptr);
    pthread_cond_init(&m_Condition, nullptr);
}

Semaphore::~Semaphore()
{
    pthread_cond_destroy(&m_Condition);
    pthread_mutex_destroy(&m_Lock);
}

bool Semaphore::Signal()
{
    ScopedPthreadLock lock(m_Lock);
    // A waiter without a signal takes this one now: the count never rises, so a burst of
    // signals wakes that many waiters together.
    if (m_HandedSignals < m_Waiters)
    {
        ++m_HandedSignals;
        pthread_cond_signal(&m_Condition);
        return true;
    }
    if (m_Count >= m_MaximumCount)
        return false;
    ++m_Count;
    return true;
}

void Semaphore::WaitForSignal()
{
    ScopedPthreadLock lock(m_Lock);
    if (m_Count > 0)
    {
        --m_Count;
        return;
    }
    // A wait that is cancelled leaves the waiters on unwinding (the lock is held again then);
    // a signal already handed out for it goes back to the count.
    struct WaiterCount
    {
        Semaphore& semaphore;
        explicit WaiterCount(Semaphore& owner) : semaphore(owner) { ++semaphore.m_Waiters; }
        ~WaiterCount()
        {
            --semaphore.m_Waiters;
            if (semaphore.m_HandedSignals > semaphore.m_Waiters)
            {
                --semaphore.m_HandedSignals;
                if (semaphore.m_Count < semaphore.m_MaximumCount)
                    ++semaphore.m_Count;
            }
        }
    } waiter(*this);
    // Any waiter may take a handed signal: the one the condition woke then finds none and
    // waits on, so every signal still lets exactly one thread through.
    while (m_HandedSignals == 0)
        pthread_cond_wait(&m_Condition, &m_Lock);
    --m_HandedSignals;
}
