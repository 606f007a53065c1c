/*
 * Drives the preload manager from the main thread while its loading thread runs queued operations,
 * and checks order, locking, shutdown and reference counts. Most tests use the fixture's own
 * manager, with recording operations that note which thread ran them; the cleanup test goes
 * through the global manager instead. The usual path is to queue, attach a coroutine callback,
 * start, wait with or without stepping, stop, and then release the caller's reference. Stopping
 * comes before the final reference counts are read, because the loading thread holds references of
 * its own while it works.
 */
#include "Runtime/Misc/Loading/PreloadManager.h"

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Misc/Loading/BackgroundLoadOperation.h"
#include "Tests/Runtime/Misc/Loading/PreloadTestSupport.h"
#include "Tests/Runtime/Misc/Loading/UnloadTestClasses.h"

#include <gtest/gtest.h>

namespace
{
using Names = std::vector<std::string>;

// The order log is declared before the manager, so it is destroyed after it. Operations keep a
// reference to that log and write to it on the loading thread.
class PreloadManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureUnloadTestClasses(); }

    // The pointer stays usable after the manager has let go of the operation, because the caller
    // keeps one reference and has to release it at the end of the test.
    RecordingOperation* Queue(const std::string& name, int priority, bool mainThreadPart = false)
    {
        RecordingOperation* operation = new RecordingOperation(name, m_Order, mainThreadPart);
        operation->SetPriority(priority);
        m_Manager.AddToQueue(operation);
        return operation;
    }

    RunOrder m_Order;
    PreloadManager m_Manager;
};

TEST_F(PreloadManagerTest, RunsTheHighestPriorityFirstAndTheEarliestAmongEquals)
{
    UnloadAsset& owner = NewTestObject<UnloadAsset>("Waiter");
    // Elements of a braced list are evaluated from left to right, so this is also the queueing
    // order. The tie between the two operations of priority 5 depends on it.
    RecordingOperation* operations[] = {Queue("first 0", 0), Queue("first 5", 5), Queue("second 5", 5)};
    CoroutineRecord records[3];
    // Attached before the start, so no operation can finish while it still lacks its callback.
    for (int i = 0; i < 3; ++i)
        operations[i]->SetCoroutineCallback(&RecordResume, &owner, &records[i], &RecordCleanup);
    EXPECT_TRUE(m_Manager.IsLoadingOrQueued());

    m_Manager.Start();
    EXPECT_EQ(m_Manager.GetThreadPriority(), kBelowNormalPriority);
    // The wait has to step the manager, and it counts resumes rather than finished operations,
    // since the records are what the checks below read.
    ASSERT_TRUE(StepUntil(m_Manager, [&] {
        return records[0].resumed + records[1].resumed + records[2].resumed == 3;
    }));

    EXPECT_EQ(m_Order.Names(), (Names{"first 5", "second 5", "first 0"}));
    EXPECT_TRUE(WaitUntil([&] { return !m_Manager.IsLoadingOrQueued(); }));
    m_Manager.Stop();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(records[i].cleanedUp, 1);
        EXPECT_EQ(records[i].owner, &owner);
        EXPECT_TRUE(operations[i]->IsDone());
        EXPECT_NE(operations[i]->loadThread.load(), GetCurrentThreadID());
        // The queue and the finished list gave theirs back: only the caller's is left.
        EXPECT_EQ(operations[i]->GetReferenceCount(), 1);
        operations[i]->Release();
    }
    DestroySingleObject(&owner);
}

TEST_F(PreloadManagerTest, StoppingCleansUpQueuedOperationsWithoutResumingThem)
{
    UnloadAsset& owner = NewTestObject<UnloadAsset>("Waiter");
    BackgroundLoadOperation* bundleLoad = new BackgroundLoadOperation(std::vector<std::int32_t>{});
    m_Manager.AddToQueue(bundleLoad);
    CoroutineRecord record;
    // The callback can follow the queueing here because the manager was never started, so nothing
    // takes the operation in between.
    bundleLoad->SetCoroutineCallback(&RecordResume, &owner, &record, &RecordCleanup);

    m_Manager.Stop();
    // A second stop must not clean up again: the count below stays at 1.
    m_Manager.Stop();

    EXPECT_EQ(record.resumed, 0);
    EXPECT_EQ(record.cleanedUp, 1);
    EXPECT_FALSE(bundleLoad->IsDone());
    EXPECT_EQ(bundleLoad->GetReferenceCount(), 1);
    EXPECT_FALSE(m_Manager.IsLoadingOrQueued());
    bundleLoad->Release();

    // A bundle load with nothing to read is complete from the start.
    BackgroundLoadOperation* nothingToRead = BackgroundLoadOperation::CreateCompleted();
    EXPECT_TRUE(nothingToRead->IsDone());
    EXPECT_EQ(nothingToRead->GetProgress(), 1.0f);
    nothingToRead->Release();
    DestroySingleObject(&owner);
}

TEST_F(PreloadManagerTest, TheMainThreadRunsAnOperationsMainPartWhileWaitingForTheIntegrationLock)
{
    m_Manager.Start();
    RecordingOperation* operation = Queue("level", 0, true);
    // Waits without stepping, since a step could already run the main part. The operation sets its
    // flag on the loading thread but does not finish there, as it was queued with a main thread
    // part.
    ASSERT_TRUE(WaitUntil([&] { return operation->started.load(); }));
    // The loading thread holds the integration lock until the main thread has done its part.
    EXPECT_TRUE(m_Manager.IsLoadingOrQueued());
    EXPECT_FALSE(operation->IsDone());

    // Both threads would wait for each other if this call merely blocked. It runs the pending main
    // part on this thread first, which lets the loading thread give up the lock.
    m_Manager.AcquireIntegrationLock();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->mainThread.load(), GetCurrentThreadID());
    EXPECT_NE(operation->loadThread.load(), GetCurrentThreadID());
    // Held by this thread only: nothing loads meanwhile.
    EXPECT_FALSE(m_Manager.IsLoadingOrQueued());
    m_Manager.ReleaseIntegrationLock();

    m_Manager.Stop();
    EXPECT_EQ(operation->GetReferenceCount(), 1);
    operation->Release();
}

TEST_F(PreloadManagerTest, StoppingWhileTheMainThreadHoldsTheIntegrationLockReturnsTheTakenOperation)
{
    // Taken before the start, so the loading thread cannot get the lock before this thread does.
    m_Manager.AcquireIntegrationLock();
    m_Manager.Start();
    RecordingOperation* operation = Queue("blocked", 0);
    CoroutineRecord record;
    operation->SetCoroutineCallback(&RecordResume, nullptr, &record, &RecordCleanup);
    // Taken from the queue; the loading thread now waits for the lock this thread holds.
    ASSERT_TRUE(WaitUntil([&] { return !m_Manager.IsLoadingOrQueued(); }));

    // Has to return although this thread still holds the lock, so the loading thread must abandon
    // its wait. The operation is cleaned up without having run.
    m_Manager.Stop();

    EXPECT_FALSE(m_Manager.IsThreadRunning());
    EXPECT_FALSE(operation->started.load());
    EXPECT_EQ(record.cleanedUp, 1);
    EXPECT_EQ(operation->GetReferenceCount(), 1);
    m_Manager.ReleaseIntegrationLock();
    operation->Release();
}

TEST(PreloadManagerBudget, IntegrationTimePerFrameFollowsTheLoadingPriority)
{
    // Priorities without a budget of their own, here 3 and -1, get the same 4 ms as priority 1.
    const std::pair<int, double> cases[] = {{0, 0.002}, {1, 0.004}, {2, 0.010}, {3, 0.004}, {4, 0.050}, {-1, 0.004}};
    for (const auto& [priority, seconds] : cases)
        EXPECT_DOUBLE_EQ(PreloadManager::GetIntegrationTimeBudget(priority), seconds) << priority;
}

TEST_F(PreloadManagerTest, TheCleanupOperationUnloadsUnreferencedAssetsOnTheMainThread)
{
    UnloadTexture& unused = NewTestObject<UnloadTexture>("Unused");
    // Copied now because the object is gone by the time of the lookup.
    const std::int32_t unusedID = unused.GetInstanceID();
    UnloadAsset& kept = NewTestObject<UnloadAsset>("Kept");
    // Nothing in this test refers to either object; the one given hide flags is expected to
    // survive.
    kept.SetHideFlags(4);

    UnusedAssetsCleanupOperation* operation = QueueUnusedAssetsCleanupOperation();
    EXPECT_EQ(operation->GetProgress(), 0.0f);
    GetPreloadManager().Start();
    ASSERT_TRUE(StepUntil(GetPreloadManager(), [&] { return operation->IsDone(); }));
    GetPreloadManager().Stop();

    EXPECT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(unusedID), nullptr);
    EXPECT_NE(FindLoadedObjectByInstanceIDUnlocked(kept.GetInstanceID()), nullptr);
    operation->Release();
    DestroySingleObject(&kept);
}
} // namespace
