#include "Runtime/Misc/Loading/PreloadManager.h"

#include "Runtime/BaseClasses/ScriptRuntimeServices.h"
#include "Runtime/Misc/Loading/GarbageCollectSharedAssets.h"
#include "Runtime/Serialize/PersistentManager.h"

#include <atomic>
#include <chrono>

namespace
{
struct PriorityBudget
{
    int threadPriority;
    double seconds;
};

const PriorityBudget kIntegrationBudgets[] = {
    {kLowestPriority, 0.002},
    {kBelowNormalPriority, 0.004},
    {kNormalPriority, 0.010},
    {kHighestPriority, 0.050},
};
constexpr double kDefaultIntegrationBudget = 0.004;

// The loading thread looks at an empty queue every 0.1 s. It waits for a stop request or
// a newly queued operation meanwhile rather than sleeping in short slices, so that an
// idle player does not wake a hundred times a second, and a stop or a queued load still
// ends the wait at once.
constexpr std::chrono::milliseconds kEmptyQueueWait(100);
constexpr double kIntegrationLockRetrySleep = 0.004;
constexpr std::chrono::milliseconds kStopStep(10);
} // namespace

void UnusedAssetsCleanupOperation::FinishOnMainThread()
{
    GarbageCollectUnusedAssets(false, true);
    SetProgress(1.0f);
    SetDone(true);
}

double PreloadManager::GetIntegrationTimeBudget(int threadPriority)
{
    for (const PriorityBudget& budget : kIntegrationBudgets)
    {
        if (budget.threadPriority == threadPriority)
            return budget.seconds;
    }
    return kDefaultIntegrationBudget;
}

PreloadManager::PreloadManager() : m_HandOff(0, 1)
{
}

PreloadManager::~PreloadManager()
{
    Stop();
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    {
        Mutex::AutoLock lock(m_QueueMutex);
        operation->Retain();
        m_Queue.push_back(operation);
    }
    {
        std::lock_guard<std::mutex> lock(m_StopWakeMutex);
        m_WorkQueued = true;
    }
    m_StopWake.notify_all();
}

void PreloadManager::Start()
{
    // Stopping cleans up the queue: only a running thread is stopped, so operations
    // queued before the first start run once it does.
    if (m_Thread.IsRunning())
        Stop();
    ScriptRuntimeServices* scripts = GetScriptRuntimeServices();
    m_ScriptDomain = scripts != nullptr ? scripts->GetCurrentDomain() : nullptr;
    {
        std::lock_guard<std::mutex> lock(m_StopWakeMutex);
        m_RunEnded = false;
    }
    m_Thread.SetPriority(kBelowNormalPriority);
    m_Thread.Run(&PreloadManager::RunThread, this);
}

void PreloadManager::Stop()
{
    {
        // Set under the wake lock: the loading thread cannot miss it between its check
        // and its wait.
        std::lock_guard<std::mutex> lock(m_StopWakeMutex);
        m_StopRequested.store(true);
    }
    m_StopWake.notify_all();
    // The running operation may wait for the main thread: keep doing its part, every
    // 10 ms, until the thread has ended (the wait ends early when it does).
    while (m_Thread.IsRunning())
    {
        StepMainThreadLoading();
        std::unique_lock<std::mutex> lock(m_StopWakeMutex);
        if (m_StopWake.wait_for(lock, kStopStep, [this] { return m_RunEnded; }))
            break;
    }
    m_Thread.WaitForExit();
    m_StopRequested.store(false);
    ProcessFinishedOperations();

    Mutex::AutoLock lock(m_QueueMutex);
    for (PreloadManagerOperation* operation : m_Queue)
    {
        operation->CleanupCoroutine();
        operation->Release();
    }
    m_Queue.clear();
}

void* PreloadManager::RunThread(void* manager)
{
    static_cast<PreloadManager*>(manager)->Run();
    return nullptr;
}

void PreloadManager::Run()
{
    // Objects read here may create script twins: the thread joins the script domain.
    ScriptRuntimeServices* scripts = GetScriptRuntimeServices();
    const bool attached = m_ScriptDomain != nullptr && scripts != nullptr && scripts->AttachCurrentThread(m_ScriptDomain);

    while (!m_StopRequested.load())
    {
        PreloadManagerOperation* operation = nullptr;
        {
            Mutex::AutoLock lock(m_QueueMutex);
            // The highest priority; among equals the earliest queued.
            std::size_t chosen = 0;
            for (std::size_t i = 1; i < m_Queue.size(); ++i)
            {
                if (m_Queue[i]->GetPriority() > m_Queue[chosen]->GetPriority())
                    chosen = i;
            }
            if (!m_Queue.empty())
            {
                operation = m_Queue[chosen];
                m_Queue.erase(m_Queue.begin() + static_cast<std::ptrdiff_t>(chosen));
            }
        }
        if (operation == nullptr)
        {
            std::unique_lock<std::mutex> lock(m_StopWakeMutex);
            m_StopWake.wait_for(lock, kEmptyQueueWait, [this] { return m_StopRequested.load() || m_WorkQueued; });
            m_WorkQueued = false;
            continue;
        }

        if (!LockIntegrationForLoadThread())
        {
            // Stopping while the main thread holds the lock: the operation was never run
            // and goes back to the front, where Stop cleans it up with the rest.
            Mutex::AutoLock lock(m_QueueMutex);
            m_Queue.insert(m_Queue.begin(), operation);
            break;
        }

        operation->RunOnLoadThread();
        if (operation->NeedsMainThreadFinish())
        {
            m_WaitingOperation.store(operation);
            m_HandOff.WaitForSignal();
        }
        {
            Mutex::AutoLock lock(m_QueueMutex);
            operation->Retain();
            m_Finished.push_back(operation);
        }
        operation->Release();
        m_IntegrationMutex.Unlock();
    }

    if (attached)
        scripts->DetachCurrentThread();
    {
        std::lock_guard<std::mutex> lock(m_StopWakeMutex);
        m_RunEnded = true;
    }
    m_StopWake.notify_all();
}

bool PreloadManager::LockIntegrationForLoadThread()
{
    // Blocking here would dead-lock a Stop called by a main thread that holds the lock.
    while (!m_IntegrationMutex.TryLock())
    {
        if (m_StopRequested.load())
            return false;
        ThreadSleep(kIntegrationLockRetrySleep);
    }
    return true;
}

void PreloadManager::StepMainThreadLoading()
{
    if (PersistentManager* persistentManager = GetPersistentManager())
        persistentManager->AwakeThreadLoadedObjects(GetIntegrationTimeBudget(m_Thread.GetPriority()));

    if (PreloadManagerOperation* waiting = m_WaitingOperation.exchange(nullptr))
    {
        waiting->FinishOnMainThread();
        std::atomic_thread_fence(std::memory_order_seq_cst);
        m_HandOff.Signal();
    }
    ProcessFinishedOperations();
}

void PreloadManager::ProcessFinishedOperations()
{
    std::vector<PreloadManagerOperation*> finished;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        finished.swap(m_Finished);
    }
    for (PreloadManagerOperation* operation : finished)
    {
        operation->InvokeCoroutine();
        operation->Release();
    }
}

void PreloadManager::AcquireIntegrationLock()
{
    while (!m_IntegrationMutex.TryLock())
    {
        StepMainThreadLoading();
        ThreadSleep(kIntegrationLockRetrySleep);
    }
}

void PreloadManager::ReleaseIntegrationLock()
{
    m_IntegrationMutex.Unlock();
}

bool PreloadManager::IsLoadingOrQueued()
{
    if (m_IntegrationMutex.IsLocked())
        return true;
    Mutex::AutoLock lock(m_QueueMutex);
    return !m_Queue.empty();
}

void PreloadManager::SetThreadPriority(int priority)
{
    m_Thread.SetPriority(priority);
}

PreloadManager& GetPreloadManager()
{
    static PreloadManager* manager = new PreloadManager();
    return *manager;
}

UnusedAssetsCleanupOperation* QueueUnusedAssetsCleanupOperation()
{
    UnusedAssetsCleanupOperation* operation = new UnusedAssetsCleanupOperation();
    GetPreloadManager().AddToQueue(operation);
    return operation;
}
