/*
 * Jobs with a result that can be recomputed are run through a JobScheduler, and each must have run
 * once and delivered its return value. Mix serves both as the job and as the reference
 * calculation. In one test several threads open, fill and wait for groups of their own; in the
 * other the scheduler is destroyed while jobs may still be queued. Work items and result slots are
 * passed by pointer, so they must outlive the jobs that use them.
 */
#include "Runtime/Threads/JobScheduler.h"

#include "Tests/Runtime/Threads/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
struct Work
{
    std::uint64_t input = 0;
    int runs = 0;
};

// Counts the run, then scrambles the input into a pointer-sized return value. The result depends
// on the input alone, so a direct call on a fresh Work gives the value the job should have
// delivered. The count is a plain int, so it may be read only after the group or the scheduler has
// finished with the job.
void* Mix(void* userData)
{
    Work& work = *static_cast<Work*>(userData);
    ++work.runs;
    std::uint64_t x = work.input * 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 64; ++i)
        x ^= x >> 29 ^ x << 7;
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(x));
}

// Submits batches to groups of its own and checks each batch once its group is waited for.
void SubmitAndCheckBatches(JobScheduler& scheduler, int submitter, int rounds, int jobsPerRound,
                           std::atomic<int>& failures)
{
    std::vector<Work> work(jobsPerRound);
    std::vector<Work> reference(jobsPerRound);
    std::vector<void*> results(jobsPerRound);
    for (int round = 0; round < rounds; ++round)
    {
        const int group = scheduler.BeginGroup();
        if (group < 0)
        {
            failures.fetch_add(1);
            return;
        }
        for (int i = 0; i < jobsPerRound; ++i)
        {
            // The submitter goes in the upper 32 bits and a running job number below: submitter 2,
            // round 3, job 5 at 40 jobs per round gives 2 << 32 | 125. No two jobs of the test
            // share an input, so a result delivered to the wrong slot shows up.
            work[i] = {std::uint64_t(submitter) << 32 | std::uint64_t(round * jobsPerRound + i), 0};
            results[i] = nullptr;
            if (!scheduler.SubmitJob(group, Mix, &work[i], &results[i]))
                failures.fetch_add(1);
        }
        scheduler.WaitForGroup(group);
        for (int i = 0; i < jobsPerRound; ++i)
        {
            // A separate Work takes the reference call, because Mix raises the run count of
            // whatever it is given.
            reference[i] = {work[i].input, 0};
            if (work[i].runs != 1 || results[i] != Mix(&reference[i]))
                failures.fetch_add(1);
        }
    }
}
} // namespace

TEST(JobSchedulerStress, SubmittersWaitForTheirGroupsConcurrently)
{
    Watchdog watchdog(90, "concurrent groups");
    JobScheduler scheduler(3, 4);
    std::atomic<int> failures{0};
    std::vector<std::thread> submitters;
    // As many submitters as groups: each holds at most one group, so none is ever refused.
    for (int s = 0; s < scheduler.GetGroupCount(); ++s)
        submitters.emplace_back([&, s] { SubmitAndCheckBatches(scheduler, s, 60, 40, failures); });
    for (std::thread& submitter : submitters)
        submitter.join();
    EXPECT_EQ(failures, 0);
}

TEST(JobSchedulerStress, CreatedAndDestroyedWithJobsInFlight)
{
    Watchdog watchdog(90, "scheduler lifecycles");
    for (int cycle = 0; cycle < 12; ++cycle)
    {
        // Declared outside the scheduler's scope: its destructor may still be running jobs that
        // write to both vectors.
        std::vector<Work> work(200);
        std::vector<void*> results(work.size());
        {
            JobScheduler scheduler(1 + cycle % 3, 4);
            const int group = scheduler.BeginGroup();
            for (std::size_t i = 0; i < work.size(); ++i)
            {
                work[i].input = i;
                ASSERT_TRUE(scheduler.SubmitJob(group, Mix, &work[i], &results[i]));
            }
            // Half the cycles leave the group unwaited: destruction still runs every queued job.
            if (cycle % 2 == 0)
                scheduler.WaitForGroup(group);
        }
        int wrong = 0;
        for (std::size_t i = 0; i < work.size(); ++i)
        {
            Work reference;
            reference.input = work[i].input;
            wrong += work[i].runs != 1 || results[i] != Mix(&reference);
        }
        EXPECT_EQ(wrong, 0) << cycle;
    }
}
