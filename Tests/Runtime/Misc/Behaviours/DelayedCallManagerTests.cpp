/*
 * Runs the delayed call manager against a clock that the tests move by hand, and logs each
 * callback and clean-up in order. NextFrame advances the clock and the time manager, while Pass
 * runs one update for a given mode without moving time, so several passes can fall in the same
 * frame. A call runs when its mode matches the pass and its time has come; afterwards it is
 * cleaned up or, if it repeats, armed again. User data belongs to the fixture, and the clean-up
 * only logs.
 */
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Tests/TestSupport/ObjectModelForTests.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The time that TestClock reports, in seconds. It moves only in SetUp and NextFrame, which makes
// due times repeatable.
double gRealClock = 0.0;

double TestClock()
{
    return gRealClock;
}

// What ran, in order: "<tag>" for callbacks, "cleanup <tag>" for clean-ups.
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

// A call's user data: its tag and an optional action run by the callback.
struct Work
{
    std::string tag;
    std::function<void()> action;
};

void RecordCall(Object*, void* userData)
{
    Work& work = *static_cast<Work*>(userData);
    // The tag is logged before the action runs, so whatever the action causes, such as the
    // clean-up of a cancelled call, appears after it.
    Log().push_back(work.tag);
    if (work.action)
        work.action();
}

// Has its own address so that queries and cancellations can be tested for telling callbacks apart.
void OtherCallback(Object*, void* userData)
{
    Log().push_back("other " + static_cast<Work*>(userData)->tag);
}

void RecordCleanup(void* userData)
{
    Log().push_back("cleanup " + static_cast<Work*>(userData)->tag);
}

// Predicate for queries and cancellations: the first argument is the user data of a scheduled
// call, the second is what the query passed in.
bool TagIs(void* userData, void* tag)
{
    return static_cast<Work*>(userData)->tag == *static_cast<std::string*>(tag);
}

class DelayedCallManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModelForTests();
        Log().clear();
        gRealClock = 10.0;

        m_Time = static_cast<TimeManager*>(
            CreateObjectOfClass(TimeManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        // The test clock goes in before the restart, so level time follows gRealClock from the
        // beginning.
        m_Time->SetRealtimeClock(&TestClock);
        m_Time->RestartLevelTime();
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        m_Calls = static_cast<DelayedCallManager*>(
            CreateObjectOfClass(DelayedCallManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        SetManagerInContext(ManagerContext::kDelayedCallManager, m_Calls);
        // The restart frame and the resume-step frame; from here frames follow the clock.
        NextFrame(0.0);
        NextFrame(0.0);

        m_Target = CreateObjectOfClass(GameObject::kClassID, 0, nullptr, ObjectCreationMode::Registered);
        // Kept apart from the pointer, because tests destroy the target and then ask by ID whether
        // it still exists.
        m_TargetID = m_Target->GetInstanceID();
    }

    void TearDown() override
    {
        DestroySingleObject(dynamic_instanceID_cast<Object>(m_TargetID));
        // Asks the context instead of using m_Calls, as one test has already destroyed the manager
        // by this point.
        DestroySingleObject(GetDelayedCallManager());
        DestroySingleObject(m_Time);
    }

    void NextFrame(double seconds)
    {
        gRealClock += seconds;
        m_Time->Update();
    }

    Work* NewWork(const std::string& tag, std::function<void()> action = nullptr)
    {
        // The fixture owns each Work, and its address stays the same when the vector grows. The
        // data outlives TearDown, where destroying the manager may still run clean-ups that read
        // the tags.
        m_Work.push_back(std::make_unique<Work>(Work{tag, std::move(action)}));
        return m_Work.back().get();
    }

    // Schedules a call on the target with RecordCleanup attached. A repeat rate of 0 makes it a
    // one-shot.
    void Schedule(const std::string& tag, float delay, int mode, float repeatRate = 0.0f,
                  std::function<void()> action = nullptr)
    {
        m_Calls->Schedule(&RecordCall, m_TargetID, delay, NewWork(tag, std::move(action)), repeatRate, &RecordCleanup,
                          mode);
    }

    std::vector<std::string> Pass(int mode)
    {
        Log().clear();
        m_Calls->Update(mode);
        return Log();
    }

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    Object* m_Target = nullptr;
    std::int32_t m_TargetID = 0;
    std::vector<std::unique_ptr<Work>> m_Work;
};

typedef std::vector<std::string> LogList;

TEST_F(DelayedCallManagerTest, OneShotCallsRunInTheirPassesOnceDueThenCleanUp)
{
    Schedule("fixed", 0.0f, DelayedCallManager::kRunFixedFrameRate);
    Schedule("later", 0.5f, DelayedCallManager::kRunDynamicFrameRate);
    // Neither call runs: "fixed" is due but belongs to another pass, and "later" belongs to this
    // one but is not due.
    EXPECT_EQ(Pass(DelayedCallManager::kRunDynamicFrameRate), LogList{});
    EXPECT_EQ(Pass(DelayedCallManager::kRunFixedFrameRate), (LogList{"fixed", "cleanup fixed"}));
    EXPECT_EQ(Pass(DelayedCallManager::kRunFixedFrameRate), LogList{});

    NextFrame(0.25);
    EXPECT_EQ(Pass(DelayedCallManager::kRunDynamicFrameRate), LogList{});
    // Two frames of 0.25 s bring the time to exactly 0.5 s after scheduling, which is enough.
    NextFrame(0.25);
    EXPECT_EQ(Pass(DelayedCallManager::kRunDynamicFrameRate), (LogList{"later", "cleanup later"}));
    EXPECT_EQ(m_Calls->GetCallCount(), 0u);
}

TEST_F(DelayedCallManagerTest, ACallScheduledDuringAPassWaitsForALaterPass)
{
    const int update = DelayedCallManager::kRunDynamicFrameRate;
    // The inner call is due at once, yet the running pass must leave it alone. Otherwise a call
    // that kept scheduling itself without delay would never let the pass end.
    Schedule("outer", 0.0f, update, 0.0f, [&] { Schedule("inner", 0.0f, update); });
    EXPECT_EQ(Pass(update), (LogList{"outer", "cleanup outer"}));
    // The pass after "LateUpdate" of the same frame.
    EXPECT_EQ(Pass(update), (LogList{"inner", "cleanup inner"}));
}

TEST_F(DelayedCallManagerTest, WaitingForTheNextFrameSkipsTheRestOfThisOne)
{
    const int update = DelayedCallManager::kRunDynamicFrameRate;
    Schedule("next frame", 0.0f, update | DelayedCallManager::kWaitForNextFrame);
    EXPECT_EQ(Pass(update), LogList{});
    EXPECT_EQ(Pass(update), LogList{});
    NextFrame(0.01);
    EXPECT_EQ(Pass(update), (LogList{"next frame", "cleanup next frame"}));
}

TEST_F(DelayedCallManagerTest, EqualDueTimesRunInSchedulingOrder)
{
    for (const char* tag : {"a", "b", "c", "d"})
        Schedule(tag, 0.0f, DelayedCallManager::kRunDynamicFrameRate);
    // Scheduled last, but its negative delay puts its due time before the others, so it runs
    // first.
    Schedule("early", -5.0f, DelayedCallManager::kRunDynamicFrameRate);
    NextFrame(0.01);
    EXPECT_EQ(Pass(DelayedCallManager::kRunDynamicFrameRate),
              (LogList{"early", "cleanup early", "a", "cleanup a", "b", "cleanup b", "c", "cleanup c", "d",
                       "cleanup d"}));
}

TEST_F(DelayedCallManagerTest, ARepeatingCallRunsOncePerPassHoweverFarBehind)
{
    const int update = DelayedCallManager::kRunDynamicFrameRate;
    Schedule("tick", 0.1f, update, 0.1f);
    NextFrame(0.3);
    NextFrame(0.3);
    // About 0.6 s have gone by and the call was due at 0.1 s, so it is several periods behind.
    // Each pass still runs it once, and no clean-up is logged because the call stays scheduled.
    EXPECT_EQ(Pass(update), LogList{"tick"});
    EXPECT_EQ(Pass(update), LogList{"tick"});
    EXPECT_EQ(m_Calls->GetCallCount(), 1u);

    // A download's completion check: due at once, repeating backwards, once per frame.
    m_Calls->CancelScheduled(m_TargetID, &RecordCall);
    Log().clear();
    // With a negative rate each re-arming moves the due time further into the past, so the call is
    // always due. The wait flag is what holds it to one run per frame.
    Schedule("poll", 0.0f, update | DelayedCallManager::kWaitForNextFrame, -1.0f);
    Schedule("after", 0.0f, update);
    NextFrame(0.01);
    EXPECT_EQ(Pass(update), (LogList{"poll", "after", "cleanup after"}));
    EXPECT_EQ(Pass(update), LogList{});
    NextFrame(0.01);
    EXPECT_EQ(Pass(update), LogList{"poll"});
}

// Asked without delay during "Update", a repeating call runs in the pass after "Update"
// of the same frame, then once each period from the time it was asked; it does not make
// up for periods before that time.
TEST_F(DelayedCallManagerTest, ARepeatingCallWithoutDelayRunsAtOnceThenEveryPeriod)
{
    // Both bits are set, so the call may run in either kind of pass; this test makes only update
    // passes.
    const int invoke = DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate;
    const int update = DelayedCallManager::kRunDynamicFrameRate;
    EXPECT_EQ(Pass(DelayedCallManager::kRunStartupFrame), LogList{});
    Schedule("tick", 0.0f, invoke, 0.22f);
    EXPECT_EQ(Pass(update), LogList{"tick"});
    EXPECT_EQ(Pass(update), LogList{});

    // Frames 0.1 s apart: due again 0.22 s and 0.44 s after it was asked.
    std::vector<LogList> frames;
    // Two passes per frame are merged into one entry. The frames end at 0.1 to 0.6 s, so 0.22 is
    // first reached at 0.3 and 0.44 at 0.5, while the next due time of 0.66 lies past the last
    // frame.
    for (int frame = 0; frame < 6; ++frame)
    {
        NextFrame(0.1);
        LogList ran = Pass(update);
        const LogList late = Pass(update);
        ran.insert(ran.end(), late.begin(), late.end());
        frames.push_back(ran);
    }
    EXPECT_EQ(frames, (std::vector<LogList>{{}, {}, {"tick"}, {}, {"tick"}, {}}));

    // After a slow frame it catches up at most once per pass.
    NextFrame(1.0);
    EXPECT_EQ(Pass(update), LogList{"tick"});
    EXPECT_EQ(Pass(update), LogList{"tick"});
    EXPECT_EQ(m_Calls->GetCallCount(), 1u);
}

TEST_F(DelayedCallManagerTest, ARepeatingCallCatchesUpPastLaterCallsInOnePass)
{
    const int update = DelayedCallManager::kRunDynamicFrameRate;
    // Counting from here, the call due at 0.01 is armed again for 0.21, behind "mark" but still
    // within the 0.3 s that have passed, and then for 0.41, which is too late for this pass.
    Schedule("tick", 0.01f, update, 0.2f);
    Schedule("mark", 0.05f, update);
    NextFrame(0.3);
    // Re-armed, the call sorts after "mark" and is still due, so the pass reaches it again;
    // the next re-arming is no longer due.
    EXPECT_EQ(Pass(update), (LogList{"tick", "mark", "cleanup mark", "tick"}));
    // Re-armed before the call it came after, it waits for the next pass.
    m_Calls->CancelScheduled(m_TargetID, &RecordCall);
    // With this rate the call is armed again for 0.01, ahead of "mark" at 0.05, so the pass has
    // already gone by its place.
    Schedule("tick", 0.0f, update, 0.01f);
    Schedule("mark", 0.05f, update);
    NextFrame(0.3);
    EXPECT_EQ(Pass(update), (LogList{"tick", "mark", "cleanup mark"}));
}

TEST_F(DelayedCallManagerTest, CallsOfDestroyedObjectsAreDroppedWithTheirCleanUp)
{
    Schedule("orphan", 0.0f, DelayedCallManager::kRunDynamicFrameRate, 0.5f);
    Schedule("once", 0.0f, DelayedCallManager::kRunDynamicFrameRate);
    // Object ID 0 names no object, so this call is dropped in the same way as those of the
    // destroyed target.
    m_Calls->Schedule(&RecordCall, 0, 0.0f, NewWork("nobody"), 0.0f, &RecordCleanup,
                      DelayedCallManager::kRunDynamicFrameRate);
    DestroySingleObject(m_Target);
    m_Target = nullptr;
    NextFrame(0.01);
    // The repeating call is due from the time it was scheduled, the one-shots from before.
    EXPECT_EQ(Pass(DelayedCallManager::kRunDynamicFrameRate),
              (LogList{"cleanup once", "cleanup nobody", "cleanup orphan"}));
    EXPECT_EQ(m_Calls->GetCallCount(), 0u);
}

TEST_F(DelayedCallManagerTest, QueriesAndCancellationMatchObjectCallbackAndPredicate)
{
    Schedule("keep", 1.0f, DelayedCallManager::kRunDynamicFrameRate);
    Schedule("drop", 1.0f, DelayedCallManager::kRunDynamicFrameRate);
    m_Calls->Schedule(&OtherCallback, m_TargetID, 1.0f, NewWork("other"), 0.0f, &RecordCleanup,
                      DelayedCallManager::kRunDynamicFrameRate);

    std::string drop = "drop";
    std::string missing = "missing";
    EXPECT_TRUE(m_Calls->IsScheduled(m_TargetID, &RecordCall));
    EXPECT_FALSE(m_Calls->IsScheduled(m_TargetID + 2, &RecordCall));
    EXPECT_TRUE(m_Calls->IsScheduled(m_TargetID, &RecordCall, &TagIs, &drop));
    EXPECT_FALSE(m_Calls->IsScheduled(m_TargetID, &RecordCall, &TagIs, &missing));

    // The predicate narrows the cancellation to one tag. "keep" has the same object and callback
    // and stays, as does "other", which leaves two calls.
    m_Calls->CancelScheduled(m_TargetID, &RecordCall, &TagIs, &drop);
    EXPECT_EQ(Log(), LogList{"cleanup drop"});
    EXPECT_FALSE(m_Calls->IsScheduled(m_TargetID, &RecordCall, &TagIs, &drop));
    EXPECT_EQ(m_Calls->GetCallCount(), 2u);

    Log().clear();
    // Cancels the calls of either callback in one go. The clean-ups come in the order the calls
    // were scheduled, not in the order of the arguments.
    m_Calls->CancelScheduledPair(m_TargetID, &OtherCallback, &RecordCall);
    EXPECT_EQ(Log(), (LogList{"cleanup keep", "cleanup other"}));
    EXPECT_EQ(m_Calls->GetCallCount(), 0u);
}

TEST_F(DelayedCallManagerTest, CallbacksMayCancelTheCallThePassVisitsNext)
{
    const int update = DelayedCallManager::kRunDynamicFrameRate;
    std::string second = "second";
    Schedule("first", 0.0f, update, 0.0f,
             [&] { m_Calls->CancelScheduled(m_TargetID, &RecordCall, &TagIs, &second); });
    Schedule("second", 0.0f, update);
    Schedule("third", 0.0f, update);
    NextFrame(0.01);
    // The clean-up of "second" falls between "first" and its own clean-up because the cancellation
    // happens inside the callback. The pass then has to go on with "third", although the call it
    // would have visited next is gone.
    EXPECT_EQ(Pass(update), (LogList{"first", "cleanup second", "cleanup first", "third", "cleanup third"}));
}

TEST_F(DelayedCallManagerTest, DestroyAfterDelayDestroysInTheFixedOrUpdatePasses)
{
    DestroyAfterDelay(m_Target, 0.1f);
    NextFrame(0.05);
    m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_NE(dynamic_instanceID_cast<Object>(m_TargetID), nullptr);
    // The time is now 0.11 s, past the 0.1 s delay, so the two passes below leave the object alone
    // because of their mode and not because of the time.
    NextFrame(0.06);
    m_Calls->Update(DelayedCallManager::kRunStartupFrame);
    m_Calls->Update(DelayedCallManager::kEndOfFrame);
    EXPECT_NE(dynamic_instanceID_cast<Object>(m_TargetID), nullptr);
    m_Calls->Update(DelayedCallManager::kRunFixedFrameRate);
    EXPECT_EQ(dynamic_instanceID_cast<Object>(m_TargetID), nullptr);
    m_Target = nullptr;

    DestroyAfterDelay(nullptr, 0.0f);
    // A null object still takes up a scheduled call, which the next update pass removes.
    EXPECT_EQ(m_Calls->GetCallCount(), 1u);
    NextFrame(0.01);
    m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_EQ(m_Calls->GetCallCount(), 0u);
}

TEST_F(DelayedCallManagerTest, DestroyingTheManagerReleasesTheUserDataOfRemainingCalls)
{
    Schedule("pending", 5.0f, DelayedCallManager::kRunDynamicFrameRate);
    // This call has null user data, which RecordCleanup could not read. The single log entry below
    // shows that the manager does not run the clean-up for it.
    m_Calls->Schedule(&RecordCall, m_TargetID, 5.0f, nullptr, 0.0f, &RecordCleanup,
                      DelayedCallManager::kRunDynamicFrameRate);
    DestroySingleObject(m_Calls);
    m_Calls = nullptr;
    EXPECT_EQ(Log(), LogList{"cleanup pending"});
    EXPECT_EQ(GetDelayedCallManager(), nullptr);
}

TEST_F(DelayedCallManagerTest, NothingOfTheManagerIsStored)
{
    EXPECT_STREQ(m_Calls->GetName(), "DelayedCallManager");
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0, m_Calls, 0);
    m_Calls->VirtualTransfer(builder);
    EXPECT_EQ(tree.m_Name, "Base");
    EXPECT_EQ(tree.typeName, "GlobalGameManager");
    EXPECT_TRUE(tree.children.empty());
}
} // namespace
