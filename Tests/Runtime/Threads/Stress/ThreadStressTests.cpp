/*
 * Six Thread records are started and waited for over sixty rounds while an observer thread keeps
 * polling their running state. Half of the entries return at once and the others loop until
 * WaitForExit asks them to quit. In every fourth round a priority is also set right after the
 * start. The shared counter must end at 6 * 60 = 360 entry calls.
 */
#include "Runtime/Threads/Thread.h"

#include "Tests/Runtime/Threads/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
struct Record
{
    Thread thread;
    std::atomic<int>* calls = nullptr;
    bool loops = false;
};

void* Count(void* userData)
{
    Record& record = *static_cast<Record*>(userData);
    record.calls->fetch_add(1);
    // Some threads run until asked to quit, so waits also meet threads still busy.
    while (record.loops && !record.thread.IsQuitSignaled())
        ThreadSleep(0.0002);
    return nullptr;
}
} // namespace

TEST(ThreadStress, RecordsStartAndWaitRepeatedly)
{
    Watchdog watchdog(90, "thread start and wait cycles");
    const int kRecords = 6;
    const int kRounds = 60;
    std::atomic<int> calls{0};
    // Sized once and never grown, because the threads and the observer use addresses inside it.
    std::vector<Record> records(kRecords);
    for (int i = 0; i < kRecords; ++i)
    {
        records[i].calls = &calls;
        records[i].loops = i % 2 == 1;
    }

    std::atomic<bool> stop{false};
    std::atomic<int> observedRunning{0};
    // Polls the flags the threads clear as they end.
    std::thread observer([&] {
        while (!stop.load())
        {
            for (Record& record : records)
                observedRunning.fetch_add(record.thread.IsRunning() ? 1 : 0);
            std::this_thread::yield();
        }
    });

    for (int round = 0; round < kRounds; ++round)
    {
        for (Record& record : records)
        {
            record.thread.Run(Count, &record);
            // Races the new thread's own start-up priority step.
            if (round % 4 == 0)
                record.thread.SetPriority(round % 8 == 0 ? kLowestPriority : kNormalPriority);
        }
        for (Record& record : records)
        {
            record.thread.WaitForExit();
            EXPECT_FALSE(record.thread.IsRunning());
        }
        watchdog.Progress();
    }
    // The observer is joined before the records are destroyed, since it reads them until it sees
    // the flag.
    stop = true;
    observer.join();
    EXPECT_EQ(calls, kRecords * kRounds);
}
