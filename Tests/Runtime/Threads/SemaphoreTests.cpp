#include "Runtime/Threads/Semaphore.h"

#include "Runtime/Threads/Thread.h"
#include "Tests/Runtime/Threads/ThreadTestSupport.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
struct BlockedWaiter
{
    Semaphore* semaphore = nullptr;
    std::atomic<bool> started{false};
    std::atomic<bool> passed{false};
};

void* WaitOnce(void* userData)
{
    BlockedWaiter& waiter = *static_cast<BlockedWaiter*>(userData);
    waiter.started = true;
    waiter.semaphore->WaitForSignal();
    waiter.passed = true;
    return nullptr;
}
} // namespace

TEST(Semaphore, EachSignalWakesAWaitingThreadEvenAtTheCeiling)
{
    Watchdog watchdog(30, "signals to blocked waiters");
    Semaphore semaphore(0, 1);
    constexpr int kWaiters = 3;
    std::atomic<int> arrived{0};
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.emplace_back([&] {
            arrived.fetch_add(1);
            semaphore.WaitForSignal();
            passed.fetch_add(1);
        });
    ASSERT_TRUE(WaitUntil([&] { return arrived.load() == kWaiters; }));
    // Gives the threads time to block; the signals hold either way, as one that finds no
    // waiter raises the count and the late waiter takes it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    // Back to back, before any woken waiter has run: each goes to a waiter of its own.
    for (int i = 0; i < kWaiters; ++i)
        EXPECT_TRUE(semaphore.Signal()) << i;
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(passed.load(), kWaiters);

    // Nobody waits: the count rises to its ceiling and no further.
    EXPECT_TRUE(semaphore.Signal());
    EXPECT_FALSE(semaphore.Signal());
    semaphore.WaitForSignal();
    EXPECT_TRUE(semaphore.Signal());
}

TEST(Semaphore, CancelledWaiterTakesNoLaterSignal)
{
    Watchdog watchdog(30, "a cancelled waiter");
    Semaphore semaphore(0, 1);
    BlockedWaiter cancelled;
    cancelled.semaphore = &semaphore;
    Thread thread;
    thread.Run(WaitOnce, &cancelled);
    ASSERT_TRUE(WaitUntil([&] { return cancelled.started.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        CapturedOutput output;
        thread.Kill();
        thread.WaitForExit();
    }
    EXPECT_FALSE(cancelled.passed);

    // The cancelled thread no longer counts as waiting: the first signal raises the count,
    // the second meets the ceiling, and a new waiter passes on the kept signal.
    EXPECT_TRUE(semaphore.Signal());
    EXPECT_FALSE(semaphore.Signal());
    BlockedWaiter next;
    next.semaphore = &semaphore;
    std::thread waiter(WaitOnce, &next);
    waiter.join();
    EXPECT_TRUE(next.passed);
}
