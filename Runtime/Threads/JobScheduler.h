#pragma once
// Worker threads, one per processor beyond the first, running small jobs from one shared
// queue; submitters collect their jobs in groups and wait for a group to finish.

#include "Runtime/Threads/Mutex.h"

#include <atomic>

class JobQueue;
class Thread;

typedef void* (*JobFunction)(void* userData);

struct JobGroup
{
    Mutex mutex;
    // Changed under the mutex; a waiter reads them without it while it spins.
    std::atomic<int> submitted{0};
    std::atomic<int> done{0};
    // Under the mutex: true when nobody uses the group.
    bool free = true;
};

class JobScheduler
{
public:
    JobScheduler(int workerCount, int groupCount);
    ~JobScheduler();
    JobScheduler(const JobScheduler&) = delete;
    JobScheduler& operator=(const JobScheduler&) = delete;

    // The index of a free group, now in use; -1 when every group is in use.
    int BeginGroup();
    // Queues the job, or runs it at once when there are no workers; false when it was not
    // taken. The result, when an address is given, is visible once the group is waited for.
    bool SubmitJob(int group, JobFunction function, void* userData, void** result);
    // Runs queued jobs on the calling thread, then waits until every job of the group has
    // run, and frees the group.
    void WaitForGroup(int group);

    int GetWorkerCount() const { return m_WorkerCount; }
    int GetGroupCount() const { return m_GroupCount; }

private:
    struct JobInfo
    {
        JobFunction function;
        void* userData;
        void** result;
        int group;
    };

    static void* WorkLoop(void* scheduler);
    // A worker's next entry: looks for one for a short while, then blocks until one comes.
    bool TakeJob(JobInfo& job);
    void ExecuteJob(const JobInfo& job);
    bool IsValidGroup(int group) const { return group >= 0 && group < m_GroupCount; }

    JobQueue* m_Queue;
    JobGroup* m_Groups;
    int m_GroupCount;
    int m_WorkerCount;
    Thread* m_Threads;
};

// The engine's scheduler, alive from the engine start with graphics to the engine clean-up:
// one worker per processor beyond the first, and four groups.
void CreateJobScheduler();
JobScheduler& GetJobScheduler();
void DestroyJobScheduler();
