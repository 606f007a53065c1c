/*
 * Runs small scripts inside the embedded Mono runtime and checks how the native MonoBehaviour
 * drives them. The scripts write words into a shared record as their methods run, and a test
 * compares that text with the expected calls in order. TakeRecord returns the text and empties it,
 * so each check covers what ran since the previous one, and a call without a comparison just drops
 * earlier output. A typical test makes a script, attaches it to a game object or a free behaviour,
 * triggers messages, frames or loading, and then takes the record. Errors are checked separately,
 * through a log recorder or captured output.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Loading/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptFrameThunks.h"
#include "Runtime/Mono/ScriptWrapperLayout.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/VectorCache.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Mono/BehaviourScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

// Only declared here, so its definition has to be linked in. The message test sends it with an int
// to show that a handler refused for its parameter type is not called.
extern MessageIdentifier kTestIntAsClass;

namespace
{
constexpr const char* kScriptsSourceFile = "Assemblies/BehaviourScripts.cs";

// Returns the 1-based number of the first line that contains the text, or -1 when no line does or
// the file cannot be opened. Since the first match wins, a searched text must not appear earlier
// in the script source than the statement it stands for.
int ScriptSourceLine(const std::string& text)
{
    std::ifstream file(std::string(MONO_TEST_SOURCE_FOLDER) + "/" + kScriptsSourceFile);
    std::string line;
    for (int number = 1; std::getline(file, line); ++number)
    {
        if (line.find(text) != std::string::npos)
            return number;
    }
    return -1;
}

// Boxing copies the value into a new managed object, so taking the address of the parameter is
// fine although it ends with this call.
MonoObject* BoxInt(std::int32_t value)
{
    return mono_value_box(mono_domain_get(), mono_class_from_name(mono_get_corlib(), "System", "Int32"), &value);
}

MonoObject* BoxFloat(float value)
{
    return mono_value_box(mono_domain_get(), mono_class_from_name(mono_get_corlib(), "System", "Single"), &value);
}

// A managed string is itself an object, so the cast only changes the static type to the one that
// the argument parameters expect.
MonoObject* Text(const char* text)
{
    return reinterpret_cast<MonoObject*>(StdStringToScriptString(text));
}

// Runs the object's own transfer function with a binary writer whose cache fills the local vector.
// End has to come before the return, so that the cached writer is finished with the vector when
// the caller gets it.
std::vector<std::uint8_t> WriteObject(Object& object)
{
    std::vector<std::uint8_t> bytes;
    VectorCache cache(bytes);
    BinaryWrite writer(0);
    writer.GetCachedWriter().Init(cache, 0);
    object.VirtualTransfer(writer);
    writer.GetCachedWriter().End();
    return bytes;
}

// Counterpart of WriteObject. The bytes are taken by value, so the cache works on a private copy
// and a caller can read the same data into an object again, as the transfer test does.
void ReadObject(Object& object, std::vector<std::uint8_t> bytes)
{
    VectorCache cache(bytes);
    FastBinaryRead reader(0);
    // The readable range is exactly the vector, from offset 0 up to its size.
    reader.GetCachedReader().Init(cache, 0, static_cast<std::int64_t>(bytes.size()));
    object.VirtualTransfer(reader);
    reader.GetCachedReader().End();
}

} // namespace

// Adds nothing to its base; it gives these tests a suite name of their own while they share the
// script fixture.
class MonoBehaviourTest : public BehaviourScriptsTest
{
};

TEST_F(MonoBehaviourTest, InstancesAreTwinsConstructedOnceAndShareTheScriptsCache)
{
    MonoScript* script = MakeScript("Receiver");
    GameObject& gameObject = MakeGameObject("receivers");
    MonoBehaviour* first = AddScript(gameObject, script);
    MonoBehaviour* second = AddScript(gameObject, script);
    ASSERT_NE(first->GetInstance(), nullptr);
    // The constructor already saw the instance ID.
    EXPECT_EQ(TakeRecord(), "constructed " + std::to_string(first->GetInstanceID()) + " constructed " +
                                std::to_string(second->GetInstanceID()));
    EXPECT_EQ(GetScriptWrapper(first), first->GetInstance());
    // The addresses are compared, not the contents: both behaviours must point at the one map
    // inside the script instead of holding copies.
    EXPECT_EQ(first->GetMethodMap(), &script->GetMethodMap());
    EXPECT_EQ(second->GetMethodMap(), &script->GetMethodMap());
    EXPECT_EQ(first->GetScriptClassName(), "Receiver");
    EXPECT_EQ(first->GetScriptType(), kScriptTypeBehaviour);

    // A script that goes takes its behaviours' instances along.
    MonoObject* instance = first->GetInstance();
    // The wrapper pointer had to be fetched before this, because GetInstance returns null
    // afterwards. The later checks need it to show that the wrapper, too, has lost its link: its
    // instance ID is 0 and its cached pointer null.
    DestroySingleObject(script);
    EXPECT_EQ(first->GetInstance(), nullptr);
    EXPECT_EQ(second->GetInstance(), nullptr);
    EXPECT_EQ(first->GetScriptType(), kScriptTypeNotBuilt);
    EXPECT_EQ(GetScriptWrapperInstanceID(instance), 0);
    EXPECT_EQ(GetScriptWrapperCachedPtr(instance), nullptr);
    EXPECT_EQ(first->GetScriptClassName(), "");
}

TEST_F(MonoBehaviourTest, MessagesReachTheirHandlersWithTheirArguments)
{
    MonoScript* script = MakeScript("Receiver");
    GameObject& gameObject = MakeGameObject("target");
    MonoBehaviour* behaviour = AddScript(gameObject, script);
    // Drops the text written by the constructor, which would otherwise stand in front of the first
    // message's record.
    TakeRecord();

    struct Case
    {
        // An empty recorded text in a case means that the message must not reach the script at
        // all.
        const MessageIdentifier* message;
        MessageData data;
        std::string recorded;
    };
    const Case cases[] = {
        {&kLevelWasLoaded, MessageData::Of(3, "int"), "level 3"},
        {&kApplicationPause, MessageData::Of(true, "bool"), "pause True"},
        {&kJointBreak, MessageData::Of(2.5f, "float"), "break 2.5"},
        {&kPlayerConnected, MessageData::Of(7, "int"), "player 7"},
        {&kParticleCollision, MessageData::Of(&gameObject, "GameObject*"),
         "particle " + std::to_string(gameObject.GetInstanceID())},
        // A handler that is a coroutine is called all the same.
        {&kApplicationQuit, MessageData(), "quit"},
        // Refused when the cache was built: an int never reaches a class parameter.
        {&kTestIntAsClass, MessageData::Of(5, "int"), ""},
    };
    for (const Case& c : cases)
    {
        // The cases are const, so every message is sent with a copy of its data.
        MessageData data = c.data;
        gameObject.SendMessageToComponents(*c.message, data);
        EXPECT_EQ(TakeRecord(), c.recorded) << c.message->messageName;
    }
    // A controller's hit arrives as a filled script object; the push the handler asks for
    // goes back to the controller's record.
    ControllerColliderHit hit;
    // Each vector has a single non-zero component, so the recorded numbers can be traced back: 3
    // from the point, 1 from the normal, 1 from the move direction and 2 from the move length. A
    // field that was left out or mixed up would show as another number.
    hit.point = Vector3f{3, 0, 0};
    hit.normal = Vector3f{0, 1, 0};
    hit.moveDirection = Vector3f{0, 0, 1};
    hit.moveLength = 2;
    // The message carries the address of the local record, which is how the handler's change to
    // push can be seen in hit after the call.
    MessageData hitData = MessageData::Of(&hit, "ControllerColliderHit*");
    gameObject.SendMessageToComponents(kControllerColliderHit, hitData);
    EXPECT_EQ(TakeRecord(), "hit 3 1 1 2 True");
    EXPECT_TRUE(hit.push);

    // A refused handler counts as absent here too, so asking beforehand and simply sending the
    // message agree with each other.
    EXPECT_FALSE(behaviour->HasMessageMethod(kTestIntAsClass.messageID));
    EXPECT_TRUE(behaviour->HasMessageMethod(kLevelWasLoaded.messageID));
    EXPECT_FALSE(behaviour->HasMessageMethod(kTransformChanged.messageID));
    // Collision handlers ask the game object for collision messages.
    EXPECT_EQ(behaviour->GetSupportedMessages(), 0);
    EXPECT_EQ(AddScript(gameObject, MakeScript("GoodSignatures"))->GetSupportedMessages(), 3);

    // A managed argument of the wrong class is reported, and the handler is not called.
    LogRecorder log;
    // The data type only says that this is some managed object, so the mismatch cannot be known
    // when the method cache is built. It shows at the call, when the object's real class, String,
    // is compared with the parameter's.
    MessageData wrong = MessageData::Of(Text("not a hit"), "MonoObjectPtr");
    // Sent to the one behaviour and not through the game object, which by now also holds the
    // GoodSignatures component. The single log entry expected below therefore belongs to this
    // behaviour.
    behaviour->DispatchMessage(kControllerColliderHit.messageID, wrong);
    EXPECT_EQ(TakeRecord(), "");
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message,
              "OnControllerColliderHit couldn't be called because the expected parameter String doesn't match "
              "ControllerColliderHit.");
    EXPECT_EQ(log.Entries()[0].mode, 1);
}

TEST_F(MonoBehaviourTest, CallsByNameConvertTheirArgument)
{
    MonoScript* script = MakeScript("Receiver");
    MonoBehaviour* behaviour = AddScript(MakeGameObject("callee"), script);
    TakeRecord();

    struct Case
    {
        const char* method;
        MonoObject* argument;
        std::string recorded;
    };
    // The argument types differ on purpose from what the methods work with. The boxed int 5 comes
    // out of Half as 2.5, not 2, so it was a floating point number by the time it was halved.
    const Case cases[] = {
        {"Half", BoxInt(5), "half 2.5"},
        {"Twice", BoxFloat(2.0f), "twice 4"},
        {"Greet", Text("Ann"), "hello Ann"},
        // Without parameters the argument is ignored.
        {"NoArgument", BoxInt(1), "none"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(behaviour->InvokeScriptMethod(behaviour->FindMethod(c.method), c.argument), nullptr);
        EXPECT_EQ(TakeRecord(), c.recorded) << c.method;
    }

    LogRecorder log;
    // A null argument is not handed on as a null value: for a method with one parameter it counts
    // as a call without parameters, which is logged and not carried out.
    behaviour->InvokeScriptMethod(behaviour->FindMethod("Twice"), nullptr);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Failed to call function Twice of class Receiver\nCalling function Twice with "
                                        "no parameters but the function requires 1.");
    EXPECT_EQ(log.Entries()[0].mode, 1);
    {
        // Reflection gets the text that the engine cannot convert, finds no fitting method
        // and throws into the log.
        CapturedOutput output;
        behaviour->InvokeScriptMethod(behaviour->FindMethod("Half"), Text("x"));
        EXPECT_NE(output.Text().find("MissingMethodException: Method 'Receiver.Half' not found."), std::string::npos);
    }
    EXPECT_EQ(TakeRecord(), "");

    // This call passes no argument, so it succeeds only for a method that exists and takes none.
    // Twice exists but needs one, and Missing does not exist. Both return false, and the record
    // holds just the one successful call.
    EXPECT_TRUE(behaviour->CallMethodByName("NoArgument"));
    EXPECT_FALSE(behaviour->CallMethodByName("Twice"));
    EXPECT_FALSE(behaviour->CallMethodByName("Missing"));
    EXPECT_EQ(TakeRecord(), "none");
}

TEST_F(MonoBehaviourTest, CheckedCallsOfStaticAndInstanceMethods)
{
    MonoScript* script = MakeScript("Receiver");
    MonoBehaviour* behaviour = AddScript(MakeGameObject("checked"), script);
    TakeRecord();
    MonoClass* record = ScriptClass("Record");
    // The last argument is the parameter count, which is part of the lookup: only an Add with
    // exactly one parameter is found.
    MonoMethod* add = mono_class_get_method_from_name(record, "Add", 1);

    // A static method is called with its class and no instance; the call after it does the reverse
    // for an instance method. The failing calls further down each leave out what their kind of
    // method needs.
    EXPECT_EQ(InvokeScriptMethodChecked(record, nullptr, add, Text("static"), nullptr), nullptr);
    InvokeScriptMethodChecked(nullptr, behaviour->GetInstance(), behaviour->FindMethod("Greet"), Text("Bo"), behaviour);
    EXPECT_EQ(TakeRecord(), "static hello Bo");

    LogRecorder log;
    // Four failing calls, each stopped by a different check: no method, an instance method without
    // an instance, a static method without a class, and a missing argument. They are logged in
    // this order, which is what the entry indexes below rely on.
    InvokeScriptMethodChecked(nullptr, nullptr, nullptr, nullptr, nullptr);
    InvokeScriptMethodChecked(nullptr, nullptr, behaviour->FindMethod("Greet"), nullptr, nullptr);
    InvokeScriptMethodChecked(nullptr, nullptr, add, Text("x"), nullptr);
    InvokeScriptMethodChecked(record, nullptr, add, nullptr, nullptr);
    ASSERT_EQ(log.Entries().size(), 4u);
    EXPECT_EQ(log.Entries()[0].message, "Failed to call function because it was null");
    EXPECT_EQ(log.Entries()[1].message, "Failed to call function Greet because the instance was null");
    EXPECT_EQ(log.Entries()[2].message, "Failed to call function Add because the class was null");
    EXPECT_EQ(log.Entries()[3].message, "Failed to call function Add of class Record\nCalling function Add with no "
                                        "parameters but the function requires 1.");
    EXPECT_EQ(log.Entries()[3].file, "..\\..\\Runtime\\Mono\\MonoManager");
    EXPECT_EQ(TakeRecord(), "");
}

TEST_F(MonoBehaviourTest, LifeCycleOverFrames)
{
    MonoScript* script = MakeScript("LifeCycle");
    GameObject& gameObject = MakeGameObject("life");
    MonoBehaviour* behaviour = AddScript(gameObject, script);
    // Registration with "OnEnable" runs "Awake" first.
    EXPECT_EQ(TakeRecord(), "Awake OnEnable");

    // The first frame holds the one-time calls, "Main" and "Start", ahead of the per-frame ones.
    // The second frame shows that neither comes back.
    RunFrame();
    EXPECT_EQ(TakeRecord(), "Main Start FixedUpdate Update LateUpdate");
    RunFrame();
    EXPECT_EQ(TakeRecord(), "FixedUpdate Update LateUpdate");

    // "OnDisable" runs inside SetEnabled, without a frame in between. The empty frame that follows
    // shows that a disabled behaviour gets no per-frame calls.
    behaviour->SetEnabled(false);
    EXPECT_EQ(TakeRecord(), "OnDisable");
    RunFrame();
    EXPECT_EQ(TakeRecord(), "");
    // Enabling again brings back "OnEnable" and the per-frame calls but not "Awake" or "Start",
    // which belong to the first time only.
    behaviour->SetEnabled(true);
    RunFrame();
    EXPECT_EQ(TakeRecord(), "OnEnable FixedUpdate Update LateUpdate");

    // Deactivating the game object looks the same to the script as disabling the component, and
    // activating it again does not repeat "Awake".
    gameObject.Deactivate(0);
    EXPECT_EQ(TakeRecord(), "OnDisable");
    gameObject.Activate(0);
    EXPECT_EQ(TakeRecord(), "OnEnable");

    // A behaviour script's component is not told that it goes.
    DestroySingleObject(behaviour);
    // The extra frame matters: had the destroyed component stayed registered for per-frame calls,
    // its methods would show up in the record now.
    RunFrame();
    EXPECT_EQ(TakeRecord(), "");
}

TEST_F(MonoBehaviourTest, PerFrameMethodsRunAsOverriddenAndWhateverTheyReturn)
{
    // The expected text has one word for the derived method and one for the late method of the
    // base. If the overridden base version ran as well, the record would be longer.
    GameObject& derived = MakeGameObject("derived");
    AddScript(derived, MakeScript("DerivedScript"));
    for (int frame = 0; frame < 2; ++frame)
    {
        RunFrame();
        EXPECT_EQ(TakeRecord(), "derived base-late") << "frame " << frame;
    }
    // Silences the first script, so that the frames below record only the second one.
    derived.Deactivate(0);

    AddScript(MakeGameObject("values"), MakeScript("ValueReturningFrame"));
    for (int frame = 0; frame < 2; ++frame)
    {
        RunFrame();
        EXPECT_EQ(TakeRecord(), "FixedUpdate Update LateUpdate") << "frame " << frame;
    }
}

TEST_F(MonoBehaviourTest, LoadedBehavioursGetAwakeByDelayedCallAndClonesAtOnce)
{
    MonoScript* script = MakeScript("WithoutOnEnable");
    GameObject& gameObject = MakeGameObject("loaded");
    MonoBehaviour* loaded = AttachUnawoken(gameObject, script);
    // Awaking from a file only schedules the script's "Awake", hence the empty record here; the
    // next frame runs it, followed by "Start" and "Update".
    loaded->AwakeAfterLoad(AwakeMode::FromFile);
    EXPECT_EQ(TakeRecord(), "");
    RunFrame();
    EXPECT_EQ(TakeRecord(), "Awake Start Update");

    MonoBehaviour* clone = AttachUnawoken(gameObject, script);
    // An instantiated clone gets "Awake" inside this call, while its "Start" still has to wait for
    // a frame.
    clone->AwakeAfterLoad(AwakeMode::Instantiated);
    EXPECT_EQ(TakeRecord(), "Awake");

    // Disabled before its first frame: no "OnDisable" before "Awake", no "Start" once it
    // left the managers, but "Awake" still comes, since its game object is active.
    MonoBehaviour* disabled = AttachUnawoken(gameObject, script);
    disabled->AwakeAfterLoad(AwakeMode::FromFile);
    disabled->SetEnabled(false);
    TakeRecord();
    // The two behaviours that are already awake are switched off so that the next frame's record
    // can come only from the third. Both had "Awake", so both report "OnDisable".
    for (MonoBehaviour* other : {loaded, clone})
        other->SetEnabled(false);
    EXPECT_EQ(TakeRecord(), "OnDisable OnDisable");
    RunFrame();
    EXPECT_EQ(TakeRecord(), "Awake");
    EXPECT_FALSE(disabled->IsStartCalled());

    // On an inactive game object nothing wakes until it is activated.
    GameObject& sleeping = MakeGameObject("sleeping", false);
    MonoBehaviour* waiting = AttachUnawoken(sleeping, script);
    waiting->AwakeAfterLoad(AwakeMode::FromFile);
    RunFrame();
    EXPECT_EQ(TakeRecord(), "");
    // Activation runs "Awake" itself, without waiting for a frame. "Start" and "Update" then
    // follow in the next one.
    sleeping.Activate(0);
    EXPECT_EQ(TakeRecord(), "Awake");
    RunFrame();
    EXPECT_EQ(TakeRecord(), "Start Update");
}

TEST_F(MonoBehaviourTest, OnValidateAfterLoadsOnTheMainThreadOnly)
{
    MonoScript* script = MakeScript("Validating");
    GameObject& gameObject = MakeGameObject("validated");
    AttachUnawoken(gameObject, script)->AwakeAfterLoad(AwakeMode::FromFile);
    EXPECT_EQ(TakeRecord(), "OnValidate");
    // Both loads happen on the test's own thread, so it is the mode flag that suppresses
    // "OnValidate", not the thread the call is made on.
    AttachUnawoken(gameObject, script)->AwakeAfterLoad(AwakeMode::FromFile | AwakeMode::OnLoadThread);
    EXPECT_EQ(TakeRecord(), "");
    // A behaviour script without a game object is not validated.
    MonoBehaviour* free = MakeFreeBehaviour();
    free->SetScript(PPtr<MonoScript>(script));
    free->AwakeAfterLoad(AwakeMode::FromFile);
    EXPECT_EQ(TakeRecord(), "");
}

TEST_F(MonoBehaviourTest, StartRunsOnceThroughItsDelayedCall)
{
    MonoBehaviour* onlyStart = AddScript(MakeGameObject("only start"), MakeScript("OnlyStart"));
    MonoBehaviour* coroutine = AddScript(MakeGameObject("coroutine"), MakeScript("CoroutineStart"));
    // The delayed call is found by instance ID and callback together. It is scheduled as soon as
    // the script is added and is gone once it has run, as the last check shows, so it cannot
    // trigger "Start" a second time.
    EXPECT_TRUE(GetDelayedCallManager()->IsScheduled(onlyStart->GetInstanceID(), &MonoBehaviour::DelayedStartCallback));
    RunFrame();
    // A coroutine "Start" runs up to its first yield and resumes after the next "Update".
    EXPECT_EQ(TakeRecord(), "Start Start Update");
    RunFrame();
    EXPECT_EQ(TakeRecord(), "Update Resumed");
    RunFrame();
    EXPECT_EQ(TakeRecord(), "Update");
    EXPECT_TRUE(coroutine->IsStartCalled());
    EXPECT_FALSE(GetDelayedCallManager()->IsScheduled(onlyStart->GetInstanceID(), &MonoBehaviour::DelayedStartCallback));
}

TEST_F(MonoBehaviourTest, ScriptableObjectsEnableBeforeAwakeAndHearOfTheirDestruction)
{
    MonoScript* script = MakeScript("LifeCycleAsset");
    MonoBehaviour* asset = MakeFreeBehaviour();
    asset->SetScript(PPtr<MonoScript>(script));
    // Without a game object the order is the reverse of a component's, which gets "Awake" before
    // "OnEnable". Destruction differs too: this script hears "OnDisable" and "OnDestroy", where
    // the component in the life cycle test hears nothing.
    asset->AwakeAfterLoad(AwakeMode::FromFile);
    EXPECT_EQ(TakeRecord(), "OnEnable Awake");
    DestroySingleObject(asset);
    EXPECT_EQ(TakeRecord(), "OnDisable OnDestroy");

    // Never awoken: nothing on destruction.
    MonoBehaviour* unawoken = MakeFreeBehaviour();
    unawoken->SetScript(PPtr<MonoScript>(script));
    DestroySingleObject(unawoken);
    EXPECT_EQ(TakeRecord(), "");
}

// Unloading unused assets hands script components whose instances the collector took to
// the script runtime: such a component forgets its instance without calling the script,
// and a component that stays gets a new instance of its script.
TEST_F(MonoBehaviourTest, ComponentsWhoseInstancesWereCollectedForgetThemOrGetNewOnes)
{
    // The hooks are plain function pointers that the test calls directly, so null ones have to end
    // the test here.
    const UnusedAssetsScriptHooks& hooks = GetUnusedAssetsScriptHooks();
    ASSERT_NE(hooks.setScriptInstance, nullptr);
    ASSERT_NE(hooks.createScriptInstance, nullptr);
    ASSERT_NE(hooks.getScriptClassName, nullptr);

    MonoScript* script = MakeScript("LifeCycleAsset");
    MonoBehaviour* collected = MakeFreeBehaviour();
    collected->SetScript(PPtr<MonoScript>(script));
    collected->AwakeAfterLoad(AwakeMode::FromFile);
    EXPECT_EQ(TakeRecord(), "OnEnable Awake");
    EXPECT_EQ(hooks.getScriptClassName(collected), "LifeCycleAsset");

    // A surviving instance stays as it is.
    MonoObject* instance = collected->GetInstance();
    hooks.setScriptInstance(collected, AsScriptWrapper(instance));
    EXPECT_EQ(collected->GetInstance(), instance);

    // What the unloading pass leaves after the collector took an instance: the object
    // without its twin, then the hook.
    auto collect = [&hooks](MonoBehaviour* behaviour) {
        // The twin is cleared before the hook runs, so the hook finds a behaviour that no longer
        // has an instance and is given none to restore.
        behaviour->SetCachedMonoObject(nullptr);
        hooks.setScriptInstance(behaviour, nullptr);
    };
    collect(collected);
    EXPECT_EQ(collected->GetInstance(), nullptr);
    EXPECT_EQ(collected->GetClass(), nullptr);
    // This behaviour had been awoken, so with an instance its destruction would record "OnDisable
    // OnDestroy". The empty record proves that the script was not called.
    DestroySingleObject(collected);
    EXPECT_EQ(TakeRecord(), "");

    MonoBehaviour* rebuilt = MakeFreeBehaviour();
    rebuilt->SetScript(PPtr<MonoScript>(script));
    // Kept only for comparing addresses, to show that the hook made another object instead of
    // bringing the old one back.
    MonoObject* before = rebuilt->GetInstance();
    collect(rebuilt);
    hooks.createScriptInstance(rebuilt);
    ASSERT_NE(rebuilt->GetInstance(), nullptr);
    EXPECT_NE(rebuilt->GetInstance(), before);
    EXPECT_EQ(rebuilt->GetClass(), script->GetClass());
    // The link must hold in both directions: the behaviour knows its new instance, and the
    // instance carries the behaviour's ID.
    EXPECT_EQ(GetScriptWrapperInstanceID(rebuilt->GetInstance()), rebuilt->GetInstanceID());
}

TEST_F(MonoBehaviourTest, ScriptExceptionsAreLoggedWithTheScriptLocation)
{
    MonoScript* throwing = MakeScript("Throwing");
    GameObject& gameObject = MakeGameObject("thrower");
    std::string printed;
    {
        CapturedOutput output;
        AddScript(gameObject, throwing);
        AddScript(gameObject, MakeScript("ThrowingAfterWork"));
        AddScript(gameObject, MakeScript("WithoutOnEnable"));
        RunFrame();
        // The text is copied out while the capture is still active, because output ends with this
        // block and the checks come after it.
        printed = output.Text();
    }
    for (const char* text : {"thrown in Awake", "thrown in Update", "thrown in a longer Update"})
    {
        // The expected line is looked up in the script source, so the scripts can be edited
        // without touching this test. For that, a throw and its message text must stay on the same
        // source line.
        const int line = ScriptSourceLine(text);
        // Stops before the location check, which with -1 would look for a line that no exception
        // can report.
        ASSERT_NE(line, -1) << text;
        EXPECT_NE(printed.find(std::string("InvalidOperationException: ") + text), std::string::npos) << printed;
        EXPECT_NE(printed.find(std::string("(Filename: ") + kScriptsSourceFile + " Line: " + std::to_string(line) + ")"),
                  std::string::npos)
            << printed;
    }
    // The frame went on for the other script.
    EXPECT_EQ(TakeRecord(), "Awake Start Update");
}

TEST_F(MonoBehaviourTest, AnExceptionAfterAScriptDestroyedItsOwnComponentIsStillLogged)
{
    GameObject& gameObject = MakeGameObject("self-destroying");
    std::string printed;
    {
        CapturedOutput output;
        // The script removes its component while one of its methods is still running and throws
        // after that. The exception must reach the log although the component is gone, which the
        // count of 0 confirms.
        AddScript(gameObject, MakeScript("DestroyingItselfThenThrowing"));
        RunFrame();
        printed = output.Text();
    }
    EXPECT_NE(printed.find("InvalidOperationException: thrown after destroying itself"), std::string::npos) << printed;
    EXPECT_EQ(gameObject.GetComponentCount(), 0);
}

TEST_F(MonoBehaviourTest, OnlyMethodsThatKeepTheirOwnFrameGetANativeEntryPoint)
{
    MonoClass* klass = MakeScript("FrameMethodShapes")->GetClass();
    ASSERT_NE(klass, nullptr);
    // Best read in pairs: a short method gets an entry point only when inlining is forbidden, and
    // a long one loses it when inlining is forced. A long method that returns a value gets none
    // either.
    const struct
    {
        const char* method;
        bool entryPoint;
    } cases[] = {
        {"Long", true},
        {"Short", false},
        {"ShortNeverInlined", true},
        {"LongAlwaysInlined", false},
        {"LongReturningValue", false},
    };
    for (const auto& entry : cases)
    {
        MonoMethod* method = mono_class_get_method_from_name(klass, entry.method, 0);
        ASSERT_NE(method, nullptr) << entry.method;
        // MakeScriptFrameThunk answers with null for a method it turns down, so comparing with
        // null gives the yes or no of the table.
        EXPECT_EQ(MakeScriptFrameThunk(method) != nullptr, entry.entryPoint) << entry.method;
    }
}

TEST_F(MonoBehaviourTest, InheritedAndOverriddenFrameMethodsRunThroughTheirEntryPoints)
{
    MonoScript* script = MakeScript("IntUpdater");
    // Both slots must have an entry point before the frames run. The record alone would not tell
    // whether the methods were called through one or in some other way.
    for (int slot : {kUpdateMethod, kLateUpdateMethod})
        ASSERT_NE(MakeScriptFrameThunk(script->GetCachedMethod(slot)), nullptr) << slot;
    AddScript(MakeGameObject("updater"), script);
    RunFrame();
    RunFrame();
    EXPECT_EQ(TakeRecord(), "update of Int32 late update of IntUpdater update of Int32 late update of IntUpdater");
}

TEST_F(MonoBehaviourTest, TransfersCarryTheScriptAndTheName)
{
    MonoScript* script = MakeScript("LifeCycleAsset");
    MonoBehaviour* source = MakeFreeBehaviour();
    source->SetScript(PPtr<MonoScript>(script));
    source->SetName("settings");
    EXPECT_TRUE(source->HasInstanceDependentLayout());

    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    source->VirtualTransfer(builder);
    EXPECT_EQ(tree.m_Name, "Base");
    EXPECT_EQ(tree.typeName, "MonoBehaviour");
    std::vector<std::string> fields;
    // The children are compared as one list, so the order of the fields is checked along with
    // their names and types. Reordering the transfer calls would fail here.
    for (const TypeTree& child : tree.children)
        fields.push_back(child.m_Name + ":" + child.typeName);
    EXPECT_EQ(fields, (std::vector<std::string>{"m_GameObject:PPtr<GameObject>", "m_Enabled:bool",
                                                "m_Script:PPtr<MonoScript>", "m_Name:string"}));

    // Reading data that names a script makes the instance before anything else is read.
    const std::vector<std::uint8_t> bytes = WriteObject(*source);
    MonoBehaviour* loaded = MakeFreeBehaviour();
    // The behaviour being read into has no script yet, so its instance, class and name below can
    // only come from the data.
    ReadObject(*loaded, bytes);
    EXPECT_EQ(loaded->GetScriptReference(), source->GetScriptReference());
    EXPECT_STREQ(loaded->GetName(), "settings");
    ASSERT_NE(loaded->GetInstance(), nullptr);
    EXPECT_EQ(mono_object_get_class(loaded->GetInstance()), script->GetClass());

    // The same script again keeps the instance; another one replaces it.
    MonoObject* instance = loaded->GetInstance();
    ReadObject(*loaded, bytes);
    EXPECT_EQ(loaded->GetInstance(), instance);
    source->SetScript(PPtr<MonoScript>(MakeScript("Receiver")));
    // Needs freshly written bytes: the earlier ones still name the first script and would leave
    // the instance as it was.
    ReadObject(*loaded, WriteObject(*source));
    ASSERT_NE(loaded->GetInstance(), nullptr);
    EXPECT_EQ(mono_object_get_class(loaded->GetInstance()), ScriptClass("Receiver"));

    // An empty name read over a stored one empties it.
    source->SetName("");
    ReadObject(*loaded, WriteObject(*source));
    EXPECT_STREQ(loaded->GetName(), "");
}

TEST_F(MonoBehaviourTest, NamesAreTheGameObjectsWhenThereIsOne)
{
    GameObject& gameObject = MakeGameObject("Player");
    MonoBehaviour* behaviour = AddScript(gameObject, MakeScript("Receiver"));
    EXPECT_STREQ(behaviour->GetName(), "Player");
    // With a game object present the name is passed on to it, so renaming one component renames
    // the whole object.
    behaviour->SetName("Hero");
    EXPECT_STREQ(gameObject.GetName(), "Hero");

    MonoBehaviour* free = MakeFreeBehaviour();
    free->SetName("asset");
    EXPECT_STREQ(free->GetName(), "asset");
}

TEST_F(MonoBehaviourTest, RenderCallbacksJoinTheQueuesTheScriptAsksFor)
{
    GameObject& gameObject = MakeGameObject("drawn");
    MonoBehaviour* queued = AddScript(gameObject, MakeScript("RenderQueues"));
    MonoBehaviour* plain = AddScript(gameObject, MakeScript("DefaultRenderQueue"));
    auto queuesOf = [](MonoBehaviour* behaviour) {
        std::vector<int> queues;
        // The manager lists pairs of queue and callback, and a behaviour appears once for each
        // queue it joined. The numbers are collected in the manager's order, which the expected
        // lists therefore depend on.
        for (const auto& [queue, callback] : GetRenderManager()->GetRenderCallbacks())
        {
            if (callback == behaviour)
                queues.push_back(queue);
        }
        return queues;
    };
    EXPECT_EQ(queuesOf(queued), (std::vector<int>{1000, 3000}));
    EXPECT_EQ(queuesOf(plain), (std::vector<int>{2501}));

    queued->RenderObject(1000, nullptr, "");
    plain->RenderObject(2501, nullptr, "");
    EXPECT_EQ(TakeRecord(), "render 1000 render");
    // Replacement passes do not draw scripts.
    int notAShader = 0;
    // The pointer leads to a plain int and only has to differ from null. RenderObject must return
    // without reading through it.
    queued->RenderObject(3000, reinterpret_cast<Shader*>(&notAShader), "tag");
    EXPECT_EQ(TakeRecord(), "");

    // Disabling has to remove the behaviour from both of its queues, not just from the first one
    // found.
    queued->SetEnabled(false);
    EXPECT_TRUE(queuesOf(queued).empty());
}

TEST_F(MonoBehaviourTest, GameObjectCodeFindsScriptsThroughTheServices)
{
    GameObject& gameObject = MakeGameObject("services");
    MonoScript* script = MakeScript("Receiver");
    std::string error;
    // Finding the script by name relies on MakeScript having been called before; the new component
    // must then use that same script object.
    Component* added = AddComponentByName(gameObject, "Receiver", &error);
    ASSERT_NE(added, nullptr) << error;
    EXPECT_EQ(static_cast<MonoBehaviour*>(added)->GetScript(), script);
    // Script components share one class ID, so the script is passed as well to pick out the right
    // one.
    EXPECT_EQ(GetComponentOfClassOrScript(gameObject, MonoBehaviour::kClassID, script), added);
    EXPECT_EQ(GetComponentDisplayName(*added), "Receiver (Script)");

    // A script's required components come first.
    GameObject& needing = MakeGameObject("needing");
    MonoScript* needs = MakeScript("NeedsReceiver");
    // The returned component is the one asked for, while the count of 2 shows that the required
    // Receiver was added too, at index 0.
    ASSERT_NE(AddComponent(needing, MonoBehaviour::kClassID, needs, &error), nullptr) << error;
    ASSERT_EQ(needing.GetComponentCount(), 2);
    EXPECT_EQ(static_cast<MonoBehaviour*>(needing.GetComponentAtIndex(0))->GetScript(), script);
    EXPECT_EQ(static_cast<MonoBehaviour*>(needing.GetComponentAtIndex(1))->GetScript(), needs);

    MonoScript* asset = MakeScript("LifeCycleAsset");
    // A script of the wrong base class is refused with a null result and a text in error; no
    // component is returned.
    EXPECT_EQ(AddComponent(gameObject, MonoBehaviour::kClassID, asset, &error), nullptr);
    EXPECT_EQ(error, "Can't add script behaviour LifeCycleAsset. The script needs to derive from MonoBehaviour!");
}

namespace
{
// Adds cameras and named textures to the script fixture and destroys the textures when a test
// ends.
class ScriptImageFilterTest : public BehaviourScriptsTest
{
protected:
    Camera* AddCamera(GameObject& gameObject)
    {
        std::string error;
        auto* camera = static_cast<Camera*>(AddComponent(gameObject, Camera::kClassID, nullptr, &error));
        // An ASSERT cannot be used here, since it returns without a value and this function
        // returns a pointer. After a failure the caller receives null.
        EXPECT_NE(camera, nullptr) << error;
        return camera;
    }

    RenderTexture* MakeNamedTexture(const char* name)
    {
        auto* texture = static_cast<RenderTexture*>(
            CreateObjectOfClass(RenderTexture::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        texture->SetName(name);
        // The ID is noted, not the pointer, so that TearDown looks the texture up again at the
        // end.
        m_Textures.push_back(texture->GetInstanceID());
        return texture;
    }

    // The textures go first, while what the base fixture set up is still there; its own cleanup
    // has to be the last step.
    void TearDown() override
    {
        for (std::int32_t id : m_Textures)
            DestroySingleObject(DereferencePPtr(id));
        BehaviourScriptsTest::TearDown();
    }

    std::vector<std::int32_t> m_Textures;
};

TEST_F(ScriptImageFilterTest, FiltersJoinTheirCamerasChainInComponentOrderAndLeaveIt)
{
    GameObject& gameObject = MakeGameObject("camera");
    Camera* camera = AddCamera(gameObject);
    MonoBehaviour* b = AddScript(gameObject, MakeScript("ImageFilterB"));
    MonoBehaviour* a = AddScript(gameObject, MakeScript("ImageFilterA"));
    // B is added before A, so a chain sorted by script name would fail. The camera was added
    // first, and the orders 2 and 3 rise with the positions of the components after it.
    const std::vector<ImageFilter*> expected = {b, a};
    EXPECT_EQ(camera->GetImageFilters().GetFilters(), expected);
    EXPECT_EQ(b->GetImageFilterOrder(), 2);
    EXPECT_EQ(a->GetImageFilterOrder(), 3);

    // The filter gets the textures' wrappers (none for the screen) and runs "Start" first.
    TakeRecord();
    b->RenderImageFilter(MakeNamedTexture("scene"), nullptr);
    a->RenderImageFilter(nullptr, MakeNamedTexture("target"));
    EXPECT_EQ(TakeRecord(), "B-start B:scene>null A:null>target");

    b->SetEnabled(false);
    EXPECT_EQ(camera->GetImageFilters().GetFilters(), std::vector<ImageFilter*>{a});
    // The filter returns to its old place in front of the other one, not to the end of the chain,
    // because its position follows the component order.
    b->SetEnabled(true);
    EXPECT_EQ(camera->GetImageFilters().GetFilters(), expected);
    gameObject.Deactivate(0);
    EXPECT_TRUE(camera->GetImageFilters().GetFilters().empty());
}

TEST_F(ScriptImageFilterTest, NoFilterWithoutACameraOrWhileRegistrationEndsEarly)
{
    GameObject& bare = MakeGameObject("bare");
    AddScript(bare, MakeScript("ImageFilterA"));
    // The camera comes after the filter on purpose: the filter does not join the chain of a camera
    // that was missing when it registered.
    AddCamera(bare);
    EXPECT_TRUE(bare.QueryComponent<Camera>()->GetImageFilters().GetFilters().empty());

    // A disabled behaviour with "OnEnable" stops registering before it reaches the chain.
    GameObject& gameObject = MakeGameObject("camera", false);
    Camera* camera = AddCamera(gameObject);
    MonoBehaviour* filter = AttachUnawoken(gameObject, MakeScript("ImageFilterWithOnEnable"));
    filter->SetEnabled(false);
    gameObject.Activate(0);
    EXPECT_TRUE(camera->GetImageFilters().GetFilters().empty());
    // Enabling registers the filter again, this time to the end, so it joins the chain. The single
    // "OnEnable" in the record belongs to this step, as the activation while disabled ran none.
    filter->SetEnabled(true);
    EXPECT_EQ(camera->GetImageFilters().GetFilters(), std::vector<ImageFilter*>{filter});
    EXPECT_EQ(TakeRecord(), "OnEnable");
}
} // namespace
