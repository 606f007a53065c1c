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

Semaphore::Semaphore(int initialCount, int maximumCount) : m_Count(initialCount), m_MaximumCount(maximumCount)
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
    if (m_Count >= m_MaximumCount)
        return false;
    ++m_Count;
    pthread_cond_signal(&m_Condition);
    return true;
}

void Semaphore::WaitForSignal()
{
    ScopedPthreadLock lock(m_Lock);
    while (m_Count == 0)
        pthread_cond_wait(&m_Condition, &m_Lock);
    --m_Count;
}
