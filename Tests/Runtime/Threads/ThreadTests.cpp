/*
 * Covers the life cycle of Thread, its priorities, the conversion of sleep times and thread ids.
 * Most entry functions share a Probe with the test: they set started once they are inside the
 * entry, and then loop until asked to quit, sleep until cancelled, or wait for release and record
 * their nice value. Expected error reports are compared as whole console text, with the source
 * line number, so moving the reporting code in Thread.cpp changes what these tests must expect.
 */
#include "Runtime/Threads/Thread.h"

#include "Tests/Runtime/Threads/ThreadTestSupport.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <sys/resource.h>

namespace
{
struct Probe
{
    Thread* thread = nullptr;
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> unwound{false};
    // Outside the nice range of -20 to 19, so a value that was never recorded cannot pass for a
    // real one.
    std::atomic<int> nice{-100};
    std::atomic<ThreadID> id{0};
};

// On Linux, PRIO_PROCESS with a kernel thread id reads the nice value of that one thread, so the
// id must be the kernel's and not a pthread handle.
int CurrentNice()
{
    return getpriority(PRIO_PROCESS, id_t(GetCurrentThreadID()));
}

void* ReturnUserData(void* userData)
{
    *static_cast<int*>(userData) += 1;
    return userData;
}

// Needs probe.thread set before Run, as the loop asks that Thread for its quit flag.
void* LoopUntilQuit(void* userData)
{
    Probe& probe = *static_cast<Probe*>(userData);
    probe.started = true;
    while (!probe.thread->IsQuitSignaled())
        ThreadSleep(0.001);
    return nullptr;
}

// SleepForever never returns, so there this destructor can run only when cancellation unwinds the
// stack. The flag thereby tells an unwound thread from one that merely stopped.
struct SetOnUnwind
{
    std::atomic<bool>& flag;
    ~SetOnUnwind() { flag = true; }
};

// Ignores the quit flag: only cancellation ends it.
void* SleepForever(void* userData)
{
    Probe& probe = *static_cast<Probe*>(userData);
    SetOnUnwind marker{probe.unwound};
    probe.started = true;
    for (;;)
        ThreadSleep(0.001);
    return nullptr;
}

void* RecordNiceWhenReleased(void* userData)
{
    Probe& probe = *static_cast<Probe*>(userData);
    probe.id = GetCurrentThreadID();
    probe.started = true;
    // WaitUntil gives up after its default 10 seconds, and the nice value is then recorded anyway.
    WaitUntil([&] { return probe.release.load(); });
    probe.nice = CurrentNice();
    return nullptr;
}
} // namespace

TEST(Thread, RunsEntryAndCanRunAgainAfterWait)
{
    Thread thread;
    EXPECT_FALSE(thread.IsRunning());
    int calls = 0;
    // The count carries over from round to round, so calls == round shows that each Run made one
    // call of the entry.
    for (int round = 1; round <= 3; ++round)
    {
        Watchdog watchdog(30, "Thread run and wait");
        thread.Run(ReturnUserData, &calls);
        thread.WaitForExit();
        EXPECT_FALSE(thread.IsRunning());
        EXPECT_EQ(calls, round);
    }
}

TEST(Thread, WaitForExitAsksLoopingThreadToQuit)
{
    Watchdog watchdog(30, "WaitForExit of a polling thread");
    Thread thread;
    Probe probe;
    probe.thread = &thread;
    thread.Run(LoopUntilQuit, &probe);
    // Once the entry is known to be looping, the two checks that follow cannot race with the
    // thread's start or end.
    ASSERT_TRUE(WaitUntil([&] { return probe.started.load(); }));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitSignaled());
    thread.WaitForExit();
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, KillCancelsBlockedThreadAndUnwindsIt)
{
    Watchdog watchdog(30, "Kill of a sleeping thread");
    Thread thread;
    Probe probe;
    thread.Run(SleepForever, &probe);
    ASSERT_TRUE(WaitUntil([&] { return probe.started.load(); }));

    // Capturing begins before Kill, so the report is caught whichever of the two calls makes it.
    CapturedOutput output;
    thread.Kill();
    thread.WaitForExit();
    // A killed entry never returns, so the flag it would clear is still set.
    EXPECT_EQ(output.Text(), ThreadsReport("Thread shouldn't be running anymore", "Thread", 159));
    EXPECT_TRUE(probe.unwound);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, DestroyedWhileRunningReportsIt)
{
    // Outlives the test: the released thread still unwinds after the record is gone.
    static Probe probe;
    // Static storage keeps its values when the test is repeated in one process, so the flags are
    // set back before each start.
    probe.started = false;
    probe.unwound = false;
    Thread* thread = new Thread;
    thread->Run(SleepForever, &probe);
    ASSERT_TRUE(WaitUntil([&] { return probe.started.load(); }));
    thread->Kill();

    CapturedOutput output;
    // Kill alone does not count as cleaning up: WaitForExit was not called, so the destructor
    // reports the thread.
    delete thread;
    EXPECT_EQ(output.Text(), ThreadsReport("Thread was not cleaned up!", "Thread", 191));
    EXPECT_TRUE(WaitUntil([&] { return probe.unwound.load(); }));
}

TEST(Thread, SystemPriorityMapping)
{
    EXPECT_EQ(GetSystemThreadPriority(kNormalPriority), 0);
    // Lower nice values run sooner.
    EXPECT_GT(GetSystemThreadPriority(kLowestPriority), GetSystemThreadPriority(kBelowNormalPriority));
    EXPECT_GT(GetSystemThreadPriority(kBelowNormalPriority), GetSystemThreadPriority(kNormalPriority));
    EXPECT_GT(GetSystemThreadPriority(kNormalPriority), GetSystemThreadPriority(kHighestPriority));
    for (int offScale : {3, 5, -1, 7})
        EXPECT_EQ(GetSystemThreadPriority(offScale), offScale) << offScale;
}

TEST(Thread, PriorityAppliesAtStartAndWhileRunning)
{
    Watchdog watchdog(30, "Thread priorities");
    // Lowering a priority needs no privilege. Without privilege a thread cannot go above the
    // nice value it inherits (a test run under nice); with it, it can.
    const int inherited = CurrentNice();
    // Accepts the mapped value, or the inherited one if the mapping asks for a lower nice value
    // than that. With 10 inherited and 5 mapped, both 5 and 10 pass; with 0 inherited and 5
    // mapped, only 5 does.
    const auto applied = [inherited](int mapped, int observed) {
        return observed == mapped || (mapped < inherited && observed == inherited);
    };
    const int lowest = GetSystemThreadPriority(kLowestPriority);
    const int belowNormal = GetSystemThreadPriority(kBelowNormalPriority);

    Thread atStart;
    Probe startProbe;
    // Released in advance: the priority is set before Run, so the entry has nothing to wait for.
    startProbe.release = true;
    atStart.SetPriority(kBelowNormalPriority);
    EXPECT_EQ(atStart.GetPriority(), kBelowNormalPriority);
    atStart.Run(RecordNiceWhenReleased, &startProbe);
    atStart.WaitForExit();
    EXPECT_PRED2(applied, belowNormal, startProbe.nice.load());

    Thread running;
    Probe runningProbe;
    running.Run(RecordNiceWhenReleased, &runningProbe);
    ASSERT_TRUE(WaitUntil([&] { return runningProbe.started.load(); }));
    // Set while the entry is waiting and before its release, so the nice value is read after the
    // change.
    running.SetPriority(kLowestPriority);
    runningProbe.release = true;
    running.WaitForExit();
    EXPECT_PRED2(applied, lowest, runningProbe.nice.load());
    EXPECT_NE(runningProbe.id, 0u);
    EXPECT_FALSE(IsCurrentThread(runningProbe.id));
}

TEST(ThreadSleep, MillisecondsAreCutToWhole)
{
    // Fractions are dropped and not rounded: 0.0019 s is 1.9 ms and gives 1. Negative times and
    // NaN give 0.
    const struct
    {
        double seconds;
        std::int64_t milliseconds;
    } cases[] = {
        {0.0005, 0}, {0.0, 0}, {0.001, 1}, {0.0019, 1}, {0.25, 250}, {2.0, 2000}, {-1.0, 0}, {std::nan(""), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetSleepMilliseconds(c.seconds), c.milliseconds) << c.seconds;
}

TEST(ThreadID, CurrentThreadIsRecognised)
{
    const ThreadID mainThread = GetCurrentThreadID();
    EXPECT_NE(mainThread, 0u);
    EXPECT_TRUE(IsCurrentThread(mainThread));
    ThreadID otherThread = 0;
    // Starts true, so the check below fails unless the other thread wrote its own answer.
    bool otherSeesMain = true;
    std::thread other([&] {
        otherThread = GetCurrentThreadID();
        otherSeesMain = IsCurrentThread(mainThread);
    });
    other.join();
    EXPECT_NE(otherThread, mainThread);
    EXPECT_FALSE(otherSeesMain);
}
