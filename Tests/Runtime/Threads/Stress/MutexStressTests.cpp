/*
 * Eight threads contend for one mutex, taken either by Lock or by a TryLock loop, and raise two
 * plain counters under it. The counters are not atomic, so a gap in the exclusion can show up as a
 * missing increment in the totals. The inner AutoLock takes the mutex again on the thread that
 * already holds it, so the lock has to count its levels.
 */
#include "Runtime/Threads/Mutex.h"

#include "Tests/Runtime/Threads/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(MutexStress, ContendedNestedLocksProtectTheirData)
{
    Watchdog watchdog(60, "mutex contention");
    const int kThreads = 8;
    const int kRounds = 5000;
    Mutex mutex;
    long counter = 0;
    long nestedCounter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i)
            {
                if ((i + t) % 3 == 0)
                {
                    while (!mutex.TryLock())
                        std::this_thread::yield();
                }
                else
                {
                    mutex.Lock();
                }
                ++counter;
                {
                    Mutex::AutoLock nested(mutex);
                    ++nestedCounter;
                    // The owner always sees its own lock as free.
                    EXPECT_FALSE(mutex.IsLocked());
                }
                mutex.Unlock();
                // Racing probes must never leave the lock held behind them.
                mutex.IsLocked();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, long(kThreads) * kRounds);
    EXPECT_EQ(nestedCounter, long(kThreads) * kRounds);
    // A level left locked by one of the finished threads would make this fail.
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
}
