#pragma once
// One slot of thread-local storage: a pointer-sized value per thread.

#include <pthread.h>

class ThreadSpecificValue
{
public:
    ThreadSpecificValue();
    // Releases the slot when Free has not.
    ~ThreadSpecificValue();
    ThreadSpecificValue(const ThreadSpecificValue&) = delete;
    ThreadSpecificValue& operator=(const ThreadSpecificValue&) = delete;

    void Free();
    // The calling thread's value; null before it sets one, or when no slot could be had.
    void* Get() const;
    // Ignored when no slot could be had.
    void Set(void* value);
    bool IsValid() const { return m_Valid; }

private:
    pthread_key_t m_TLSKey;
    bool m_Valid;
};
