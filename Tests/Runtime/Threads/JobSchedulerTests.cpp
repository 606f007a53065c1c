/*
 * Checks that jobs submitted to numbered groups run once, deliver their results and are finished
 * when the wait for their group returns. A test begins a group, submits functions with a data
 * pointer and an optional place for the result, then waits, which also frees the group's index for
 * reuse. The shared helpers record how often and on which thread a job ran, or hold workers busy
 * to force a known schedule. Error cases compare the whole captured output, so the order of the
 * calls matters there.
 */
#include "Runtime/Threads/JobScheduler.h"

#include "PlatformDependent/Win/SystemInfo.h"
#include "Runtime/Threads/Thread.h"
#include "Tests/Runtime/Threads/ThreadTestSupport.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace
{
// The atomic member makes this type neither copyable nor movable, so a vector of jobs must get its
// full size at construction. That also keeps the addresses given to the scheduler valid.
struct Job
{
    std::intptr_t input = 0;
    std::atomic<int> runs{0};
    ThreadID thread = 0;
};

// Packs the square into the returned pointer itself, so 12 comes back as the pointer value 144 and
// nothing is allocated.
void* Square(void* userData)
{
    Job& job = *static_cast<Job*>(userData);
    job.runs.fetch_add(1);
    job.thread = GetCurrentThreadID();
    return reinterpret_cast<void*>(job.input * job.input);
}

// Shared by the test and the held workers: started tells the test how many are occupied, release
// lets them all go.
struct Blocker
{
    std::atomic<int> started{0};
    std::atomic<bool> release{false};
};

// Holds a worker until released (bounded, so a fault cannot hang the test).
void* HoldWorker(void* userData)
{
    Blocker& blocker = *static_cast<Blocker*>(userData);
    blocker.started.fetch_add(1);
    WaitUntil([&] { return blocker.release.load(); });
    return nullptr;
}

std::intptr_t AsInteger(void* value)
{
    return reinterpret_cast<std::intptr_t>(value);
}
} // namespace

TEST(JobScheduler, WithoutWorkersJobsRunAtSubmission)
{
    JobScheduler scheduler(0, 4);
    const int group = scheduler.BeginGroup();
    ASSERT_EQ(group, 0);
    Job job;
    job.input = 12;
    void* result = nullptr;
    ASSERT_TRUE(scheduler.SubmitJob(group, Square, &job, &result));
    // Checked before any wait, because without workers the job must have run inside SubmitJob.
    EXPECT_EQ(job.runs, 1);
    EXPECT_EQ(AsInteger(result), 144);
    EXPECT_TRUE(IsCurrentThread(job.thread));

    // Nothing to call: nothing runs, and the result says so.
    EXPECT_TRUE(scheduler.SubmitJob(group, nullptr, nullptr, &result));
    // The variable still held 144 from the first job, so null proves that it was written again.
    EXPECT_EQ(result, nullptr);

    scheduler.WaitForGroup(group);
    EXPECT_EQ(job.runs, 1);
    EXPECT_EQ(scheduler.BeginGroup(), group);
}

TEST(JobScheduler, FifthGroupIsRefusedAndItsJobsDoNotRun)
{
    Watchdog watchdog(60, "group limits");
    JobScheduler scheduler(2, 4);
    for (int expected = 0; expected < 4; ++expected)
        EXPECT_EQ(scheduler.BeginGroup(), expected);

    Job job;
    {
        CapturedOutput output;
        const int fifth = scheduler.BeginGroup();
        EXPECT_EQ(fifth, -1);
        EXPECT_FALSE(scheduler.SubmitJob(fifth, Square, &job, nullptr));
        EXPECT_EQ(output.Text(), ThreadsReport("JobScheduler: too many job groups", "JobScheduler", 193) +
                                     ThreadsReport("Invalid job group ID", "JobScheduler", 154));
    }

    // Only index 2 is free after this wait, so the next group must get it.
    scheduler.WaitForGroup(2);
    EXPECT_EQ(scheduler.BeginGroup(), 2);
    for (int group = 0; group < 4; ++group)
        scheduler.WaitForGroup(group);
    EXPECT_EQ(job.runs, 0);
}

TEST(JobScheduler, InvalidGroupIndexesAreReported)
{
    Watchdog watchdog(60, "invalid group indexes");
    JobScheduler scheduler(1, 4);
    Job job;
    // With four groups the valid indexes are 0 to 3, so 4 is the first one past the end.
    for (int index : {4, -1, 100})
    {
        CapturedOutput output;
        scheduler.WaitForGroup(index);
        EXPECT_FALSE(scheduler.SubmitJob(index, Square, &job, nullptr));
        EXPECT_EQ(output.Text(), ThreadsReport("Invalid job group ID", "JobScheduler", 200) +
                                     ThreadsReport("Invalid job group ID", "JobScheduler", 154))
            << index;
    }
    EXPECT_EQ(job.runs, 0);
}

TEST(JobScheduler, ResultsOfMixedGroupsAreVisibleAfterTheirWait)
{
    Watchdog watchdog(60, "mixed groups");
    JobScheduler scheduler(3, 4);
    const int kJobs = 500;
    std::vector<Job> jobs(2 * kJobs);
    std::vector<void*> results(jobs.size(), nullptr);
    // A braced list is evaluated left to right, so the first call fills groups[0].
    const int groups[2] = {scheduler.BeginGroup(), scheduler.BeginGroup()};
    ASSERT_EQ(groups[0], 0);
    ASSERT_EQ(groups[1], 1);
    // Interleaved: the queue holds both groups' jobs side by side.
    for (std::size_t i = 0; i < jobs.size(); ++i)
    {
        // Starting at 1 keeps every expected square nonzero, so a result still at its initial null
        // cannot pass.
        jobs[i].input = std::intptr_t(i) + 1;
        ASSERT_TRUE(scheduler.SubmitJob(groups[i % 2], Square, &jobs[i], &results[i]));
    }

    for (int g = 0; g < 2; ++g)
    {
        scheduler.WaitForGroup(groups[g]);
        // Looks only at this group's own jobs, every second one, as those of the other group may
        // still be running.
        for (std::size_t i = std::size_t(g); i < jobs.size(); i += 2)
        {
            ASSERT_EQ(jobs[i].runs, 1) << i;
            ASSERT_EQ(AsInteger(results[i]), jobs[i].input * jobs[i].input) << i;
        }
    }
    EXPECT_EQ(scheduler.BeginGroup(), 0);
}

TEST(JobScheduler, WaitingThreadRunsQueuedJobsItself)
{
    Watchdog watchdog(60, "draining wait");
    const int kWorkers = 2;
    JobScheduler scheduler(kWorkers, 4);
    Blocker blocker;
    const int held = scheduler.BeginGroup();
    for (int i = 0; i < kWorkers; ++i)
        ASSERT_TRUE(scheduler.SubmitJob(held, HoldWorker, &blocker, nullptr));
    // Both holding jobs must have started before more are queued. Otherwise a free worker could
    // take some of the later jobs, or the wait below could pick up a holding job itself.
    ASSERT_TRUE(WaitUntil([&] { return blocker.started.load() == kWorkers; }));

    // Every worker is busy: only the waiting thread can run these.
    const int group = scheduler.BeginGroup();
    std::vector<Job> jobs(20);
    for (Job& job : jobs)
        ASSERT_TRUE(scheduler.SubmitJob(group, Square, &job, nullptr));
    scheduler.WaitForGroup(group);
    for (const Job& job : jobs)
    {
        EXPECT_EQ(job.runs, 1);
        EXPECT_TRUE(IsCurrentThread(job.thread));
    }

    // Must come before the wait, which cannot finish while the workers are held.
    blocker.release = true;
    scheduler.WaitForGroup(held);
}

TEST(JobScheduler, DestroyingWithoutGroupsStillStopsWorkers)
{
    Watchdog watchdog(60, "destruction without groups");
    // Declared outside the scheduler's scope so that it also captures what is reported during
    // destruction.
    CapturedOutput output;
    {
        JobScheduler scheduler(2, 0);
        EXPECT_EQ(scheduler.BeginGroup(), -1);
    }
    // The first report comes from BeginGroup. The other two appear as the scheduler is destroyed,
    // matching its two workers in number.
    EXPECT_EQ(output.Text(), ThreadsReport("JobScheduler: too many job groups", "JobScheduler", 193) +
                                 ThreadsReport("Invalid job group ID", "JobScheduler", 154) +
                                 ThreadsReport("Invalid job group ID", "JobScheduler", 154));
}

TEST(JobScheduler, GlobalSchedulerHasOneWorkerPerProcessorBeyondTheFirst)
{
    Watchdog watchdog(60, "global scheduler");
    CreateJobScheduler();
    JobScheduler& scheduler = GetJobScheduler();
    // Four processors give three workers. A single one gives none, and the job below then runs at
    // submission, so the test holds there too.
    EXPECT_EQ(scheduler.GetWorkerCount(), GetProcessorCount() - 1);
    EXPECT_EQ(scheduler.GetGroupCount(), 4);

    Job job;
    job.input = 9;
    void* result = nullptr;
    const int group = scheduler.BeginGroup();
    ASSERT_TRUE(scheduler.SubmitJob(group, Square, &job, &result));
    scheduler.WaitForGroup(group);
    EXPECT_EQ(AsInteger(result), 81);
    DestroyJobScheduler();
}
