/*
 * Starts the engine's object model once per process, and for each test suite builds a script
 * domain holding the engine assembly and one test assembly. The suite set-up keeps the manager and
 * the reload result in statics, and the set-up of each test asserts on them before a script is
 * called. Script calls then go through the image at index 2. The object model has to stand before
 * the manager is made, and the manager lives until the suite's tear-down.
 */
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"

#include "Runtime/Audio/openal/OpenALKit.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/MainThread.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Tests/Runtime/Mono/ProbeInternalCalls.h"
#include "Tests/TestSupport/ObjectModelForTests.h"

#include <vector>

std::unique_ptr<MonoManager> BindingScriptsTest::s_Manager;
int BindingScriptsTest::s_ReloadResult = -1;

namespace
{
// The engine's tags and layers, both kits, and the class initialise hooks, whose catch-all
// message handlers the tables take.
void StartTagsKitsAndClasses()
{
    RegisterDefaultTagsAndLayers();
    RegisterBulletPhysicsKit();
    RegisterOpenALAudioKit();
    InitializeAllClasses();
}
} // namespace

void EnsureEngineObjectModel()
{
    // The initialiser of a function-local static runs once, so later suites in the same process
    // skip the registration. The thread that gets here first is recorded as the main thread.
    static const bool ready = [] {
        StartObjectModelForTests(&StartTagsKitsAndClasses);
        SetMainThreadID(GetCurrentThreadID());
        return true;
    }();
    (void)ready;
}

void BindingScriptsTest::SetUpTestSuite()
{
    EnsureEngineObjectModel();
    RegisterProbeInternalCalls();
    s_Manager = std::make_unique<MonoManager>();
    // The result is kept rather than asserted here, so that SetUp can fail each test of the suite
    // when the assembly did not load.
    s_ReloadResult = Reload(*s_Manager, {"Assemblies/BindingScripts.dll"});
    if (MonoImage* scripts = s_Manager->GetScriptImage(2))
        SetHitSampleClass(mono_class_from_name(scripts, "BindingScripts", "HitSample"));
    // Stack traces name the test scripts relative to their folder, as a game's are named
    // relative to its project; engine sources stay absolute.
    if (MonoMethod* setProjectFolder = FindMethod(s_Manager->GetScriptImage(kEngineAssemblyIndex), "QuarnEngine",
                                                  "StackTraceUtility", "SetProjectFolder", 1))
    {
        void* arguments[] = {mono_string_new_wrapper(MONO_TEST_SOURCE_FOLDER "/")};
        MonoObject* exception = nullptr;
        InvokeStatic(setProjectFolder, arguments, &exception);
    }
}

void BindingScriptsTest::TearDownTestSuite()
{
    s_Manager.reset();
}

void BindingScriptsTest::SetUp()
{
    ASSERT_EQ(s_ReloadResult, kReloadAllAssembliesLoaded);
    ASSERT_NE(ScriptsImage(), nullptr);
}

MonoImage* BindingScriptsTest::ScriptsImage() const
{
    return s_Manager->GetScriptImage(2);
}

MonoImage* BindingScriptsTest::EngineImage() const
{
    return s_Manager->GetScriptImage(kEngineAssemblyIndex);
}

MonoObject* BindingScriptsTest::Call(const char* className, const char* method, std::initializer_list<void*> arguments)
{
    return CallStaticExpectingSuccess(ScriptsImage(), "BindingScripts", className, method, arguments);
}

std::string BindingScriptsTest::CallForString(const char* className, const char* method,
                                              std::initializer_list<void*> arguments)
{
    return ToStdString(reinterpret_cast<MonoString*>(Call(className, method, arguments)));
}
