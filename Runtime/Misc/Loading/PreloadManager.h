#pragma once
// The preload manager: one loading thread that runs queued asynchronous operations one
// at a time, highest priority first, and the main thread's share of them. The loading
// thread reads objects from data files without awaking them; every frame the main
// thread integrates what was read within a time budget set by the loading priority, runs
// the part of an operation that must run on the main thread, and resumes the coroutines
// of finished operations.
//
// Locks: the queue lock guards the queue and the finished list only. The integration
// lock is held by the loading thread for the whole of one operation and by the main
// thread for a whole scene load or asset-bundle unload; the persistent manager's locks
// are only ever taken inside it.

#include "Runtime/Misc/Loading/AsyncOperation.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

struct MonoDomain;

// An operation that runs through the preload manager's queue.
class PreloadManagerOperation : public AsyncOperation
{
public:
    int GetPriority() const override { return GetStoredPriority(); }
    void SetPriority(int priority) override { SetStoredPriority(priority); }

    // Loading thread, while the integration lock is held.
    virtual void RunOnLoadThread() = 0;
    // Main thread, while the loading thread waits for it.
    virtual void FinishOnMainThread() = 0;
    // Whether the loading thread hands the operation to the main thread and waits.
    virtual bool NeedsMainThreadFinish() = 0;
};

// Unloads unreferenced assets on the main thread; nothing to do on the loading thread.
class UnusedAssetsCleanupOperation : public PreloadManagerOperation
{
public:
    void RunOnLoadThread() override {}
    void FinishOnMainThread() override;
    bool NeedsMainThreadFinish() override { return true; }
};

class PreloadManager
{
public:
    // Seconds of integration per frame by loading-thread priority: 0 gives 2 ms, 1 gives
    // 4 ms, 2 gives 10 ms, 4 gives 50 ms, anything else 4 ms.
    static double GetIntegrationTimeBudget(int threadPriority);

    PreloadManager();
    // Stops the loading thread (the program's one instance is never destroyed).
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Retains the operation and appends it to the queue.
    void AddToQueue(PreloadManagerOperation* operation);

    // Stops the thread first when it runs; takes the current script domain and starts
    // at priority 1 (below normal). Operations queued before wait for it.
    void Start();
    // Main thread. Lets the running operation finish (stepping the main thread's part
    // meanwhile), resumes the finished operations and cleans up the queued ones without
    // resuming them.
    void Stop();

    // Main thread, once per frame and whenever it waits for the loading thread.
    void StepMainThreadLoading();

    // Main thread: waits for the running operation while integrating its objects and
    // running its main-thread part, so an operation that waits for the main thread cannot
    // dead-lock the wait.
    void AcquireIntegrationLock();
    void ReleaseIntegrationLock();

    bool IsLoadingOrQueued();
    void SetThreadPriority(int priority);
    int GetThreadPriority() const { return m_Thread.GetPriority(); }
    bool IsThreadRunning() const { return m_Thread.IsRunning(); }

private:
    static void* RunThread(void* manager);
    void Run();
    // Takes the integration lock for the loading thread; false, without it, once a stop
    // is requested.
    bool LockIntegrationForLoadThread();
    void ProcessFinishedOperations();

    Thread m_Thread;
    std::atomic<bool> m_StopRequested{false};
    // Wakes the loading thread's wait on an empty queue when a stop is requested or an
    // operation is queued, and a stopping main thread's wait when the loading thread ends.
    std::mutex m_StopWakeMutex;
    std::condition_variable m_StopWake;
    // Set under the wake lock when the loading thread's work is over (it left the script
    // runtime too), so that Stop need not sleep out its step once the thread has ended.
    bool m_RunEnded = false;
    // Set under the wake lock when an operation is queued, so that an idle loading thread
    // starts on it at once instead of at its next look at the queue.
    bool m_WorkQueued = false;
    Mutex m_QueueMutex;
    Mutex m_IntegrationMutex;
    std::vector<PreloadManagerOperation*> m_Queue;
    std::vector<PreloadManagerOperation*> m_Finished;
    std::atomic<PreloadManagerOperation*> m_WaitingOperation{nullptr};
    Semaphore m_HandOff;
    MonoDomain* m_ScriptDomain = nullptr;
};

// The program's one instance, created on first use.
PreloadManager& GetPreloadManager();

// Queued on the program's preload manager; returned with the caller's reference.
UnusedAssetsCleanupOperation* QueueUnusedAssetsCleanupOperation();
