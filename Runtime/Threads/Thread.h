#pragma once
// A system thread record, and the calls about the calling thread.

#include <atomic>
#include <cstdint>
#include <pthread.h>

typedef std::uint32_t ThreadID;

// Engine thread priorities; the scale has no 3.
enum ThreadPriority
{
    kLowestPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kHighestPriority = 4,
};

// The system priority an engine priority becomes: a thread nice value (lower runs
// sooner). Values off the engine's scale are handed on unchanged.
int GetSystemThreadPriority(int enginePriority);
// Gives a running system thread an engine priority, best effort: for threads that are not
// run through a Thread record (a worker that may end its own owner).
void SetSystemThreadPriority(ThreadID thread, int enginePriority);

class Thread
{
public:
    typedef void* (*EntryFunction)(void* userData);

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts a system thread that calls entry(userData).
    void Run(EntryFunction entry, void* userData);
    // Asks the thread to quit, waits for it to end and releases it; the record may then run again.
    void WaitForExit();
    // Cancels the thread at its next cancellation point (a sleep, a wait, a blocking read) and
    // asks it to quit; follow with WaitForExit.
    void Kill();
    void SetPriority(int priority);

    int GetPriority() const { return m_Priority.load(); }
    bool IsRunning() const { return m_Running.load(); }
    // Polled by entry functions that loop, so that WaitForExit can end them.
    bool IsQuitSignaled() const { return m_QuitRequested.load(); }

private:
    static void* RunThreadWrapper(void* context);

    pthread_t m_Thread;
    bool m_HasThread;
    // The system identifier, published by the thread itself as it starts; 0 before.
    std::atomic<ThreadID> m_ThreadID;
    void* m_UserData;
    EntryFunction m_EntryFunction;
    std::atomic<bool> m_Running;
    std::atomic<bool> m_QuitRequested;
    std::atomic<int> m_Priority;
};

// Milliseconds ThreadSleep waits for: seconds * 1000 cut to whole milliseconds, 0 for
// negative or not-a-number times.
std::int64_t GetSleepMilliseconds(double seconds);
// Sleeps the calling thread; a time under one millisecond gives up the rest of its time slice.
void ThreadSleep(double seconds);

ThreadID GetCurrentThreadID();
bool IsCurrentThread(ThreadID thread);
