// Script wrappers and the object, game object, component and transform bindings, driven
// from C# test scripts and checked against the engine's own state.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoop/LevelLoadRequest.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoExportUtility.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptWrapperLayout.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <vector>

using testing::HasSubstr;

namespace
{
// Components that only these tests add: a base and a class derived from it.
class WrapperProbe : public Component
{
    DECLARE_OBJECT_CLASS(WrapperProbe, Component, 240)

public:
    WrapperProbe(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
};

// Derived from the first probe so that one game object can hold a base and a derived component.
// The component test destroys a WrapperProbe and checks that this one stays.
class WrapperProbeChild : public WrapperProbe
{
    DECLARE_OBJECT_CLASS(WrapperProbeChild, WrapperProbe, 241)

public:
    WrapperProbeChild(BaseAllocator* allocator, ObjectCreationMode mode) : WrapperProbe(allocator, mode) {}
};

IMPLEMENT_OBJECT_CLASS(WrapperProbe)
IMPLEMENT_OBJECT_CLASS(WrapperProbeChild)

const bool gWrapperProbesHooked = [] {
    // Runs while static objects are initialised, before any test, so both classes are registered
    // by the time the suite sets up the object model. The bool exists only to trigger this, and
    // SetUp asserts it. The base is registered before the class derived from it.
    RegisterClassCallbacks(WrapperProbe::kClassID, &WrapperProbe::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(WrapperProbeChild::kClassID, &WrapperProbeChild::RegisterClass, nullptr, nullptr);
    return true;
}();

// The scripts report an exception as its type, a bar and its message; here nothing follows the
// bar.
const std::string kNullReference = "System.NullReferenceException|";

// Looks for the text anywhere in an entry, so a message may have more around it and still match.
bool LogHas(const LogRecorder& log, const std::string& text)
{
    for (const LoggedEntry& entry : log.Entries())
    {
        if (entry.message.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// Compares each axis separately with non-fatal checks, so a failure shows every component that is
// off.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// q and -q are the same rotation.
void ExpectSameRotation(const Quaternionf& actual, const Quaternionf& expected, float tolerance = 1e-4f)
{
    // For unit quaternions the product is 1 or -1 when the rotations match, and the absolute value
    // joins the two. An input that is not normalised fails: (0, 0, 2, 0) against (0, 0, 1, 0)
    // gives 2. Rotations that differ by an angle a give cos(a/2), so a tolerance of 1e-4 still
    // accepts about 0.028 radians.
    const float dot = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, tolerance);
}
} // namespace

// Shares one MonoManager with the loaded test scripts among all tests. Tests build engine objects
// through Make, Script and AddScript, hand their wrappers to static C# methods through Call and
// its variants, and compare the answers with the engine's state. TearDown destroys what was
// recorded by instance ID.
class ScriptWrapperBindingsTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        // The scripts' assembly has an identifier of its own, by which MonoScripts find it.
        std::vector<std::string> names = {GetEngineAssemblyPath(), "", "Assemblies/WrapperScripts.dll"};
        // Names and identifiers are matched by position. The scripts' assembly sits at index 2,
        // the index that Call asks for, so the blank entry at index 1 has to stay.
        std::vector<std::string> identifiers = {kEngineAssemblyIdentifier, "", kScriptsIdentifier};
        s_Manager->SetAssemblyNames(names, identifiers);
        s_Manager->SetCustomDlls({});
        // Only stored here. SetUp asserts it before each test, so a failed load shows up in every
        // test and not as a confusing script error.
        s_ReloadResult = s_Manager->ReloadAssembly(AllAssemblies(*s_Manager));
    }

    // Takes the manager down at the end of the suite instead of leaving it to the destruction of
    // static objects.
    static void TearDownTestSuite() { s_Manager.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(gWrapperProbesHooked);
        ASSERT_EQ(s_ReloadResult, kReloadAllAssembliesLoaded);
    }

    void TearDown() override
    {
        // The scripts are appended last, so they are destroyed after the components that use them.
        m_Created.insert(m_Created.end(), m_Scripts.begin(), m_Scripts.end());
        for (std::int32_t instanceID : m_Created)
        {
            // IDs are kept instead of pointers because many tests destroy their objects
            // themselves, and a parent takes its children along. Such an ID no longer resolves and
            // is skipped.
            if (Object* object = FindLoadedObjectByInstanceIDUnlocked(instanceID))
            {
                // One test marks an object persistent to look like an asset; the flag is taken off
                // before the object is destroyed.
                object->SetIsPersistent(false);
                DestroySingleObject(object);
            }
        }
    }

    // Creates a game object with a Transform and records it before parenting it, so that it is
    // cleaned up in any case. The Transform is what lets TransformOf dereference its result.
    GameObject& Make(const char* name, Transform* parent = nullptr)
    {
        GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
        m_Created.push_back(gameObject.GetInstanceID());
        if (parent != nullptr)
            TransformOf(gameObject).SetParent(parent);
        return gameObject;
    }

    MonoScript& Script(const char* className)
    {
        MonoScript* script = static_cast<MonoScript*>(
            CreateObjectOfClass(MonoScript::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered));
        m_Scripts.push_back(script->GetInstanceID());
        script->SetScriptClassName(className);
        // The identifier has to be one that was given to SetAssemblyNames. Class name and
        // identifier are both set before Rebuild, which looks the class up.
        script->SetAssemblyIdentifier(kScriptsIdentifier);
        EXPECT_TRUE(script->Rebuild(s_Manager.get())) << className;
        return *script;
    }

    // A script component with its instance, added to the game object.
    MonoBehaviour& AddScript(GameObject& gameObject, MonoScript& script)
    {
        // The order matters: the behaviour is reset, gets its script and then its managed
        // instance, and joins the game object only when the instance exists. If setting the script
        // has already made the instance, no second one is created.
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            CreateObjectOfClass(MonoBehaviour::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered));
        behaviour->Reset();
        behaviour->SetScript(PPtr<MonoScript>(&script));
        if (behaviour->GetInstance() == nullptr)
            behaviour->CreateScriptInstance(nullptr, s_Manager.get());
        EXPECT_NE(behaviour->GetInstance(), nullptr);
        gameObject.AddComponentInternal(behaviour);
        return *behaviour;
    }

    // Objects the scripts create are destroyed with the test's own.
    GameObject& Adopt(MonoObject* wrapper)
    {
        // The cast below trusts the caller, so the wrapper has to belong to a game object and not
        // to a component.
        Object* object = GetScriptWrapperCachedPtr(wrapper);
        EXPECT_NE(object, nullptr);
        m_Created.push_back(object->GetInstanceID());
        return *static_cast<GameObject*>(object);
    }

    static Transform& TransformOf(GameObject& gameObject) { return *gameObject.QueryComponent<Transform>(); }

    // Calls a static method of the WrapperScripts namespace and expects it not to throw. Arguments
    // follow Mono's invoke convention: objects and strings are passed as their pointers, value
    // types by the address of a variable. That is why the tests keep ints and vectors in locals.
    MonoObject* Call(const char* className, const char* method, std::initializer_list<void*> arguments = {})
    {
        return CallStaticExpectingSuccess(s_Manager->GetScriptImage(2), "WrapperScripts", className, method, arguments);
    }

    std::string CallForString(const char* className, const char* method, std::initializer_list<void*> arguments = {})
    {
        // The cast is unchecked, so the script method has to return a string.
        return ToStdString(reinterpret_cast<MonoString*>(Call(className, method, arguments)));
    }

    // Unboxes a value-type result by copying its raw bytes, so T must have the same layout as the
    // C# type. A null result is reported and gives a default T.
    template <class T>
    T CallFor(const char* className, const char* method, std::initializer_list<void*> arguments = {})
    {
        MonoObject* result = Call(className, method, arguments);
        EXPECT_NE(result, nullptr) << className << "." << method;
        return result != nullptr ? *static_cast<T*>(mono_object_unbox(result)) : T();
    }

    static MonoObject* Wrap(Object& object) { return GetScriptWrapper(&object); }
    static MonoString* Text(const std::string& text) { return StdStringToScriptString(text); }

    // Used for the assembly list as well as for each MonoScript; the two have to agree for a
    // script to find its class.
    static constexpr const char* kScriptsIdentifier = "WrapperScripts.dll";
    static std::unique_ptr<MonoManager> s_Manager;
    static int s_ReloadResult;
    std::vector<std::int32_t> m_Created;
    // Destroyed after the components that use them.
    std::vector<std::int32_t> m_Scripts;
};

std::unique_ptr<MonoManager> ScriptWrapperBindingsTest::s_Manager;
int ScriptWrapperBindingsTest::s_ReloadResult = -1;

// Drives adding, finding, listing and destroying components from C#. The long True strings hold
// one answer for each check made in the script.
TEST_F(ScriptWrapperBindingsTest, ComponentsAreAddedFoundListedAndRemovedFromScripts)
{
    GameObject& gameObject = Make("wrappers-components");
    LogRecorder log;
    EXPECT_EQ(CallForString("Components", "AddAndFind", {Wrap(gameObject)}),
              "True|True|True|True|True|True|True|True|True");
    // The Transform and one probe. The script also tried an unknown class and a repeated
    // component; both were refused with the messages checked below and left nothing behind.
    ASSERT_EQ(gameObject.GetComponentCount(), 2);
    EXPECT_EQ(gameObject.GetComponentClassIDAtIndex(1), WrapperProbe::kClassID);
    EXPECT_TRUE(LogHas(log, "Can't add component because class 'NoSuchComponent' doesn't exist!"));
    EXPECT_TRUE(LogHas(log, "such a component is already added to the game object!"));

    ASSERT_NE(AddComponentByName(gameObject, "WrapperProbeChild", nullptr), nullptr);
    // All three; the untyped list is an array of Component, the typed one of Transform.
    EXPECT_EQ(CallForString("Components", "ListAll", {Wrap(gameObject)}), "3|False|True|1|0|True");
    EXPECT_EQ(CallForString("Components", "Properties", {Wrap(gameObject)}), "True|True|True|True|True|True|True|True");

    // Taken before the component is destroyed, since afterwards only the ID can be used to ask
    // about it.
    const std::int32_t probeID = gameObject.GetComponentInstanceIDAtIndex(1);
    EXPECT_TRUE(CallFor<bool>("Components", "DestroyImmediateFirst", {Wrap(gameObject), Text("WrapperProbe")}));
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(probeID), nullptr);
    ASSERT_EQ(gameObject.GetComponentCount(), 2);
    // With the first probe gone, the derived one moves from index 2 to index 1.
    EXPECT_EQ(gameObject.GetComponentClassIDAtIndex(1), WrapperProbeChild::kClassID);
}

// A script's Destroy only queues the object, which lives on until the delayed calls run. The test
// installs its own manager so that it decides when that happens.
TEST_F(ScriptWrapperBindingsTest, DestroyWaitsForTheDelayedCallsAndTakesComponentsOffTheirGameObject)
{
    DelayedCallManager* manager = static_cast<DelayedCallManager*>(
        CreateObjectOfClass(DelayedCallManager::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered));
    ASSERT_NE(manager, nullptr);
    SetManagerInContext(ManagerContext::kDelayedCallManager, manager);

    GameObject& gameObject = Make("wrappers-destroy");
    Component* probe = AddComponentByName(gameObject, "WrapperProbe", nullptr);
    ASSERT_NE(probe, nullptr);
    const std::int32_t probeID = probe->GetInstanceID();
    const std::int32_t gameObjectID = gameObject.GetInstanceID();

    Call("Components", "Destroy", {Wrap(*probe)});
    // Still the same object directly after the call; it disappears in the Update that follows.
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(probeID), probe);
    manager->Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(probeID), nullptr);
    // Only the Transform is left, so the game object has let go of the destroyed component.
    EXPECT_EQ(gameObject.GetComponentCount(), 1);

    Call("Components", "Destroy", {Wrap(gameObject)});
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(gameObjectID), &gameObject);
    manager->Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(gameObjectID), nullptr);
    // A null reference is ignored.
    Call("Components", "Destroy", {nullptr});

    // The context lets go of the manager before it is destroyed, so nothing can reach it through a
    // stale pointer.
    SetManagerInContext(ManagerContext::kDelayedCallManager, nullptr);
    DestroySingleObject(manager);
}

// Keeps the managed wrappers of a parent and of its child's transform, destroys the parent and
// then uses both from C#.
TEST_F(ScriptWrapperBindingsTest, DestroyedObjectsEqualNullAndRaiseOnEveryCall)
{
    GameObject& parent = Make("wrappers-destroyed");
    GameObject& child = Make("wrappers-destroyed-child", &TransformOf(parent));
    const std::int32_t childID = child.GetInstanceID();
    // Wrappers have to be fetched while the engine objects are alive. Asking again returns the
    // same managed object, as checked below.
    MonoObject* parentWrapper = Wrap(parent);
    MonoObject* childTransformWrapper = Wrap(TransformOf(child));
    EXPECT_EQ(Wrap(parent), parentWrapper);

    Call("Components", "DestroyImmediate", {parentWrapper});
    // The child was never destroyed directly; it went with its parent, so its transform's wrapper
    // is dead too.
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(childID), nullptr);
    // Six calls raise a null reference and one passes without an exception; the two True values
    // are the script's last checks.
    EXPECT_EQ(CallForString("Destroyed", "Calls", {parentWrapper, childTransformWrapper}),
              kNullReference + "&" + kNullReference + "&" + kNullReference + "&" + kNullReference + "&" +
                  kNullReference + "&" + kNullReference + "&none&True&True");
}

// A script component hands out the transform it handed out before only while its own twin and
// the transform's are still bound to their engine objects. The game object here has a second
// transform, which it hands out once its first one is gone.
TEST_F(ScriptWrapperBindingsTest, AScriptAsksForItsTransformAgainOnceATwinIsUnbound)
{
    GameObject& gameObject = Make("wrappers-kept-transform");
    Transform& first = TransformOf(gameObject);
    MonoBehaviour& script = AddScript(gameObject, Script("WrapperReceiver"));
    // Made by hand because Make gives a game object one Transform only. It is added after the
    // first, so it is not the one handed out while the first exists.
    Transform* second = static_cast<Transform*>(
        CreateObjectOfClass(Transform::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered));
    second->Reset();
    gameObject.AddComponentInternal(second);
    MonoObject* component = Wrap(script);
    MonoObject* firstTwin = Wrap(first);
    // Asked twice, so that the second answer can come from the transform the script has kept.
    EXPECT_EQ(Call("Transforms", "Of", {component}), firstTwin);
    EXPECT_EQ(Call("Transforms", "Of", {component}), firstTwin);

    // A weak twin is unbound until the engine hands it out again; so is the script's own.
    first.MakeMonoReferenceWeak();
    EXPECT_EQ(GetScriptWrapperCachedPtr(firstTwin), nullptr);
    // The expected value is asked for again instead of reusing firstTwin, because after the
    // unbinding the test does not assume that the engine hands out the same twin.
    EXPECT_EQ(Call("Transforms", "Of", {component}), Wrap(first));
    // Now the transform's twin is bound and the script's own is not, which is the other half of
    // the condition.
    script.MakeMonoReferenceWeak();
    EXPECT_EQ(Call("Transforms", "Of", {component}), Wrap(first));

    // A destroyed transform is not handed out again.
    Call("Components", "DestroyImmediate", {Wrap(first)});
    // The kept transform is dead, so the script has to ask its game object, which now finds the
    // second one.
    EXPECT_EQ(Call("Transforms", "Of", {component}), Wrap(*second));

    // A destroyed script raises, as every call on it does.
    Call("Components", "DestroyImmediate", {component});
    EXPECT_EQ(CallForString("Transforms", "CatchOf", {component}), kNullReference);
}

// Creates game objects from C# and checks that the engine side is complete, with a name and a
// Transform.
TEST_F(ScriptWrapperBindingsTest, ScriptsCreateGameObjectsWithATransform)
{
    MonoObject* unnamed = Call("Creation", "Unnamed");
    ASSERT_NE(unnamed, nullptr);
    // Adopted right after the null check, so that the object is cleaned up even if a later check
    // fails.
    GameObject& made = Adopt(unnamed);
    EXPECT_STREQ(made.GetName(), "New Game Object");
    EXPECT_NE(made.QueryComponent<Transform>(), nullptr);
    // The script's own object is the game object's wrapper.
    EXPECT_EQ(Wrap(made), unnamed);
    EXPECT_EQ(CallForString("Creation", "NameAndTransform", {unnamed}), "New Game Object|True|True");

    MonoObject* named = Call("Creation", "Named", {Text("wrappers-made")});
    ASSERT_NE(named, nullptr);
    EXPECT_STREQ(Adopt(named).GetName(), "wrappers-made");
}

// Only an object that is still alive may enter the set of kept objects; a destroyed one and null
// are both passed over without an exception.
TEST_F(ScriptWrapperBindingsTest, DontDestroyOnLoadKeepsLiveObjectsOnly)
{
    GameObject& kept = Make("wrappers-kept");
    GameObject& gone = Make("wrappers-gone");
    MonoObject* goneWrapper = Wrap(gone);
    // The managed wrapper outlives the engine object, which gives the script a reference to
    // something already destroyed.
    DestroySingleObject(&gone);
    std::set<std::int32_t>& keptObjects = GetLevelLoadRequest().GetKeptObjects();
    // A copy to compare with, since keptObjects refers to the live set.
    const std::set<std::int32_t> before = keptObjects;

    Call("Creation", "KeepOnLevelLoad", {goneWrapper});
    Call("Creation", "KeepOnLevelLoad", {nullptr});
    EXPECT_EQ(keptObjects, before);
    Call("Creation", "KeepOnLevelLoad", {Wrap(kept)});
    EXPECT_EQ(keptObjects.count(kept.GetInstanceID()), 1u);
    // The set outlives this test, so the entry is taken out again.
    keptObjects.erase(kept.GetInstanceID());
}

TEST_F(ScriptWrapperBindingsTest, CallsWhoseSubsystemIsMissing)
{
    GameObject& gameObject = Make("wrappers-animation");
    // Sampling a clip poses the hierarchy as the clip plays once: 0.5 of a 0 to 1 move.
    EXPECT_EQ(CallForString("Creation", "CatchSample", {Wrap(gameObject), nullptr}), kNullReference);
    auto* clip = static_cast<AnimationClip*>(
        CreateObjectOfClass(AnimationClip::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered));
    m_Created.push_back(clip->GetInstanceID());
    AnimationCurve move;
    // Both keys have slope 1, so the curve is a straight line and its value equals the time.
    // Sampled halfway it puts x at 0.5.
    move.AddKey(Keyframe(0.0f, 0.0f, 1.0f, 1.0f));
    move.AddKey(Keyframe(1.0f, 1.0f, 1.0f, 1.0f));
    clip->SetCurve("", Transform::kClassID, PPtr<Object>(), "m_LocalPosition.x", &move);
    EXPECT_EQ(CallForString("Creation", "CatchSample", {Wrap(gameObject), Wrap(*clip)}), "none");
    EXPECT_NEAR(TransformOf(gameObject).GetLocalPosition().x, 0.5f, 1e-5f);

    LogRecorder log;
    Call("Creation", "PlayAnimation", {Wrap(gameObject)});
    EXPECT_TRUE(LogHas(log, "gameObject.PlayAnimation(); is not supported anymore. Use animation.Stop();"));
}

// Shape 3 gives a game object named "Cube"; 5 names no shape, and the script gets null instead of
// an exception.
TEST_F(ScriptWrapperBindingsTest, CreatePrimitiveBuildsARenderedShapeOrNothing)
{
    int cube = 3;
    GameObject& primitive = Adopt(Call("Creation", "MakePrimitive", {&cube}));
    EXPECT_EQ(CallForString("Creation", "PrimitiveParts", {Wrap(primitive)}), "Cube|True");
    int unknown = 5;
    EXPECT_EQ(Call("Creation", "MakePrimitive", {&unknown}), nullptr);
}

// Makes four game objects that differ in one property each and asks for them in all three modes.
// The shared prefix keeps objects from elsewhere out of the results, and names are listed
// alphabetically, not in order of creation.
TEST_F(ScriptWrapperBindingsTest, FindObjectsOfTypeModesFollowHideFlagsActivityAndFiles)
{
    Make("wrappers-find-active");
    Make("wrappers-find-inactive").Deactivate(0);
    Make("wrappers-find-hidden").SetHideFlags(4);
    Make("wrappers-find-persistent").SetIsPersistent(true);
    MonoString* prefix = Text("wrappers-find-");

    int sceneMode = 1;
    int assetsMode = 0;
    int allMode = 2;
    // Each mode takes in more than the one before: 1 gives only the active object, 0 adds the
    // inactive and the persistent one, and 2 also the one with hide flags.
    EXPECT_EQ(CallForString("Finding", "NamesOfGameObjects", {&sceneMode, prefix}),
              "GameObject[]|wrappers-find-active");
    EXPECT_EQ(CallForString("Finding", "NamesOfGameObjects", {&assetsMode, prefix}),
              "GameObject[]|wrappers-find-active|wrappers-find-inactive|wrappers-find-persistent");
    EXPECT_EQ(CallForString("Finding", "NamesOfGameObjects", {&allMode, prefix}),
              "GameObject[]|wrappers-find-active|wrappers-find-hidden|wrappers-find-inactive|wrappers-find-persistent");
    EXPECT_EQ(CallForString("Finding", "SceneAlias", {prefix}), "1");

    // A component counts in the scene while its game object is active.
    const std::string sceneTransforms = CallForString("Finding", "NamesOfTransforms", {&sceneMode, prefix});
    EXPECT_THAT(sceneTransforms, HasSubstr("Transform[]|wrappers-find-active"));
    EXPECT_THAT(sceneTransforms, testing::Not(HasSubstr("inactive")));
    EXPECT_THAT(CallForString("Finding", "NamesOfTransforms", {&assetsMode, prefix}), HasSubstr("inactive"));

    LogRecorder log;
    // A type that is not an engine object gives null and a logged message, not an empty array.
    EXPECT_EQ(CallForString("Finding", "NamesOfStrings"), "null");
    EXPECT_TRUE(LogHas(log, "FindAllObjectsOfType: The type has to be derived from Object. Type is String."));
}

// Script components share one engine class, so a search by type has to go by the script's managed
// class. Two scripts are spread over an active and an inactive game object to tell the cases
// apart.
TEST_F(ScriptWrapperBindingsTest, ScriptComponentsAreFoundByTheirScriptClass)
{
    MonoScript& receiver = Script("WrapperReceiver");
    MonoScript& meddler = Script("WrapperMeddler");
    GameObject& active = Make("wrappers-scripts-active");
    GameObject& inactive = Make("wrappers-scripts-inactive");
    AddScript(active, meddler);
    AddScript(active, receiver);
    AddScript(active, receiver);
    AddScript(inactive, receiver);
    inactive.Deactivate(0);

    // The active object has three script components, two of them receivers, which gives the 3 and
    // the 2.
    EXPECT_EQ(CallForString("Finding", "ScriptComponents", {Wrap(active)}), "True|3|2|True|True|True");
    MonoString* prefix = Text("wrappers-scripts-");
    int sceneMode = 1;
    int assetsMode = 0;
    // Script components count by their script's class; a scene object needs an active game object.
    EXPECT_EQ(CallForString("Finding", "NamesOfReceivers", {&sceneMode, prefix}),
              "WrapperReceiver[]|wrappers-scripts-active|wrappers-scripts-active");
    EXPECT_EQ(CallForString("Finding", "NamesOfReceivers", {&assetsMode, prefix}),
              "WrapperReceiver[]|wrappers-scripts-active|wrappers-scripts-active|wrappers-scripts-inactive");
    // Searching for the base class finds all three scripts on the active object. A name is listed
    // once per component, hence the repeats.
    EXPECT_EQ(CallForString("Finding", "NamesOfBehaviours", {&sceneMode, prefix}),
              "MonoBehaviour[]|wrappers-scripts-active|wrappers-scripts-active|wrappers-scripts-active");
}

// An ID resolves to the same wrapper as the object itself; 0 and the ID of a destroyed object give
// null.
TEST_F(ScriptWrapperBindingsTest, WrappersByInstanceID)
{
    GameObject& gameObject = Make("wrappers-by-id");
    EXPECT_EQ(GetScriptWrapperForInstanceID(gameObject.GetInstanceID()), Wrap(gameObject));
    EXPECT_EQ(GetScriptWrapperForInstanceID(0), nullptr);
    const std::int32_t goneID = Make("wrappers-by-id-gone").GetInstanceID();
    DestroySingleObject(FindLoadedObjectByInstanceIDUnlocked(goneID));
    EXPECT_EQ(GetScriptWrapperForInstanceID(goneID), nullptr);
}

// Only the active one of two tagged objects is found. A tag that exists but is unused differs from
// an undefined tag, which raises.
TEST_F(ScriptWrapperBindingsTest, GameObjectsAreFoundByTag)
{
    GameObject& tagged = Make("wrappers-tagged");
    tagged.SetTag(StringToTag("Finish"));
    GameObject& inactive = Make("wrappers-tagged-inactive");
    inactive.SetTag(StringToTag("Finish"));
    inactive.Deactivate(0);

    EXPECT_EQ(CallForString("Finding", "WithTag", {Text("Finish")}), "1|wrappers-tagged");
    // A defined tag that no game object carries gives an empty array.
    EXPECT_EQ(CallForString("Finding", "WithTag", {Text("Respawn")}), "0|null");
    const std::string undefined = "QuarnEngine.QuarnException|Tag: NoSuchTag is not defined!";
    // The script makes two calls, each of which raises the same exception, so the text appears
    // twice.
    EXPECT_EQ(CallForString("Finding", "CatchWithTag", {Text("NoSuchTag")}), undefined + "&" + undefined);
}

// A message without a handler neither raises nor logs, whether the game object is active or not.
TEST_F(ScriptWrapperBindingsTest, MessagesNoScriptHandlesPassSilently)
{
    GameObject& parent = Make("wrappers-messages");
    GameObject& child = Make("wrappers-messages-child", &TransformOf(parent));
    LogRecorder log;
    EXPECT_EQ(CallForString("Messages", "SendUnknown", {Wrap(child)}), "none");
    child.Deactivate(0);
    EXPECT_EQ(CallForString("Messages", "SendUnknown", {Wrap(child)}), "none");
    EXPECT_TRUE(log.Entries().empty());
}

// Reads and writes a child's pose from C# under a parent that is moved, turned and scaled, so that
// local and world values differ and a mix-up would show.
TEST_F(ScriptWrapperBindingsTest, TransformPoseMatchesTheEngine)
{
    GameObject& parentObject = Make("wrappers-pose-parent");
    GameObject& childObject = Make("wrappers-pose-child", &TransformOf(parentObject));
    Transform& parent = TransformOf(parentObject);
    Transform& child = TransformOf(childObject);
    parent.SetPosition(Vector3f{1.0f, 2.0f, 3.0f});
    parent.SetRotation(AxisAngleToQuaternion(Vector3f{0.0f, 1.0f, 0.0f}, 1.5707964f));
    parent.SetLocalScale(Vector3f{2.0f, 2.0f, 2.0f});
    child.SetLocalPosition(Vector3f{1.0f, 0.0f, 0.0f});
    MonoObject* childWrapper = Wrap(child);

    ExpectNear(CallFor<Vector3f>("Transforms", "Position", {childWrapper}), child.GetPosition());
    // Worked by hand: the local (1, 0, 0) is scaled to (2, 0, 0), turned 90 degrees about y to (0,
    // 0, -2) and moved by (1, 2, 3), which gives (1, 2, 1). This guards against script and engine
    // being wrong together.
    ExpectNear(CallFor<Vector3f>("Transforms", "Position", {childWrapper}), Vector3f{1.0f, 2.0f, 1.0f});
    ExpectNear(CallFor<Vector3f>("Transforms", "LocalPosition", {childWrapper}), Vector3f{1.0f, 0.0f, 0.0f});
    ExpectSameRotation(CallFor<Quaternionf>("Transforms", "Rotation", {childWrapper}), child.GetRotation());
    ExpectNear(CallFor<Vector3f>("Transforms", "LossyScale", {childWrapper}), Vector3f{2.0f, 2.0f, 2.0f});

    Vector3f target{4.0f, 5.0f, 6.0f};
    Call("Transforms", "SetPosition", {childWrapper, &target});
    ExpectNear(child.GetPosition(), target);
    Vector3f local{0.5f, 0.0f, 0.0f};
    Call("Transforms", "SetLocalPosition", {childWrapper, &local});
    ExpectNear(child.GetLocalPosition(), local);

    Vector3f degrees{0.0f, 90.0f, 0.0f};
    Call("Transforms", "SetLocalEulerAngles", {childWrapper, &degrees});
    // The script works in degrees, the engine calls here in radians. The tolerance is wider
    // because the values are larger and pass through a quaternion.
    ExpectNear(CallFor<Vector3f>("Transforms", "LocalEulerAngles", {childWrapper}), degrees, 1e-3f);
    ExpectSameRotation(child.GetLocalRotation(), AxisAngleToQuaternion(Vector3f{0.0f, 1.0f, 0.0f}, 1.5707964f));

    // Length 2 on purpose. The value must come back normalised, because ExpectSameRotation would
    // see a product of 2 otherwise.
    Quaternionf unnormalised{0.0f, 0.0f, 2.0f, 0.0f};
    Call("Transforms", "SetLocalRotation", {childWrapper, &unnormalised});
    ExpectSameRotation(CallFor<Quaternionf>("Transforms", "LocalRotation", {childWrapper}),
                       Quaternionf{0.0f, 0.0f, 1.0f, 0.0f});
    Quaternionf world = AxisAngleToQuaternion(Vector3f{1.0f, 0.0f, 0.0f}, 0.5f);
    Call("Transforms", "SetRotation", {childWrapper, &world});
    ExpectSameRotation(child.GetRotation(), world);

    Vector3f scale{1.0f, 3.0f, 1.0f};
    Call("Transforms", "SetLocalScale", {childWrapper, &scale});
    ExpectNear(CallFor<Vector3f>("Transforms", "LocalScale", {childWrapper}), scale);

    Vector3f point{1.0f, -2.0f, 0.5f};
    // By now the child has an uneven scale and its parent a turn, so points and directions take
    // different results through the transform and its inverse.
    ExpectNear(CallFor<Vector3f>("Transforms", "TransformPoint", {childWrapper, &point}), child.TransformPoint(point));
    ExpectNear(CallFor<Vector3f>("Transforms", "InverseTransformPoint", {childWrapper, &point}),
               child.InverseTransformPoint(point));
    ExpectNear(CallFor<Vector3f>("Transforms", "TransformDirection", {childWrapper, &point}),
               child.TransformDirection(point));
    ExpectNear(CallFor<Vector3f>("Transforms", "InverseTransformDirection", {childWrapper, &point}),
               child.InverseTransformDirection(point));
    EXPECT_LT(CallFor<float>("Transforms", "MatrixProductError", {childWrapper}), 1e-4f);
    Matrix4x4f expected;
    child.GetLocalToWorldMatrixAndType(expected);
    const Matrix4x4f matrix = CallFor<Matrix4x4f>("Transforms", "LocalToWorld", {childWrapper});
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(matrix.m_Data[i], expected.m_Data[i], 1e-5f) << i;
}

// Two transforms start out alike; one is turned from C#, the other through the engine, and they
// have to stay equal.
TEST_F(ScriptWrapperBindingsTest, TransformRotationsMatchTheEngine)
{
    Transform& scripted = TransformOf(Make("wrappers-rotate-scripted"));
    Transform& native = TransformOf(Make("wrappers-rotate-native"));
    for (Transform* transform : {&scripted, &native})
        transform->SetRotation(AxisAngleToQuaternion(Vector3f{1.0f, 0.0f, 0.0f}, 0.3f));
    Vector3f axis{0.0f, 1.0f, 0.0f};
    float angle = 0.7f;
    Call("Transforms", "RotateAround", {Wrap(scripted), &axis, &angle});
    native.RotateAroundWorldAxis(axis, angle);
    ExpectSameRotation(scripted.GetRotation(), native.GetRotation());
    // Continues from the pose reached above, so the second comparison covers the two turns in
    // sequence.
    Call("Transforms", "RotateAroundLocal", {Wrap(scripted), &axis, &angle});
    native.RotateAroundLocal(axis, angle);
    ExpectSameRotation(scripted.GetRotation(), native.GetRotation());
}

// Covers the ordinary case and the two in which no rotation can be built from direction and up
// vector in the usual way.
TEST_F(ScriptWrapperBindingsTest, LookAtTurnsTheForwardAxisAndKeepsDegenerateCases)
{
    Transform& transform = TransformOf(Make("wrappers-look"));
    MonoObject* wrapper = Wrap(transform);
    const Quaternionf start = AxisAngleToQuaternion(Vector3f{0.0f, 0.0f, 1.0f}, 0.4f);
    transform.SetRotation(start);
    Vector3f up{0.0f, 1.0f, 0.0f};

    // Looking at its own position gives no direction, so the rotation has to stay at the 0.4
    // radians set above.
    Vector3f own = transform.GetPosition();
    Call("Transforms", "LookAt", {wrapper, &own, &up});
    ExpectSameRotation(transform.GetRotation(), start);

    // The transform sits at the origin, so the direction is simply the target scaled to length 1.
    Vector3f ahead{0.0f, 0.0f, -5.0f};
    Call("Transforms", "LookAt", {wrapper, &ahead, &up});
    ExpectNear(CallFor<Vector3f>("Transforms", "Forward", {wrapper}), Vector3f{0.0f, 0.0f, -1.0f});

    // Straight along the up vector: the fallback turns forward onto the direction.
    Vector3f above{0.0f, 7.0f, 0.0f};
    Call("Transforms", "LookAt", {wrapper, &above, &up});
    ExpectNear(CallFor<Vector3f>("Transforms", "Forward", {wrapper}), Vector3f{0.0f, 1.0f, 0.0f});
}

// Walks, searches and changes a three-level hierarchy from C#: a root with two children, the first
// of which has a child of its own.
TEST_F(ScriptWrapperBindingsTest, TransformHierarchyFromScripts)
{
    GameObject& rootObject = Make("wrappers-root");
    Transform& root = TransformOf(rootObject);
    Transform& first = TransformOf(Make("wrappers-first", &root));
    Transform& second = TransformOf(Make("wrappers-second", &root));
    Transform& grandchild = TransformOf(Make("wrappers-grandchild", &first));

    EXPECT_EQ(CallForString("Transforms", "Children", {Wrap(root)}), "2=2|wrappers-first|wrappers-second");
    const std::string outOfBounds = "QuarnEngine.QuarnException|Transform child out of bounds";
    // With two children the valid indices are 0 and 1, so these are the nearest wrong ones on
    // either side.
    for (int index : {2, -1})
        EXPECT_EQ(CallForString("Transforms", "CatchGetChild", {Wrap(root), &index}), outOfBounds) << index;

    // The parent of a root is null, while the root of a root is the transform itself.
    EXPECT_EQ(Call("Transforms", "Parent", {Wrap(root)}), nullptr);
    EXPECT_EQ(Call("Transforms", "Parent", {Wrap(grandchild)}), Wrap(first));
    EXPECT_EQ(Call("Transforms", "Root", {Wrap(root)}), Wrap(root));
    EXPECT_EQ(Call("Transforms", "Root", {Wrap(grandchild)}), Wrap(root));
    // A slash in the name steps down one level, which is how a grandchild is reached from the
    // root.
    EXPECT_EQ(Call("Transforms", "Find", {Wrap(root), Text("wrappers-first/wrappers-grandchild")}), Wrap(grandchild));
    EXPECT_EQ(Call("Transforms", "Find", {Wrap(root), Text("missing")}), nullptr);

    // A transform counts as a child of itself.
    EXPECT_TRUE(CallFor<bool>("Transforms", "IsChildOf", {Wrap(grandchild), Wrap(grandchild)}));
    EXPECT_TRUE(CallFor<bool>("Transforms", "IsChildOf", {Wrap(grandchild), Wrap(root)}));
    EXPECT_FALSE(CallFor<bool>("Transforms", "IsChildOf", {Wrap(root), Wrap(grandchild)}));
    EXPECT_EQ(CallForString("Transforms", "CatchIsChildOf", {Wrap(grandchild), nullptr}), kNullReference);

    // Reparenting keeps the world pose; a null parent detaches.
    second.SetLocalPosition(Vector3f{0.0f, 3.0f, 0.0f});
    // Moved after the child was placed, so second is at (10, 3, 0) in the world and at (0, 3, 0)
    // locally; keeping the wrong one of the two would be noticed.
    root.SetPosition(Vector3f{10.0f, 0.0f, 0.0f});
    const Vector3f world = second.GetPosition();
    Call("Transforms", "SetParent", {Wrap(second), Wrap(first)});
    EXPECT_EQ(second.GetParent(), &first);
    ExpectNear(second.GetPosition(), world);
    Call("Transforms", "SetParent", {Wrap(second), nullptr});
    EXPECT_EQ(second.GetParent(), nullptr);
    ExpectNear(second.GetPosition(), world);
}

// All children of a turned and moved parent become roots at once, each staying where it was in the
// world.
TEST_F(ScriptWrapperBindingsTest, DetachChildrenMakesRootsAndKeepsWorldPositions)
{
    Transform& parent = TransformOf(Make("wrappers-detach"));
    parent.SetPosition(Vector3f{1.0f, 1.0f, 1.0f});
    parent.SetRotation(AxisAngleToQuaternion(Vector3f{0.0f, 0.0f, 1.0f}, 0.8f));
    std::vector<Transform*> children;
    std::vector<Vector3f> positions;
    for (const char* name : {"wrappers-detach-a", "wrappers-detach-b", "wrappers-detach-c"})
    {
        Transform& child = TransformOf(Make(name, &parent));
        // The count before the child is added gives local x values 1, 2 and 3, so every child has
        // a place of its own and swapped positions would fail.
        child.SetLocalPosition(Vector3f{static_cast<float>(children.size()) + 1.0f, 2.0f, 0.0f});
        children.push_back(&child);
        // Taken while the child is still attached, as the reference for the check after detaching.
        positions.push_back(child.GetPosition());
    }

    Call("Transforms", "DetachChildren", {Wrap(parent)});
    EXPECT_EQ(parent.GetChildCount(), 0);
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        EXPECT_EQ(children[i]->GetParent(), nullptr);
        ExpectNear(children[i]->GetPosition(), positions[i]);
    }
}

TEST_F(ScriptWrapperBindingsTest, DetachChildrenDropsChildSlotsThatNoLongerResolve)
{
    Transform& parent = TransformOf(Make("wrappers-dead-slot"));
    Transform& live = TransformOf(Make("wrappers-dead-slot-live", &parent));
    GameObject& doomedObject = Make("wrappers-dead-slot-gone", &parent);
    // A transform that belongs to a file goes without telling its parent, whose slot then
    // names an object that cannot be loaded.
    Transform& doomed = TransformOf(doomedObject);
    doomed.SetIsPersistent(true);
    DeleteObjectWithAllocator(&doomed);
    // The slot of the destroyed transform is still counted, which is the state the test needs; if
    // it were gone, the rest would prove nothing.
    ASSERT_EQ(parent.GetChildCount(), 2);

    LogRecorder log;
    Call("Transforms", "DetachChildren", {Wrap(parent)});
    // Both slots are gone, the dead one included, and the live child was still detached properly.
    EXPECT_EQ(parent.GetChildCount(), 0);
    EXPECT_EQ(live.GetParent(), nullptr);
}

// Sends messages from the engine and from C#, to one object, upwards and downwards. The receivers
// append their game object's name to a shared record, which is why the objects are called R and A.
TEST_F(ScriptWrapperBindingsTest, MessagesReachScriptsThatHaveTheMethod)
{
    MonoScript& receiver = Script("WrapperReceiver");
    GameObject& parent = Make("R");
    GameObject& child = Make("A", &TransformOf(parent));
    AddScript(parent, receiver);
    AddScript(child, receiver);
    // Take hands over the record and empties it, so this call removes whatever was left from
    // before.
    CallForString("WrapperMessages", "Take");

    EXPECT_TRUE(SendMessageToScripts(parent, "Ping", nullptr));
    // The result tells whether a script had the method; a name that no script knows gives false.
    EXPECT_FALSE(SendMessageToScripts(parent, "Nope", nullptr));
    EXPECT_EQ(CallForString("WrapperMessages", "Take"), "R;");

    Call("WrapperMessages", "Send", {Wrap(child), Text("Ping")});
    int value = 7;
    Call("WrapperMessages", "SendWith", {Wrap(TransformOf(child)), Text("PingWith"), &value});
    Call("WrapperMessages", "Upwards", {Wrap(TransformOf(child)), Text("Ping")});
    Call("WrapperMessages", "Broadcast", {Wrap(parent), Text("Ping")});
    // In order: Send gives "A;", SendWith "A=7;", Upwards goes from the child to its parent as
    // "A;R;", and Broadcast from the parent to the child as "R;A;".
    EXPECT_EQ(CallForString("WrapperMessages", "Take"), "A;A=7;A;R;R;A;");

    // An inactive game object gets nothing, and a broadcast passes it by.
    child.Deactivate(0);
    EXPECT_FALSE(SendMessageToScripts(child, "Ping", nullptr));
    // Still true, because the parent itself receives the message.
    EXPECT_TRUE(BroadcastMessageToScripts(parent, "Ping", nullptr));
    EXPECT_EQ(CallForString("WrapperMessages", "Take"), "R;");
}

// The receivers are settled when a message is sent. What a handler changes during delivery adds
// nobody and does not drop one that moved away; only a destroyed receiver misses its turn.
TEST_F(ScriptWrapperBindingsTest, MessagesGoToTheReceiversThereWereWhenTheyWereSent)
{
    MonoScript& receiver = Script("WrapperReceiver");
    MonoScript& meddler = Script("WrapperMeddler");
    GameObject& root = Make("R");
    GameObject& wanderer = Make("A", &TransformOf(root));
    GameObject& victim = Make("B", &TransformOf(root));
    AddScript(root, meddler);
    AddScript(root, receiver);
    AddScript(wanderer, receiver);
    AddScript(victim, receiver);
    CallForString("WrapperMessages", "Take");

    // The handler adds a component, destroys a later receiver's game object and moves
    // another receiver out of the hierarchy.
    Call("WrapperMessages", "Meddle", {Wrap(victim), Wrap(TransformOf(wanderer))});
    // Kept because the broadcast destroys the game object, after which the reference victim can no
    // longer be used.
    const std::int32_t victimID = victim.GetInstanceID();
    Call("WrapperMessages", "Broadcast", {Wrap(root), Text("Ping")});
    // The meddler runs first, as it was added first. A has left the hierarchy by its turn and
    // still gets the message; B has been destroyed and does not.
    EXPECT_EQ(CallForString("WrapperMessages", "Take"), "meddler;R;A;");
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(victimID), nullptr);
    EXPECT_EQ(TransformOf(wanderer).GetParent(), nullptr);
    // Transform, meddler, receiver and the component that the handler added.
    EXPECT_EQ(root.GetComponentCount(), 4);

    // On one game object: the receiver destroyed by the handler before its turn is skipped.
    MonoBehaviour& doomed = AddScript(root, receiver);
    AddScript(root, receiver);
    // With no transform to move, the handler only destroys the component it is given.
    Call("WrapperMessages", "Meddle", {Wrap(doomed), nullptr});
    Call("WrapperMessages", "Send", {Wrap(root), Text("Ping")});
    // Root had three receivers when the message was sent. The middle one is destroyed before its
    // turn, which leaves two.
    EXPECT_EQ(CallForString("WrapperMessages", "Take"), "meddler;R;R;");
}
