/*
 * Checks the lifetime rules of an asynchronous operation: its reference count decides when it is
 * deleted, and a coroutine callback attached to it is resumed at most once while its data is
 * cleaned up exactly once. A small subclass reports its own destruction, and recording callbacks
 * count resumes and clean-ups.
 */
#include "Runtime/Misc/Loading/AsyncOperation.h"

#include "Tests/Runtime/Misc/Loading/PreloadTestSupport.h"
#include "Tests/Runtime/Misc/Loading/UnloadTestClasses.h"

#include <gtest/gtest.h>

namespace
{
class TrackedOperation : public AsyncOperation
{
public:
    explicit TrackedOperation(bool& deleted) : m_Deleted(deleted) {}

protected:
    ~TrackedOperation() override { m_Deleted = true; }

private:
    // Refers to a flag outside the operation, since the flag is read after the operation has been
    // deleted.
    bool& m_Deleted;
};

TEST(AsyncOperation, TheLastReleaseDeletesIt)
{
    bool deleted = false;
    AsyncOperation* operation = new TrackedOperation(deleted);
    EXPECT_EQ(operation->GetReferenceCount(), 1);
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(operation->GetProgress(), 0.0f);
    // The base has no queue priority.
    operation->SetPriority(7);
    EXPECT_EQ(operation->GetPriority(), 0);

    // The count goes from 1 to 2 and back to 1, which must not delete; the next Release brings it
    // to 0 and does.
    operation->Retain();
    operation->Release();
    EXPECT_FALSE(deleted);
    operation->Release();
    EXPECT_TRUE(deleted);
}

TEST(AsyncOperation, CoroutineIsResumedAtMostOnceAndCleanedUpExactlyOnce)
{
    EnsureUnloadTestClasses();
    UnloadAsset& owner = NewTestObject<UnloadAsset>("Owner");
    bool deleted = false;
    AsyncOperation* operation = new TrackedOperation(deleted);

    CoroutineRecord alive;
    operation->SetCoroutineCallback(&RecordResume, &owner, &alive, &RecordCleanup);
    operation->InvokeCoroutine();
    // The repeated call must find nothing left to resume, and the clean-up after it nothing left
    // to release.
    operation->InvokeCoroutine();
    operation->CleanupCoroutine();
    EXPECT_EQ(alive.resumed, 1);
    EXPECT_EQ(alive.owner, &owner);
    EXPECT_EQ(alive.cleanedUp, 1);

    // An owner that no longer exists is not resumed; its data is still released.
    CoroutineRecord gone;
    operation->SetCoroutineCallback(&RecordResume, &owner, &gone, &RecordCleanup);
    DestroySingleObject(&owner);
    operation->InvokeCoroutine();
    EXPECT_EQ(gone.resumed, 0);
    EXPECT_EQ(gone.cleanedUp, 1);

    CoroutineRecord dropped;
    operation->SetCoroutineCallback(&RecordResume, nullptr, &dropped, &RecordCleanup);
    operation->CleanupCoroutine();
    // Cleaning up first also cancels the resume, so this call does nothing.
    operation->InvokeCoroutine();
    EXPECT_EQ(dropped.resumed, 0);
    EXPECT_EQ(dropped.cleanedUp, 1);

    operation->Release();
}
} // namespace
