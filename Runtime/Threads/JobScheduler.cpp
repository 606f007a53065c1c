#include "Runtime/Threads/JobScheduler.h"

#include "PlatformDependent/Win/SystemInfo.h"
#include "Runtime/Threads/JobQueue.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

#include <chrono>

namespace
{
const int kEngineJobGroups = 4;

JobScheduler* gJobScheduler = nullptr;

// Lets a spinning waiter share its core politely without giving up its time slice.
inline void SpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// How long a worker that ran out of jobs keeps looking for more before it sleeps: waking a
// sleeping thread (and the idle processor under it) takes longer than this, and per-frame
// work such as skinning comes in bursts separated by short stretches of main-thread work.
constexpr std::chrono::microseconds kWorkerSpin{250};
// Pauses between two looks at the queue: the look reads only the queue's indices.
constexpr int kPausesPerLook = 32;
} // namespace

JobScheduler::JobScheduler(int workerCount, int groupCount)
    : m_Queue(nullptr), m_Groups(nullptr), m_GroupCount(groupCount > 0 ? groupCount : 0),
      m_WorkerCount(workerCount > 0 ? workerCount : 0), m_Threads(nullptr)
{
    m_Groups = new JobGroup[m_GroupCount];
    if (m_WorkerCount == 0)
        return;
    m_Threads = new Thread[m_WorkerCount];
    m_Queue = new JobQueue(sizeof(JobInfo), 0);
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Threads[i].Run(WorkLoop, this);
}

JobScheduler::~JobScheduler()
{
    if (m_WorkerCount > 0)
    {
        for (int i = 0; i < m_WorkerCount; ++i)
        {
            // Without groups the stop entry is refused with a log; it goes in directly so
            // that the worker still ends and this destructor returns.
            if (!SubmitJob(0, nullptr, nullptr, nullptr))
            {
                const JobInfo stop = {nullptr, nullptr, nullptr, 0};
                m_Queue->Push(&stop, false);
            }
        }
        while (m_Queue->GetCount() > 0)
            ThreadSleep(0.001);
        for (int i = 0; i < m_WorkerCount; ++i)
            m_Threads[i].WaitForExit();
        delete[] m_Threads;
        delete m_Queue;
    }
    delete[] m_Groups;
}

void* JobScheduler::WorkLoop(void* context)
{
    JobScheduler* scheduler = static_cast<JobScheduler*>(context);
    JobInfo job;
    while (scheduler->TakeJob(job))
    {
        if (job.function == nullptr)
            break;
        scheduler->ExecuteJob(job);
    }
    return nullptr;
}

bool JobScheduler::TakeJob(JobInfo& job)
{
    const auto sleepAt = std::chrono::steady_clock::now() + kWorkerSpin;
    do
    {
        if (m_Queue->TryPop(&job))
            return true;
        for (int i = 0; i < kPausesPerLook; ++i)
            SpinPause();
    } while (std::chrono::steady_clock::now() < sleepAt);
    return m_Queue->Pop(&job, true);
}

void JobScheduler::ExecuteJob(const JobInfo& job)
{
    void* value = job.function(job.userData);
    // Written before the done count grows (an ordered atomic step), so a waiter that sees
    // the count sees the result.
    if (job.result != nullptr)
        *job.result = value;
    JobGroup& group = m_Groups[job.group];
    Mutex::AutoLock lock(group.mutex);
    group.done.fetch_add(1);
}

bool JobScheduler::SubmitJob(int group, JobFunction function, void* userData, void** result)
{
    if (m_WorkerCount == 0)
    {
        void* value = function != nullptr ? function(userData) : nullptr;
        if (result != nullptr)
            *result = value;
        return true;
    }

    if (!IsValidGroup(group))
    {
        ErrorStringAtLine("Invalid job group ID", 154);
        return false;
    }

    const JobInfo job = {function, userData, result, group};
    JobGroup& jobGroup = m_Groups[group];
    if (function != nullptr)
    {
        Mutex::AutoLock lock(jobGroup.mutex);
        jobGroup.submitted.fetch_add(1);
    }
    if (m_Queue->Push(&job, false))
        return true;

    // The job will never run: take it back out of the count so a wait on the group returns.
    if (function != nullptr)
    {
        Mutex::AutoLock lock(jobGroup.mutex);
        jobGroup.submitted.fetch_sub(1);
    }
    return false;
}

int JobScheduler::BeginGroup()
{
    // Claimed under the group's lock, so threads that begin groups at once get different ones.
    for (int i = 0; i < m_GroupCount; ++i)
    {
        JobGroup& group = m_Groups[i];
        Mutex::AutoLock lock(group.mutex);
        if (!group.free)
            continue;
        group.submitted.store(0);
        group.done.store(0);
        group.free = false;
        return i;
    }
    ErrorStringAtLine("JobScheduler: too many job groups", 193);
    return -1;
}

void JobScheduler::WaitForGroup(int groupIndex)
{
    if (!IsValidGroup(groupIndex))
    {
        ErrorStringAtLine("Invalid job group ID", 200);
        return;
    }

    JobGroup& group = m_Groups[groupIndex];
    if (m_WorkerCount > 0)
    {
        // Help first: jobs of any group that are still queued run here.
        JobInfo job;
        while (m_Queue->TryPop(&job))
        {
            // A worker's stop entry is not ours to take: it goes back for the worker.
            if (job.function == nullptr)
            {
                m_Queue->Push(&job, false);
                break;
            }
            ExecuteJob(job);
        }
        // The last jobs are short and already running on workers.
        while (group.done.load() != group.submitted.load())
            SpinPause();
    }

    Mutex::AutoLock lock(group.mutex);
    group.free = true;
}

void CreateJobScheduler()
{
    gJobScheduler = new JobScheduler(GetProcessorCount() - 1, kEngineJobGroups);
}

JobScheduler& GetJobScheduler()
{
    return *gJobScheduler;
}

void DestroyJobScheduler()
{
    delete gJobScheduler;
    gJobScheduler = nullptr;
}
