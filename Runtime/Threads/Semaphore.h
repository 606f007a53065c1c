#pragma once
// A counting semaphore with a ceiling: a signal that would pass the maximum is refused.
// A signal given while a thread waits goes to that thread at once, as the count is taken
// in the same step: so a semaphore of maximum 1 wakes as many waiters as it gets signals,
// instead of refusing every signal after the first until the woken thread has run.

#include <pthread.h>

class Semaphore
{
public:
    Semaphore(int initialCount, int maximumCount);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Wakes one waiter that has no signal yet, or else raises the count; false (nothing
    // changed) when the count is already at the maximum.
    bool Signal();
    // Blocks until a signal is handed to this thread or the count is above zero, which it
    // then lowers.
    void WaitForSignal();

private:
    pthread_mutex_t m_Lock;
    pthread_cond_t m_Condition;
    int m_Count;
    int m_MaximumCount;
    // Threads blocked in WaitForSignal, and the signals handed to them that none has
    // taken yet (never more than the waiters).
    int m_Waiters;
    int m_HandedSignals;
};
