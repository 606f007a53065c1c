// Coroutines and invokes of script components, and the behaviour and scriptable-object
// bindings, driven from C# test scripts through frames of the time manager, the
// behaviour managers and the delayed-call manager.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/AsyncOperation.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Behaviours/BehaviourManager.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptWrapperLayout.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using testing::HasSubstr;

namespace
{
// MakeScript gives each script this identifier, and it has to equal the third one passed to
// SetAssemblyNames, or the script's class is not looked up in the test assembly.
constexpr const char* kScriptsIdentifier = "Assembly - CSharp.dll";
// Position of the test scripts in the lists passed to SetAssemblyNames. Slot 1 between them and
// the engine assembly is left empty.
constexpr std::size_t kScriptsIndex = 2;
// Each frame advances the clock by this much: five fixed steps of the default 0.02 s.
constexpr double kFrameStep = 0.1;

// An operation whose completion the test decides.
class TestOperation : public AsyncOperation
{
public:
    // Only marks the operation as done. The test calls InvokeCoroutine itself to resume the
    // waiting coroutine.
    void Finish() { SetDone(true); }
};

// Counts entries that contain the text, not occurrences: an entry holding it twice counts once,
// and a longer message that includes the text counts too.
std::size_t CountLogged(const LogRecorder& log, const std::string& text)
{
    std::size_t count = 0;
    for (const LoggedEntry& entry : log.Entries())
    {
        if (entry.message.find(text) != std::string::npos)
            ++count;
    }
    return count;
}
} // namespace

// Tests call methods of a C# script, run frames by hand and compare the words the scripts
// recorded, which Take fetches. The script domain is loaded once for the suite, while the clock,
// managers, script and behaviour are made anew for each test. Time moves only when RunFrame moves
// gTestClock, so due times can be worked out exactly in frames.
class CoroutineTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        s_Manager->SetAssemblyNames({GetEngineAssemblyPath(), "", "Assemblies/CoroutineScripts.dll"},
                                    {kEngineAssemblyIdentifier, "", kScriptsIdentifier});
        // Bit n stands for slot n of the names above. Slot 1 has an empty path, so its bit is
        // cleared and it is left out of the load.
        DynamicBitset mask(3);
        mask.SetAll(true);
        mask.Reset(1);
        // The result is kept rather than asserted here, so that SetUp can stop each test when the
        // scripts did not load.
        s_ReloadResult = s_Manager->ReloadAssembly(mask);
    }

    static void TearDownTestSuite() { s_Manager.reset(); }

    // The order matters: the time manager and its clock come first, then the behaviour managers in
    // the context, and only then the script component, whose first frame needs them all.
    void SetUp() override
    {
        ASSERT_EQ(s_ReloadResult, kReloadAllAssembliesLoaded);
        gTestClock = 100.0;
        m_Time = static_cast<TimeManager*>(
            CreateObjectOfClass(TimeManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        // Replaced before the level time restarts, so that the restart and all later frames read
        // gTestClock instead of the real clock.
        m_Time->SetRealtimeClock(&TestClock);
        m_Time->RestartLevelTime();
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        // Instance IDs are kept instead of pointers, so TearDown can look each manager up and skip
        // one that no longer exists.
        m_Managers.push_back(m_Time->GetInstanceID());
        const std::pair<int, int> managers[] = {
            {ManagerContext::kDelayedCallManager, DelayedCallManager::kClassID},
            {ManagerContext::kBehaviourManager, BehaviourManager::kClassID},
            {ManagerContext::kFixedBehaviourManager, FixedBehaviourManager::kClassID},
            {ManagerContext::kLateBehaviourManager, LateBehaviourManager::kClassID},
        };
        for (const auto& [slot, classID] : managers)
        {
            Object* manager = CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered);
            ASSERT_NE(manager, nullptr);
            SetManagerInContext(slot, manager);
            m_Managers.push_back(manager->GetInstanceID());
        }
        // Valid only after the loop has put the manager into its context slot.
        m_Calls = GetDelayedCallManager();
        // Past the restart frame, so that frames follow the clock.
        m_Time->Update();
        m_Time->Update();

        m_Script = MakeScript("Yielder");
        m_Behaviour = AddScript(MakeGameObject("coroutines"), m_Script);
        ASSERT_NE(m_Behaviour, nullptr);
        ASSERT_NE(m_Behaviour->GetInstance(), nullptr);
        // "Start" and the managers' joins happen in the first frame.
        RunFrame();
        Take();
    }

    // Test objects go first, while the managers they are registered with still exist. The managers
    // follow in reverse order of creation, so the time manager goes last. Releases queued along
    // the way are run at the end and do not spill into the next test.
    void TearDown() override
    {
        DestroyTestObjects(m_Created);
        for (auto it = m_Managers.rbegin(); it != m_Managers.rend(); ++it)
        {
            if (Object* manager = FindLoadedObjectByInstanceIDUnlocked(*it))
                DestroySingleObject(manager);
        }
        RunQueuedMainThreadReleases();
    }

    // The object's name and its class name are the same, which lets ScriptableObject creation find
    // the script by name. All of them are set before AwakeAfterLoad, the step that completes a
    // load.
    MonoScript* MakeScript(const char* className)
    {
        MonoScript* script = static_cast<MonoScript*>(
            CreateObjectOfClass(MonoScript::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        script->SetName(className);
        script->SetScriptClassName(className);
        script->SetAssemblyIdentifier(kScriptsIdentifier);
        script->AwakeAfterLoad(AwakeMode::FromFile);
        m_Created.push_back(script->GetInstanceID());
        return script;
    }

    GameObject& MakeGameObject(const char* name)
    {
        GameObject& gameObject = CreateGameObject(name, nullptr);
        m_Created.push_back(gameObject.GetInstanceID());
        return gameObject;
    }

    // The cast relies on the class ID passed to AddComponent. On failure the error text is
    // reported and null returned, so a caller that goes on to use the result needs its own check.
    MonoBehaviour* AddScript(GameObject& gameObject, MonoScript* script)
    {
        std::string error;
        Component* added = AddComponent(gameObject, MonoBehaviour::kClassID, script, &error);
        EXPECT_NE(added, nullptr) << error;
        return static_cast<MonoBehaviour*>(added);
    }

    // One frame in the player loop's order, with the clock advanced by the step.
    void RunFrame(double step = kFrameStep)
    {
        // The clock has to move before the time manager's Update, which reads it to work out this
        // frame's delta.
        gTestClock += step;
        m_Time->Update();
        m_Calls->Update(DelayedCallManager::kRunStartupFrame);
        // Runs once for each fixed step that has come due, so a 0.1 s frame makes about five
        // passes at 0.02 s and a shorter frame may make none.
        while (m_Time->AdvanceFixedStep())
        {
            GetFixedBehaviourManager()->Update();
            m_Calls->Update(DelayedCallManager::kRunFixedFrameRate);
        }
        GetBehaviourManager()->Update();
        m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate);
        GetLateBehaviourManager()->Update();
        // The same pass as after Update, now following the late behaviours. A coroutine that
        // yields null must still resume only once in the frame, which the first test checks.
        m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate);
        m_Calls->Update(DelayedCallManager::kEndOfFrame);
    }

    // The frame's record without the per-frame methods' marks.
    std::string RunFrameAndTakeSteps()
    {
        RunFrame();
        return TakeWithout({"F", "U", "L"});
    }

    // An instance method of the behaviour's script; an exception fails the test.
    MonoObject* Call(const char* method, std::initializer_list<void*> arguments = {},
                     MonoBehaviour* behaviour = nullptr)
    {
        // Without an explicit behaviour the one made in SetUp is used.
        if (behaviour == nullptr)
            behaviour = m_Behaviour;
        MonoObject* instance = behaviour->GetInstance();
        // Found by name and number of arguments only, so overloads of the scripts with equal
        // counts could not be told apart here.
        MonoMethod* found =
            mono_class_get_method_from_name(mono_object_get_class(instance), method, static_cast<int>(arguments.size()));
        EXPECT_NE(found, nullptr) << method;
        if (found == nullptr)
            return nullptr;
        // mono_runtime_invoke wants a mutable array, while an initializer list is constant.
        // Reference arguments such as strings are the object pointers themselves; value types are
        // passed as the address of the value, as in &delay.
        std::vector<void*> values(arguments);
        MonoObject* exception = nullptr;
        MonoObject* result = mono_runtime_invoke(found, instance, values.data(), &exception);
        EXPECT_EQ(exception, nullptr) << method << " threw";
        return result;
    }

    // A static method of the scripts' "Calls" class.
    MonoObject* CallStatic(const char* method, std::initializer_list<void*> arguments = {})
    {
        return CallStaticExpectingSuccess(s_Manager->GetScriptImage(kScriptsIndex), "", "Calls", method, arguments);
    }

    // T must be the exact managed value type, since the bytes are read without a check. A null box
    // fails the test and gives T() instead of a crash.
    template <class T>
    static T Unbox(MonoObject* boxed)
    {
        EXPECT_NE(boxed, nullptr);
        return boxed != nullptr ? *static_cast<T*>(mono_object_unbox(boxed)) : T();
    }

    static MonoString* Text(const char* text) { return StdStringToScriptString(text); }

    // Fetches the words recorded so far, separated by blanks. Reading also starts the record
    // afresh: the tests count on each call returning only what came after the previous one.
    std::string Take()
    {
        MonoMethod* take = FindMethod(s_Manager->GetScriptImage(kScriptsIndex), "", "Record", "Take", 0);
        EXPECT_NE(take, nullptr);
        if (take == nullptr)
            return "";
        MonoObject* exception = nullptr;
        return ToStdString(reinterpret_cast<MonoString*>(InvokeStatic(take, nullptr, &exception)));
    }

    // Drops whole words that equal a mark. From "F F U b L" with the marks F, U and L, only "b" is
    // left; "fixed" would stay, since no mark equals it.
    std::string TakeWithout(std::initializer_list<std::string> marks)
    {
        std::string kept;
        // The added blank ends the last word, so the loop needs no separate case for it. An empty
        // record becomes one blank, whose empty word is skipped.
        std::string text = Take() + " ";
        for (std::size_t start = 0, end; (end = text.find(' ', start)) != std::string::npos; start = end + 1)
        {
            const std::string word = text.substr(start, end - start);
            if (word.empty() || std::find(marks.begin(), marks.end(), word) != marks.end())
                continue;
            kept += (kept.empty() ? "" : " ") + word;
        }
        return kept;
    }

    // Looks up the behaviour's ID and the resume callback together, so it is true while at least
    // one coroutine of the behaviour has a resume scheduled, without telling which one.
    bool HasPendingResume(const MonoBehaviour& behaviour) const
    {
        return m_Calls->IsScheduled(behaviour.GetInstanceID(), &Coroutine::ResumeCallback);
    }

    static std::unique_ptr<MonoManager> s_Manager;
    static int s_ReloadResult;

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    MonoScript* m_Script = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
    // IDs of objects to destroy in TearDown. Objects that a test has already destroyed may stay in
    // the list.
    std::vector<std::int32_t> m_Created;
    std::vector<std::int32_t> m_Managers;
};

std::unique_ptr<MonoManager> CoroutineTest::s_Manager;
int CoroutineTest::s_ReloadResult = -1;

TEST_F(CoroutineTest, YieldNullResumesOnceEachFrameAfterUpdate)
{
    // The first step runs inside the start call itself, so "a" is recorded before any frame has
    // run.
    ASSERT_NE(Call("ByName", {Text("Nulls")}), nullptr);
    EXPECT_EQ(Take(), "a");
    RunFrame();
    EXPECT_THAT(Take(), HasSubstr("U b L"));
    RunFrame();
    EXPECT_THAT(Take(), HasSubstr("U c L"));
    // The coroutine already ended after "c" in the second frame. The third shows that nothing is
    // resumed any more.
    RunFrame();
    EXPECT_EQ(TakeWithout({"F", "U", "L"}), "");
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().empty());
    EXPECT_FALSE(HasPendingResume(*m_Behaviour));
}

TEST_F(CoroutineTest, WaitForSecondsResumesOnceTheTimeHasPassed)
{
    struct Case
    {
        float seconds;
        int framesUntilResumed;
    };
    // Frames advance by 0.1 s; 0 s still waits for the next frame.
    for (const Case& wait : {Case{0.0f, 1}, Case{0.05f, 1}, Case{0.25f, 3}})
    {
        float seconds = wait.seconds;
        // ByNameWith takes its second argument as an object, so the float has to be boxed rather
        // than passed by address.
        MonoObject* boxed = mono_value_box(mono_domain_get(), s_Manager->GetManagedClassCache().systemSingle, &seconds);
        ASSERT_NE(Call("ByNameWith", {Text("Seconds"), boxed}), nullptr);
        int frames = 0;
        // Counts the frames that record nothing, then stops at the resume. For 0.25 s the frames
        // at 0.1 and 0.2 s are empty and the one at 0.3 s resumes, so frames is 2 and the result
        // 3. The limit of 10 keeps a wait that never ends from hanging the test.
        while (frames < 10 && RunFrameAndTakeSteps().empty())
            ++frames;
        EXPECT_EQ(frames + 1, wait.framesUntilResumed) << wait.seconds;
    }
}

TEST_F(CoroutineTest, FixedEndOfFrameAndOtherYieldsResumeAtTheirPass)
{
    Call("FromEnumerator", {Text("Fixed")});
    RunFrame();
    // The first fixed step of the next frame, before "Update".
    EXPECT_THAT(Take(), testing::StartsWith("F fixed F"));

    Call("FromEnumerator", {Text("EndOfFrame")});
    RunFrame();
    EXPECT_THAT(Take(), testing::EndsWith("U L end"));

    // An object without a waiting rule of its own behaves like null here: it resumes after Update
    // and before the late update.
    Call("FromEnumerator", {Text("AnyObject")});
    RunFrame();
    EXPECT_THAT(Take(), testing::EndsWith("U object L"));
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().empty());
}

TEST_F(CoroutineTest, AWaiterResumesInTheStepInWhichTheOtherFinishes)
{
    // The outer coroutine waits for the inner one, which itself waits a frame. When the inner one
    // finishes it resumes the outer one directly, so both end in the same frame rather than one
    // frame apart.
    Call("ByName", {Text("Outer")});
    EXPECT_EQ(Take(), "outer inner");
    EXPECT_EQ(RunFrameAndTakeSteps(), "inner-done outer-done");
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().empty());
}

TEST_F(CoroutineTest, OnlyOneCoroutineMayWaitForAnother)
{
    LogRecorder log;
    Call("StartTwoWaiters");
    EXPECT_EQ(CountLogged(log, "Another coroutine is already waiting for this coroutine!\nCurrently only one "
                               "coroutine can wait for another coroutine!"),
              1u);
    // The record begins at StartTwoWaiters, hence the leading "inner". Only the first waiter goes
    // on; the second is refused and never records a finish, yet it must not remain in the active
    // list.
    EXPECT_EQ(RunFrameAndTakeSteps(), "inner inner-done first-done");
    RunFrame();
    EXPECT_EQ(TakeWithout({"F", "U", "L"}), "");
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().empty());
}

TEST_F(CoroutineTest, WaitingForAFinishedCoroutineGoesOnInTheNextFrame)
{
    Call("KeepInner");
    // The kept coroutine finishes in this frame, before anyone waits for it. A later waiter has no
    // finish left to wake it, so it must be given a resume of its own.
    RunFrame();
    EXPECT_EQ(TakeWithout({"F", "U", "L"}), "inner inner-done");
    Call("FromEnumerator", {Text("WaitForKept")});
    EXPECT_EQ(RunFrameAndTakeSteps(), "kept-done");
}

TEST_F(CoroutineTest, AnAsynchronousOperationResumesOneCoroutineWhenItCompletes)
{
    LogRecorder log;
    TestOperation* operation = new TestOperation();
    // The managed object holds a reference of its own.
    operation->Retain();
    MonoObject* managed = mono_object_new(mono_domain_get(), s_Manager->GetManagedClassCache().asyncOperation);
    ASSERT_NE(managed, nullptr);
    AsyncOperation* pointer = operation;
    // Writes the native pointer into the first field after the object header, where the bindings
    // read it. This is how a managed operation refers to its native one.
    std::memcpy(reinterpret_cast<unsigned char*>(managed) + managed_layout::kObjectHeaderSize, &pointer,
                sizeof(pointer));

    // The first call takes the operation's single callback, so the second, given the same object,
    // finds it taken and logs the error.
    Call("ByNameWith", {Text("WaitOperation"), managed});
    Call("ByNameWith", {Text("WaitOperation"), managed});
    EXPECT_EQ(CountLogged(log, "This asynchronous operation is already being yielded from another coroutine. An "
                               "asynchronous operation can only be yielded once."),
              1u);
    EXPECT_TRUE(operation->HasCoroutineCallback());
    // The second falls back to the next frame; the first waits for the operation.
    EXPECT_EQ(RunFrameAndTakeSteps(), "operation-done");
    EXPECT_EQ(RunFrameAndTakeSteps(), "");
    operation->Finish();
    // The record is read without running a frame, which shows that the resume happens inside this
    // call.
    operation->InvokeCoroutine();
    EXPECT_EQ(Take(), "operation-done");
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().empty());
    // Gives back the test's own reference. The one retained for the managed object is left with
    // it.
    operation->Release();
}

TEST_F(CoroutineTest, StopCoroutineCancelsOnlyPendingResumesOfCoroutinesStartedByThatName)
{
    Call("ByName", {Text("Looping")});
    Call("FromEnumerator", {Text("Looping")});
    Call("ByName", {Text("Outer")});
    EXPECT_EQ(Take(), "loop loop outer inner");

    Call("StopByName", {Text("Looping")});
    Call("StopByName", {Text("Outer")});
    // The one started from an enumerator has no name; the waiting one has no pending
    // resume and goes on when the coroutine it waits for finishes.
    EXPECT_EQ(RunFrameAndTakeSteps(), "loop inner-done outer-done");
    // The coroutine left is the loop started from an enumerator. The loop started by name was
    // removed by its stop.
    EXPECT_EQ(m_Behaviour->GetActiveCoroutines().size(), 1u);
}

TEST_F(CoroutineTest, StopAllCoroutinesStopsRunningAndWaitingCoroutines)
{
    Call("ByName", {Text("Looping")});
    Call("ByName", {Text("Outer")});
    Take();
    // Unlike stopping by name, this also ends the outer coroutine, which waits for another and has
    // no pending resume.
    Call("StopAll");
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().empty());
    EXPECT_FALSE(HasPendingResume(*m_Behaviour));
    EXPECT_EQ(RunFrameAndTakeSteps(), "");
    EXPECT_EQ(RunFrameAndTakeSteps(), "");
}

TEST_F(CoroutineTest, DeactivatingTheGameObjectStopsItsCoroutines)
{
    Call("ByName", {Text("Looping")});
    Take();
    // The list must be empty as soon as the call returns, not only after the next frame.
    m_Behaviour->GetGameObject()->Deactivate(0);
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().empty());
    EXPECT_EQ(RunFrameAndTakeSteps(), "");
}

TEST_F(CoroutineTest, AnEnumeratorThatEndsAtOnceLeavesNothingBehind)
{
    // The only step runs during the start and the enumerator ends there, so no coroutine object is
    // returned. Both ways of starting do this, and "once once" shows that both bodies ran.
    EXPECT_EQ(Call("FromEnumerator", {Text("Immediate")}), nullptr);
    EXPECT_EQ(Call("ByName", {Text("Immediate")}), nullptr);
    EXPECT_EQ(Take(), "once once");
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().empty());
    EXPECT_FALSE(HasPendingResume(*m_Behaviour));
}

TEST_F(CoroutineTest, AStartedCoroutineIsHeldByItsScriptObject)
{
    MonoObject* started = Call("ByName", {Text("Nulls")});
    Coroutine* record = Coroutine::FromScriptObject(started);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->IsReferencedByScript());
    RunFrame();
    RunFrame();
    // Finished: out of the list, kept for its script object until that lets go.
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().empty());
    // The reference count and the script object's hold are separate: the count may reach zero
    // while the script object still keeps the record alive.
    EXPECT_EQ(record->GetReferenceCount(), 0);
    // The record is freed here, so from now on the test asks only through the managed object and
    // no longer uses the record pointer.
    script_bindings::Coroutine_ReleaseCoroutine(started);
    EXPECT_EQ(Coroutine::FromScriptObject(started), nullptr);
    // A second release finds no record.
    script_bindings::Coroutine_ReleaseCoroutine(started);
}

TEST_F(CoroutineTest, ReleasesFromOtherThreadsWaitForTheMainThread)
{
    // Empties the queue first, so that the count of 1 below comes from this test alone.
    RunQueuedMainThreadReleases();
    MonoObject* started = Call("ByName", {Text("Looping")});
    Coroutine* record = Coroutine::FromScriptObject(started);
    ASSERT_NE(record, nullptr);

    // As the runtime's finalizer thread would.
    std::thread finalizer([started] { script_bindings::Coroutine_ReleaseCoroutine(started); });
    // Joined before the queue is examined, so the release is certain to have been queued by then.
    finalizer.join();
    EXPECT_EQ(GetQueuedMainThreadReleaseCount(), 1u);
    EXPECT_TRUE(record->IsReferencedByScript());

    EXPECT_EQ(RunQueuedMainThreadReleases(), 1u);
    // Still running, so it is only let go: it frees itself once it stops.
    EXPECT_FALSE(record->IsReferencedByScript());
    EXPECT_EQ(m_Behaviour->GetActiveCoroutines().size(), 1u);
    Take();
    EXPECT_EQ(RunFrameAndTakeSteps(), "loop");
    // The last hold goes with this stop and the record frees itself, so the record pointer must
    // not be used after it.
    Call("StopAll");
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().empty());
}

TEST_F(CoroutineTest, StartFailuresAreLoggedAndGiveNull)
{
    LogRecorder log;
    EXPECT_EQ(Call("ByName", {Text("Missing")}), nullptr);
    EXPECT_EQ(CountLogged(log, "Coroutine 'Missing' couldn't be started!"), 1u);

    // Anything that is not an enumerator.
    MonoMethod* startAuto = mono_class_get_method_from_name(s_Manager->GetManagedClassCache().monoBehaviour,
                                                            "StartCoroutine_Auto", 1);
    ASSERT_NE(startAuto, nullptr);
    // mono_runtime_invoke does not check argument types, so a string can be passed where the
    // method expects an enumerator. That reaches the native check, which logs an error and returns
    // null without raising an exception.
    void* notAnEnumerator[] = {Text("text")};
    MonoObject* exception = nullptr;
    EXPECT_EQ(mono_runtime_invoke(startAuto, m_Behaviour->GetInstance(), notAnEnumerator, &exception), nullptr);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(CountLogged(log, "Coroutine couldn't be started!"), 1u);

    // An inactive game object refuses both ways of starting. A start by name puts the name into
    // the message; a start from an enumerator has none to put there.
    m_Behaviour->GetGameObject()->Deactivate(0);
    EXPECT_EQ(Call("ByName", {Text("Nulls")}), nullptr);
    EXPECT_EQ(Call("FromEnumerator", {Text("Nulls")}), nullptr);
    EXPECT_EQ(CountLogged(log, "Coroutine 'Nulls' couldn't be started because the the game object 'coroutines' is "
                               "inactive!"),
              1u);
    EXPECT_EQ(CountLogged(log, "Coroutine couldn't be started because the the game object 'coroutines' is "
                               "inactive!"),
              1u);
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().empty());
}

TEST_F(CoroutineTest, ACoroutineMayDestroyItsOwnBehaviour)
{
    MonoBehaviour* other = AddScript(MakeGameObject("self-destroying"), m_Script);
    // Taken beforehand, because the pointer is dangling once the coroutine has destroyed its
    // behaviour.
    const std::int32_t otherID = other->GetInstanceID();
    Call("ByName", {Text("DestroysItself")}, other);
    // The step continues to its end after the destruction, hence "destroyed". The following frame
    // must not resume it for a behaviour that is gone.
    EXPECT_EQ(RunFrameAndTakeSteps(), "destroying destroyed");
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(otherID), nullptr);
    EXPECT_EQ(RunFrameAndTakeSteps(), "");
}

TEST_F(CoroutineTest, AnExceptionEndsTheCoroutineQuietly)
{
    // Static because the callback is a plain function pointer and its lambda cannot capture. It
    // outlives the test, so it is cleared for a repeated run.
    static std::vector<std::string> exceptions;
    exceptions.clear();
    SetScriptLogCallback([](const std::string& message, const std::string&, int kind) {
        if (kind == kLogKindException)
            exceptions.push_back(message);
    });
    Call("ByName", {Text("Throwing")});
    RunFrame();
    // Removed before the assertions, since a failing ASSERT returns at once and would leave the
    // callback installed for later tests.
    SetScriptLogCallback(nullptr);
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_THAT(exceptions[0], HasSubstr("thrown in a coroutine"));
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().empty());
    EXPECT_FALSE(HasPendingResume(*m_Behaviour));
}

TEST_F(CoroutineTest, InvokeCallsTheMethodOnceAfterTheDelay)
{
    float delay = 0.15f;
    Call("InvokeOnce", {Text("Ping"), &delay});
    EXPECT_TRUE(Unbox<bool>(Call("Invoking", {Text("Ping")})));
    EXPECT_FALSE(Unbox<bool>(Call("Invoking", {Text("Pong")})));
    // With a delay of 0.15 s the frame at 0.1 s is too early, the one at 0.2 s calls the method
    // and the third stays silent.
    EXPECT_EQ(RunFrameAndTakeSteps(), "");
    EXPECT_EQ(RunFrameAndTakeSteps(), "ping");
    EXPECT_EQ(RunFrameAndTakeSteps(), "");
    EXPECT_FALSE(Unbox<bool>(Call("InvokingAny")));
}

TEST_F(CoroutineTest, InvokeRepeatingChecksItsRateBeforeSchedulingAnything)
{
    const std::string refused = "Invoke repeat rate has to be larger than 0.00001F)";
    struct Case
    {
        float rate;
        const char* message;
    };
    // The bound itself is refused, as are negative rates and NaN, while 0.00002 passes. Exactly
    // zero is accepted although it lies below the bound.
    const Case cases[] = {
        {0.000001f, refused.c_str()}, {0.00001f, refused.c_str()}, {-1.0f, refused.c_str()},
        {std::numeric_limits<float>::quiet_NaN(), refused.c_str()}, {0.00002f, ""}, {0.0f, ""},
    };
    for (const Case& rate : cases)
    {
        float delay = 10.0f;
        float value = rate.rate;
        EXPECT_EQ(ToStdString(reinterpret_cast<MonoString*>(Call("InvokeRepeatedly", {Text("Ping"), &delay, &value}))),
                  rate.message)
            << rate.rate;
        // An empty message means the rate was accepted, and only then may a call be scheduled. The
        // cancel below clears it so that the next case starts with none.
        EXPECT_EQ(Unbox<bool>(Call("InvokingAny")), *rate.message == '\0') << rate.rate;
        Call("CancelAll");
    }
}

TEST_F(CoroutineTest, InvokeRepeatingRepeatsUntilCancelled)
{
    // Due at once, then every 0.25 s; frames are 0.1 s apart. Two repeating calls with
    // no delay each run once, not once for every period of some backlog.
    float delay = 0.0f;
    float rate = 0.25f;
    Call("InvokeRepeatedly", {Text("Ping"), &delay, &rate});
    Call("InvokeRepeatedly", {Text("Pong"), &delay, &rate});
    EXPECT_EQ(RunFrameAndTakeSteps(), "ping pong");
    EXPECT_EQ(RunFrameAndTakeSteps(), "");
    // With frames at 0.1, 0.2 and 0.3 s after the request, the first call comes at 0.1 s and the
    // one due at 0.25 s comes at 0.3 s.
    EXPECT_EQ(RunFrameAndTakeSteps(), "ping pong");

    Call("Cancel", {Text("Ping")});
    EXPECT_FALSE(Unbox<bool>(Call("Invoking", {Text("Ping")})));
    EXPECT_TRUE(Unbox<bool>(Call("Invoking", {Text("Pong")})));
    // The next calls are due at 0.5 and 0.75 s, and these frames reach 0.4, 0.5 and 0.6 s. Joining
    // their records gives one "pong" whether rounding puts it in the second or the third frame.
    EXPECT_EQ(RunFrameAndTakeSteps() + RunFrameAndTakeSteps() + RunFrameAndTakeSteps(), "pong");

    Call("CancelAll");
    EXPECT_FALSE(Unbox<bool>(Call("InvokingAny")));
    EXPECT_EQ(RunFrameAndTakeSteps(), "");
}

TEST_F(CoroutineTest, InvokeRepeatingWithoutDelayCallsInTheFrameItWasAskedThenEveryPeriod)
{
    // Asked in "Update": called after "Update" of that frame, then every 0.22 s; frames are
    // 0.1 s apart.
    float rate = 0.22f;
    Call("InvokeRepeatingInNextUpdate", {Text("Ping"), &rate});
    RunFrame();
    // The "U" mark is kept here to show that the call comes after Update in the frame that asked
    // for it.
    EXPECT_EQ(TakeWithout({"F", "L"}), "U ping");
    std::vector<std::string> frames;
    for (int frame = 0; frame < 6; ++frame)
        frames.push_back(RunFrameAndTakeSteps());
    // Calls are due 0.22 and 0.44 s after the first one, so they come in the frames at 0.3 and 0.5
    // s. The next, at 0.66 s, lies beyond the sixth frame at 0.6 s.
    EXPECT_EQ(frames, (std::vector<std::string>{"", "", "ping", "", "ping", ""}));
    Call("CancelAll");
}

TEST_F(CoroutineTest, InvokesOfMissingMethodsAndDestroyedBehavioursCallNothing)
{
    LogRecorder log;
    MonoBehaviour* other = AddScript(MakeGameObject("short-lived"), m_Script);
    float delay = 0.05f;
    Call("InvokeOnce", {Text("Ping"), &delay}, other);
    Call("InvokeOnce", {Text("NoSuchMethod"), &delay});
    RunFrame();
    Take();
    // Scheduled again and then destroyed before the call is due, so the pending call has no
    // behaviour left to run on.
    Call("InvokeOnce", {Text("Ping"), &delay}, other);
    DestroySingleObject(other);
    EXPECT_EQ(RunFrameAndTakeSteps(), "");
    // Neither the unknown method name nor the destroyed behaviour may log anything.
    EXPECT_EQ(log.Entries().size(), 0u);
}

TEST_F(CoroutineTest, BehaviourBindingsRaiseOnDestroyedObjects)
{
    MonoBehaviour* other = AddScript(MakeGameObject("destroyed"), m_Script);
    MonoObject* instance = other->GetInstance();
    // The strong handle keeps the managed object alive after the behaviour that referred to it is
    // destroyed, so the bindings can still be called on it.
    const std::uint32_t handle = mono_gchandle_new(instance, false);
    DestroySingleObject(other);
    EXPECT_EQ(ToStdString(reinterpret_cast<MonoString*>(CallStatic("OnDestroyed", {instance}))),
              "NullReferenceException NullReferenceException NullReferenceException NullReferenceException");
    mono_gchandle_free(handle);
}

TEST_F(CoroutineTest, EnabledReadsAndSetsTheBehaviour)
{
    MonoObject* instance = m_Behaviour->GetInstance();
    EXPECT_TRUE(Unbox<bool>(CallStatic("GetEnabled", {instance})));
    bool off = false;
    CallStatic("SetEnabled", {instance, &off});
    EXPECT_FALSE(m_Behaviour->GetEnabled());
    // Disabling also takes the behaviour off its manager, which is what ends its per-frame calls.
    EXPECT_FALSE(m_Behaviour->IsAddedToManager());
    EXPECT_FALSE(Unbox<bool>(CallStatic("GetEnabled", {instance})));
}

TEST_F(CoroutineTest, ScriptableObjectsAreMadeByNameOrByConstruction)
{
    LogRecorder log;
    MakeScript("Asset");
    MonoObject* byName = CallStatic("Create", {Text("Asset")});
    ASSERT_NE(byName, nullptr);
    Object* made = GetScriptWrapperCachedPtr(byName);
    ASSERT_NE(made, nullptr);
    // No game object owns a scriptable object, so it is listed here for TearDown to destroy.
    m_Created.push_back(made->GetInstanceID());
    EXPECT_TRUE(made->IsDerivedFrom(MonoBehaviour::kClassID));
    // The constructor ran once, with the object already bound.
    EXPECT_EQ(Take(), "constructed");
    CallStatic("MarkDirty", {byName});

    MonoObject* constructed = CallStatic("Construct");
    ASSERT_NE(constructed, nullptr);
    Object* bound = GetScriptWrapperCachedPtr(constructed);
    ASSERT_NE(bound, nullptr);
    m_Created.push_back(bound->GetInstanceID());
    // The binding must hold in both directions: the cached pointer leads to the native object, and
    // that object leads back to this same managed one.
    EXPECT_EQ(static_cast<MonoBehaviour*>(bound)->GetInstance(), constructed);
    EXPECT_EQ(Take(), "constructed");

    EXPECT_EQ(CallStatic("Create", {Text("NoSuchAsset")}), nullptr);
    EXPECT_EQ(CountLogged(log, "Instance of NoSuchAsset couldn't be created because there is no script with that "
                               "name."),
              1u);
    // A script named Yielder exists from SetUp, so the lookup succeeds and the failure comes from
    // its base class, with a different message.
    EXPECT_EQ(CallStatic("Create", {Text("Yielder")}), nullptr);
    EXPECT_EQ(CountLogged(log, "Instance of Yielder couldn't be created. The the script class needs to derive from "
                               "ScriptableObject."),
              1u);
}

TEST_F(CoroutineTest, ReloadingTheScriptDomainStopsCoroutines)
{
    // Held by their managed objects too, which the old domain takes with it.
    ASSERT_NE(Call("ByName", {Text("Looping")}), nullptr);
    ASSERT_NE(Call("ByName", {Text("Outer")}), nullptr);
    Take();
    DynamicBitset mask(3);
    mask.SetAll(true);
    mask.Reset(1);
    // Replaces the domain that the whole suite shares. Managed pointers from before it are no
    // longer usable, which is why the started coroutines above are only compared with null and not
    // kept.
    ASSERT_EQ(s_Manager->ReloadAssembly(mask), kReloadAllAssembliesLoaded);
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().empty());
    EXPECT_FALSE(HasPendingResume(*m_Behaviour));
    // The native behaviour survives the reload and receives a new managed instance.
    ASSERT_NE(m_Behaviour->GetInstance(), nullptr);
    RunQueuedMainThreadReleases();
    EXPECT_EQ(RunFrameAndTakeSteps(), "");
    // The new instance runs coroutines of its own.
    ASSERT_NE(Call("ByName", {Text("Nulls")}), nullptr);
    EXPECT_EQ(Take(), "a");
}
