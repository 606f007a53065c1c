#pragma once
// A counting semaphore with a ceiling: a signal that would pass the maximum is refused.

#include <pthread.h>

class Semaphore
{
public:
    Semaphore(int initialCount, int maximumCount);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Raises the count and wakes one waiter; false (count unchanged) when already at the maximum.
    bool Signal();
    // Blocks until the count is above zero, then lowers it.
    void WaitForSignal();

private:
    pthread_mutex_t m_Lock;
    pthread_cond_t m_Condition;
    int m_Count;
    int m_MaximumCount;
};
