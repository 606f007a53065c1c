// Asynchronous operations as scripts hold them: the properties of a live operation, the
// reference the managed object holds and gives up when a script drops it, and coroutines
// that wait for one.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Misc/Loading/AsyncOperation.h"
#include "Runtime/Misc/Loading/BackgroundLoadOperation.h"
#include "Runtime/Misc/Behaviours/BuildSettings.h"
#include "Runtime/Misc/Loading/PreloadManager.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Tests/Runtime/Mono/BehaviourScriptsFixture.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace
{
// An operation whose state the test decides.
class ScriptHeldOperation : public AsyncOperation
{
public:
    void Finish(float progress)
    {
        SetProgress(progress);
        SetDone(true);
    }
};

AsyncOperation* OperationOfHandle(MonoObject* handle)
{
    AsyncOperation* operation = nullptr;
    std::memcpy(&operation, managed_layout::Bytes(handle) + managed_layout::kObjectHeaderSize, sizeof(operation));
    return operation;
}
} // namespace

// The operation scripts in a script domain of their own, and build settings with the
// levels "Main" and "Second", so that scripts can start level loads. The loading thread
// does not run: started loads wait in the preload manager's queue, which is emptied after
// each test.
class AsyncOperationScriptsTest : public BehaviourScriptsTest
{
protected:
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        s_Manager->SetAssemblyNames({GetEngineAssemblyPath(), "", "Assemblies/AsyncOperationScripts.dll"},
                                    {kEngineAssemblyIdentifier, "", kTestScriptsAssemblyIdentifier});
        s_ReloadResult = ReloadScripts();
    }

    void SetUp() override
    {
        BehaviourScriptsTest::SetUp();
        RunQueuedMainThreadReleases();
        m_Settings = static_cast<BuildSettings*>(
            CreateObjectOfClass(BuildSettings::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Settings->levels = {"Assets/Main.unity", "Assets/Second.unity"};
        m_Settings->AwakeAfterLoad(AwakeMode::None);
        SetManagerInContext(ManagerContext::kBuildSettings, m_Settings);
    }

    void TearDown() override
    {
        GetPreloadManager().Stop();
        SetManagerInContext(ManagerContext::kBuildSettings, nullptr);
        DestroySingleObject(m_Settings);
        BehaviourScriptsTest::TearDown();
    }

    MonoObject* Call(const char* className, const char* method, std::initializer_list<void*> arguments = {})
    {
        return CallStaticExpectingSuccess(ScriptsImage(), "", className, method, arguments);
    }

    template <class T>
    T CallFor(const char* className, const char* method, std::initializer_list<void*> arguments = {})
    {
        MonoObject* result = Call(className, method, arguments);
        EXPECT_NE(result, nullptr) << className << "." << method;
        return result != nullptr ? *static_cast<T*>(mono_object_unbox(result)) : T();
    }

    std::string Describe(MonoObject* handle)
    {
        return ToStdString(reinterpret_cast<MonoString*>(Call("Operations", "Describe", {handle})));
    }

    // A managed AsyncOperation holding a reference of its own to the operation.
    MonoObject* NewHandle(AsyncOperation& operation)
    {
        MonoObject* handle = mono_object_new(mono_domain_get(), s_Manager->GetManagedClassCache().asyncOperation);
        EXPECT_NE(handle, nullptr);
        if (handle == nullptr)
            return nullptr;
        operation.Retain();
        AsyncOperation* pointer = &operation;
        std::memcpy(reinterpret_cast<unsigned char*>(handle) + managed_layout::kObjectHeaderSize, &pointer,
                    sizeof(pointer));
        return handle;
    }

    BuildSettings* m_Settings = nullptr;
};

TEST_F(AsyncOperationScriptsTest, ALevelLoadStartedByAScriptShowsItsStateAndTakesAPriority)
{
    MonoObject* handle = Call("Operations", "LoadLevel", {mono_string_new_wrapper("second")});
    ASSERT_NE(handle, nullptr);
    auto* load = dynamic_cast<BackgroundLoadOperation*>(OperationOfHandle(handle));
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->GetLevelIndex(), 1);
    EXPECT_EQ(load->GetLevelPath(), "level0");
    // One reference for the script's object, one for the queue.
    EXPECT_EQ(load->GetReferenceCount(), 2);

    EXPECT_EQ(Describe(handle), "False|0|0");
    std::int32_t priority = 5;
    EXPECT_EQ(CallFor<std::int32_t>("Operations", "SetPriority", {handle, &priority}), 5);
    EXPECT_EQ(load->GetPriority(), 5);

    // A script that lets go explicitly gives up its reference once; reading the
    // operation afterwards raises instead of touching what is no longer held.
    EXPECT_TRUE(CallFor<bool>("Operations", "ReadAfterLettingGo", {handle}));
    EXPECT_EQ(OperationOfHandle(handle), nullptr);
    EXPECT_EQ(load->GetReferenceCount(), 1);
    script_bindings::AsyncOperation_InternalDestroy(handle);
    EXPECT_EQ(load->GetReferenceCount(), 1);
    EXPECT_EQ(TakeRecord(), "");
}

TEST_F(AsyncOperationScriptsTest, AnOperationOfNoQueueReportsItsStateAndKeepsPriorityZero)
{
    ScriptHeldOperation* operation = new ScriptHeldOperation();
    MonoObject* handle = NewHandle(*operation);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(Describe(handle), "False|0|0");
    operation->Finish(0.25f);
    std::int32_t priority = 7;
    EXPECT_EQ(CallFor<std::int32_t>("Operations", "SetPriority", {handle, &priority}), 0);
    EXPECT_EQ(Describe(handle), "True|0.25|0");

    script_bindings::AsyncOperation_InternalDestroy(handle);
    EXPECT_EQ(operation->GetReferenceCount(), 1);
    operation->Release();
}

TEST_F(AsyncOperationScriptsTest, ALetGoFromTheFinalizerThreadWaitsForTheMainThread)
{
    ScriptHeldOperation* operation = new ScriptHeldOperation();
    MonoObject* handle = NewHandle(*operation);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(operation->GetReferenceCount(), 2);

    // As the runtime's finalizer thread would, twice.
    std::thread finalizer([handle] {
        script_bindings::AsyncOperation_InternalDestroy(handle);
        script_bindings::AsyncOperation_InternalDestroy(handle);
    });
    finalizer.join();
    EXPECT_EQ(GetQueuedMainThreadReleaseCount(), 1u);
    EXPECT_EQ(operation->GetReferenceCount(), 2);
    EXPECT_EQ(RunQueuedMainThreadReleases(), 1u);
    EXPECT_EQ(operation->GetReferenceCount(), 1);
    operation->Release();
}

TEST_F(AsyncOperationScriptsTest, AnOperationAScriptDropsIsReleasedOnceCollected)
{
    const std::intptr_t address =
        CallFor<std::intptr_t>("Operations", "StartLoadAndDrop", {mono_string_new_wrapper("Second")});
    auto* operation = reinterpret_cast<AsyncOperation*>(address);
    ASSERT_NE(operation, nullptr);
    // The test's own reference keeps the operation to look at once the script's is gone.
    operation->Retain();
    ASSERT_EQ(operation->GetReferenceCount(), 3);

    // The collector may still see the object in a stale stack slot for a while.
    bool collected = false;
    for (int attempt = 0; attempt < 50 && !collected; ++attempt)
        collected = CallFor<bool>("Operations", "CollectDropped");
    EXPECT_TRUE(collected);
    // The finalizer only queued the release; the main thread runs it.
    EXPECT_EQ(operation->GetReferenceCount(), 3);
    RunQueuedMainThreadReleases();
    EXPECT_EQ(operation->GetReferenceCount(), 2);

    // The queue lets go of it too, and the last release deletes it.
    GetPreloadManager().Stop();
    EXPECT_EQ(operation->GetReferenceCount(), 1);
    operation->Release();
}

TEST_F(AsyncOperationScriptsTest, ACoroutineYieldingAnOperationResumesWhenItIsDone)
{
    ScriptHeldOperation* operation = new ScriptHeldOperation();
    MonoObject* handle = NewHandle(*operation);
    ASSERT_NE(handle, nullptr);
    Call("OperationWaiter", "SetPending", {handle});
    MonoBehaviour* waiter = AddScript(MakeGameObject("waiter"), MakeScript("OperationWaiter"));
    ASSERT_NE(waiter, nullptr);

    RunFrame();
    EXPECT_EQ(TakeRecord(), "waiting:False|0|0");
    EXPECT_TRUE(operation->HasCoroutineCallback());
    RunFrame();
    RunFrame();
    EXPECT_EQ(TakeRecord(), "");

    // What the preload manager does with a finished operation.
    operation->Finish(1.0f);
    operation->InvokeCoroutine();
    EXPECT_EQ(TakeRecord(), "resumed:True|1|0");
    EXPECT_FALSE(operation->HasCoroutineCallback());
    EXPECT_TRUE(waiter->GetActiveCoroutines().empty());

    script_bindings::AsyncOperation_InternalDestroy(handle);
    EXPECT_EQ(operation->GetReferenceCount(), 1);
    operation->Release();
}
