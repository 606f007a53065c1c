#pragma once
// Coroutine callbacks that count what the preload manager does with them, an operation
// that records where its parts ran, and a bounded wait that keeps the main thread's
// loading step going.

#include "Runtime/Misc/Loading/PreloadManager.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct CoroutineRecord
{
    int resumed = 0;
    int cleanedUp = 0;
    Object* owner = nullptr;
};

inline void RecordResume(Object* owner, void* userData)
{
    CoroutineRecord* record = static_cast<CoroutineRecord*>(userData);
    ++record->resumed;
    record->owner = owner;
}

inline void RecordCleanup(void* userData)
{
    ++static_cast<CoroutineRecord*>(userData)->cleanedUp;
}

// Names of operations in the order the loading thread ran them.
class RunOrder
{
public:
    void Add(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Names.push_back(name);
    }
    std::vector<std::string> Names()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Names;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Names;
};

class RecordingOperation : public PreloadManagerOperation
{
public:
    RecordingOperation(std::string name, RunOrder& order, bool mainThreadPart = false)
        : m_Name(std::move(name)), m_Order(order), m_MainThreadPart(mainThreadPart)
    {
    }

    void RunOnLoadThread() override
    {
        loadThread.store(GetCurrentThreadID());
        m_Order.Add(m_Name);
        started.store(true);
        if (!m_MainThreadPart)
            Finish();
    }
    void FinishOnMainThread() override
    {
        mainThread.store(GetCurrentThreadID());
        Finish();
    }
    bool NeedsMainThreadFinish() override { return m_MainThreadPart; }

    std::atomic<bool> started{false};
    std::atomic<ThreadID> loadThread{0};
    std::atomic<ThreadID> mainThread{0};

private:
    void Finish()
    {
        SetProgress(1.0f);
        SetDone(true);
    }

    std::string m_Name;
    RunOrder& m_Order;
    bool m_MainThreadPart;
};

// Steps the main thread's loading until the condition holds, for at most 10 s.
inline bool StepUntil(PreloadManager& manager, const std::function<bool()>& condition)
{
    for (int step = 0; step < 10000 && !condition(); ++step)
    {
        manager.StepMainThreadLoading();
        ThreadSleep(0.001);
    }
    return condition();
}

// Waits without stepping, for at most 10 s.
inline bool WaitUntil(const std::function<bool()>& condition)
{
    for (int step = 0; step < 10000 && !condition(); ++step)
        ThreadSleep(0.001);
    return condition();
}
