#pragma once
// A recursive lock: the owning thread may lock it again and must unlock it as often.

#include <pthread.h>

class Mutex
{
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();
    // True when the lock was entered.
    bool TryLock();
    // True when another thread holds the lock; the owner itself gets false.
    bool IsLocked();

    // Holds the lock for a scope; also released when a cancelled thread unwinds.
    class AutoLock
    {
    public:
        explicit AutoLock(Mutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
        ~AutoLock() { m_Mutex.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        Mutex& m_Mutex;
    };

private:
    pthread_mutex_t m_Mutex;
};
