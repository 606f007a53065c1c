/*
 * Keeps one script domain for a suite and gives each test a small player loop of its own. The
 * suite set-up lists the assemblies and loads them, and the test set-up refuses to go on unless
 * that load succeeded. Managers and test objects are remembered by instance ID, so that tear-down
 * can tell which still exist. Tests build objects through the Make and Add helpers, step time with
 * RunFrame and read what the scripts noted with TakeRecord.
 */
#include "Tests/Runtime/Mono/BehaviourScriptsFixture.h"

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Behaviours/BehaviourManager.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Misc/Loading/ScriptComponentServices.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
// Position of the test scripts in the lists that SetTestAssemblies passes; the two must change
// together.
constexpr std::size_t kScriptsAssemblyIndex = 2;

void SetTestAssemblies(MonoManager& manager)
{
    // Paths and identifiers are matched by position. Slot 1 is empty in both lists, and
    // ReloadScripts leaves it out of the load.
    manager.SetAssemblyNames({GetEngineAssemblyPath(), "", "Assemblies/BehaviourScripts.dll"},
                             {kEngineAssemblyIdentifier, "", kTestScriptsAssemblyIdentifier});
}
} // namespace

std::unique_ptr<MonoManager> BehaviourScriptsTest::s_Manager;
int BehaviourScriptsTest::s_ReloadResult = -1;

void BehaviourScriptsTest::SetUpTestSuite()
{
    EnsureEngineObjectModel();
    s_Manager = std::make_unique<MonoManager>();
    SetTestAssemblies(*s_Manager);
    // The result is only stored here; SetUp asserts on it, so a failed load shows up as a failure
    // of each test.
    s_ReloadResult = ReloadScripts();
}

void BehaviourScriptsTest::TearDownTestSuite()
{
    s_Manager.reset();
}

int BehaviourScriptsTest::ReloadScripts()
{
    // One bit per listed assembly, so the names must be set first. With three names the mask ends
    // as 1, 0, 1, which skips the empty slot.
    DynamicBitset mask(s_Manager->GetAssemblyNames().size());
    mask.SetAll(true);
    mask.Reset(1);
    const int result = s_Manager->ReloadAssembly(mask);
    // Stack traces name the test scripts relative to their folder.
    if (MonoMethod* setProjectFolder = FindMethod(s_Manager->GetScriptImage(kEngineAssemblyIndex), "QuarnEngine",
                                                  "StackTraceUtility", "SetProjectFolder", 1))
    {
        // A string is passed as the object itself, not by address. An exception raised by the call
        // is caught here and dropped, so it does not change the reload's result.
        void* arguments[] = {mono_string_new_wrapper(MONO_TEST_SOURCE_FOLDER "/")};
        MonoObject* exception = nullptr;
        InvokeStatic(setProjectFolder, arguments, &exception);
    }
    return result;
}

MonoImage* BehaviourScriptsTest::ScriptsImage()
{
    return s_Manager->GetScriptImage(kScriptsAssemblyIndex);
}

MonoClass* BehaviourScriptsTest::ScriptClass(const char* className)
{
    // The test scripts are looked up in the global namespace. Without a loaded image the answer is
    // null.
    return ScriptsImage() != nullptr ? mono_class_from_name(ScriptsImage(), "", className) : nullptr;
}

void BehaviourScriptsTest::SetUp()
{
    ASSERT_EQ(s_ReloadResult, kReloadAllAssembliesLoaded);
    ASSERT_NE(ScriptsImage(), nullptr);
    ASSERT_NE(GetScriptComponentServices(), nullptr);

    // The fake clock is set before the time manager first reads it, so each test starts from the
    // same time.
    gTestClock = 100.0;
    TimeManager* time =
        static_cast<TimeManager*>(CreateObjectOfClass(TimeManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    time->SetRealtimeClock(&TestClock);
    time->RestartLevelTime();
    SetManagerInContext(ManagerContext::kTimeManager, time);
    // IDs are kept instead of pointers, so that TearDown can look a manager up and skip one that
    // is already gone.
    m_Managers.push_back(time->GetInstanceID());

    const std::pair<int, int> managers[] = {
        {ManagerContext::kDelayedCallManager, DelayedCallManager::kClassID},
        {ManagerContext::kBehaviourManager, BehaviourManager::kClassID},
        {ManagerContext::kFixedBehaviourManager, FixedBehaviourManager::kClassID},
        {ManagerContext::kLateBehaviourManager, LateBehaviourManager::kClassID},
        {ManagerContext::kRenderManager, RenderManager::kClassID},
    };
    for (const auto& [slot, classID] : managers)
    {
        Object* manager = CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered);
        ASSERT_NE(manager, nullptr) << classID;
        SetManagerInContext(slot, manager);
        m_Managers.push_back(manager->GetInstanceID());
    }
    // Past the restart frame, so that frames follow the clock.
    time->Update();
    time->Update();
    // Throws away what was recorded before this point, so that a test's first TakeRecord returns
    // only its own entries.
    TakeRecord();
}

void BehaviourScriptsTest::TearDown()
{
    // Test objects go while the managers still exist. The managers then go in reverse order of
    // creation, which leaves the time manager for last.
    DestroyTestObjects(m_Created);
    for (auto it = m_Managers.rbegin(); it != m_Managers.rend(); ++it)
    {
        if (Object* manager = FindLoadedObjectByInstanceIDUnlocked(*it))
            DestroySingleObject(manager);
    }
}

MonoScript* BehaviourScriptsTest::MakeScript(const char* className, bool editorScript)
{
    MonoScript* script = static_cast<MonoScript*>(
        CreateObjectOfClass(MonoScript::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    script->SetName(className);
    script->SetScriptClassName(className);
    script->SetAssemblyIdentifier(kTestScriptsAssemblyIdentifier);
    script->SetIsEditorScript(editorScript);
    // The class name, assembly and editor flag must be set before this awake, as they would be
    // after reading a file.
    script->AwakeAfterLoad(AwakeMode::FromFile);
    m_Created.push_back(script->GetInstanceID());
    return script;
}

GameObject& BehaviourScriptsTest::MakeGameObject(const char* name, bool active)
{
    GameObject& gameObject = CreateGameObject(name, nullptr);
    m_Created.push_back(gameObject.GetInstanceID());
    // The object is made active and then switched off, so it is already off when the caller adds
    // scripts.
    if (!active)
        gameObject.Deactivate(0);
    return gameObject;
}

MonoBehaviour* BehaviourScriptsTest::AddScript(GameObject& gameObject, MonoScript* script)
{
    std::string error;
    Component* added = AddComponent(gameObject, MonoBehaviour::kClassID, script, &error);
    // A refused component fails the test with the engine's reason, but the caller still gets null
    // back. The component isn't noted in m_Created because it goes with its game object.
    EXPECT_NE(added, nullptr) << error;
    return static_cast<MonoBehaviour*>(added);
}

MonoBehaviour* BehaviourScriptsTest::AttachUnawoken(GameObject& gameObject, MonoScript* script)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
        CreateObjectOfClass(MonoBehaviour::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    gameObject.AddComponentInternal(behaviour);
    // The script is given after joining and no awake is called, so the test itself decides when
    // that happens.
    behaviour->SetScript(PPtr<MonoScript>(script));
    return behaviour;
}

MonoBehaviour* BehaviourScriptsTest::MakeFreeBehaviour()
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
        CreateObjectOfClass(MonoBehaviour::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    // No game object owns this behaviour, so it has to be noted for destruction itself.
    m_Created.push_back(behaviour->GetInstanceID());
    return behaviour;
}

void BehaviourScriptsTest::RunFrame()
{
    // Time moves 0.02 seconds per frame, and the time manager updates first so that the later
    // steps see the new time.
    gTestClock += 0.02;
    GetTimeManager()->Update();
    DelayedCallManager& calls = *GetDelayedCallManager();
    calls.Update(DelayedCallManager::kRunStartupFrame);
    GetFixedBehaviourManager()->Update();
    calls.Update(DelayedCallManager::kRunFixedFrameRate);
    GetBehaviourManager()->Update();
    calls.Update(DelayedCallManager::kRunDynamicFrameRate);
    GetLateBehaviourManager()->Update();
    // The same mask runs a second time, so that dynamic-rate calls which became due during the
    // late updates still run in this frame.
    calls.Update(DelayedCallManager::kRunDynamicFrameRate);
}

std::string BehaviourScriptsTest::TakeRecord()
{
    MonoMethod* take = FindMethod(ScriptsImage(), "", "Record", "Take", 0);
    EXPECT_NE(take, nullptr);
    if (take == nullptr)
        return "";
    MonoObject* exception = nullptr;
    return ToStdString(reinterpret_cast<MonoString*>(InvokeStatic(take, nullptr, &exception)));
}
