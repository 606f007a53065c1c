// The internal-call frame: the table of calls as the runtime binds it, twins of engine
// objects, and the engine's bindings as scripts use them.

#include "PlatformDependent/Win/Registry.h"
#include "PlatformDependent/WinPlayer/PlayerPrefs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PersistentManagerSeam.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingTable.h"
#include "Runtime/Mono/InternalCallRegistrars.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/ManagedStructLayout.h"
#include "Runtime/Mono/ScriptDomainSeams.h"
#include "Runtime/Mono/ScriptExceptionLog.h"
#include "PlatformDependent/Win/SystemInfo.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/HitSampleMirror.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <sstream>
#include <thread>

namespace
{
// The bit in a method's implementation flags that marks it as an internal call, one whose body the
// runtime takes from native code.
constexpr std::uint32_t kInternalCallImplFlag = 0x1000;

// Runtime functions that only these checks need, taken from the runtime the shim loaded.
struct RuntimeLookups
{
    // Both pointers stay null if the runtime or the symbol isn't found, so tests assert on them
    // before calling.
    const void* (*lookupInternalCall)(MonoMethod*) = nullptr;
    // Returns the method's ordinary flags and writes the implementation flags through the second
    // argument; only the latter matter here.
    std::uint32_t (*methodFlags)(MonoMethod*, std::uint32_t*) = nullptr;
};

RuntimeLookups GetRuntimeLookups()
{
    RuntimeLookups lookups;
    // RTLD_NOLOAD yields a handle only if the library is already loaded. That way the checks ask
    // the very runtime the engine uses and not a second copy of it.
    void* runtime = dlopen(MONO_SYSTEM_RUNTIME, RTLD_NOW | RTLD_NOLOAD);
    if (runtime == nullptr)
        return lookups;
    lookups.lookupInternalCall = reinterpret_cast<const void* (*)(MonoMethod*)>(dlsym(runtime, "mono_lookup_internal_call"));
    lookups.methodFlags = reinterpret_cast<std::uint32_t (*)(MonoMethod*, std::uint32_t*)>(dlsym(runtime, "mono_method_get_flags"));
    // This gives back only the reference taken above. The runtime stays loaded through the shim's
    // own handle, so the two function pointers remain valid.
    dlclose(runtime);
    return lookups;
}

// The internal call of that name and parameter count; the managed API may overload it with
// a method of the same count that scripts call (LoadLevel by index and by name).
MonoMethod* FindInternalCallMethod(const RuntimeLookups& runtime, MonoClass* klass, const char* name, int parameterCount)
{
    MonoMethod* found = nullptr;
    // The iterator must start as null; the runtime keeps its place in it between calls.
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
    {
        if (std::strcmp(mono_method_get_name(method), name) != 0 ||
            static_cast<int>(mono_signature_get_param_count(mono_method_signature(method))) != parameterCount)
            continue;
        // Stays 0 when the flags function is missing, and then no method counts as an internal
        // call and the fallback below decides.
        std::uint32_t implementationFlags = 0;
        if (runtime.methodFlags != nullptr)
            runtime.methodFlags(method, &implementationFlags);
        if ((implementationFlags & kInternalCallImplFlag) != 0)
            return method;
        // A plain managed match is only remembered while the search goes on, so an internal call
        // wins wherever it stands in the class. If there is none, the last plain match is
        // returned.
        found = method;
    }
    return found;
}

// Files hold game objects named "Loaded" at the instance IDs it is asked for.
class LoadingPersistentManager : public PersistentManager
{
public:
    // The new object takes exactly the ID it was asked for, so the twin that triggered the load
    // refers to it. Zero and negative IDs give null, in line with CanLoadObject.
    Object* LoadObject(std::int32_t instanceID) override
    {
        if (instanceID <= 0)
            return nullptr;
        Object* object = CreateObjectOfClass(GameObject::GetClassIDStatic(), instanceID, nullptr,
                                             ObjectCreationMode::Registered);
        object->SetName("Loaded");
        loaded.push_back(object);
        return object;
    }
    Object* ReadObjectOnLoadThread(std::int32_t) override { return nullptr; }
    bool CanLoadObject(std::int32_t instanceID) override { return instanceID > 0; }
    void DetachObjectFromFile(std::int32_t, int) override {}
    std::int32_t LocalFileIDToInstanceID(std::int32_t, std::int32_t) override { return 0; }
    bool InstanceIDToLocalFileID(std::int32_t, std::int32_t&, std::int32_t&) override { return false; }

    // What was loaded, in order. The test has to destroy these objects, as nothing here does.
    std::vector<Object*> loaded;
};

// Keeps track of the native objects a test makes, so that they are destroyed afterwards even if
// the test has already destroyed some of them or a game object took its components along.
class BindingFrameTest : public BindingScriptsTest
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Objects)
        {
            // The stored pointer may be dangling, so it serves only as a map key and for
            // comparison. The object is looked up by its recorded ID and destroyed only if the
            // same address is still alive under that ID.
            if (dynamic_instanceID_cast<Object>(m_IDs[object]) == object)
                DestroySingleObject(object);
        }
    }

    template <class T>
    T* Make(const char* name = nullptr)
    {
        T* object = static_cast<T*>(CreateObjectOfClass(T::GetClassIDStatic(), 0, nullptr, ObjectCreationMode::Registered));
        if (name != nullptr)
            object->SetName(name);
        m_Objects.push_back(object);
        // The ID is noted while the object is certainly alive. If a later object lands at the same
        // address, its ID replaces the old one, and tear-down then destroys it once.
        m_IDs[object] = object->GetInstanceID();
        return object;
    }

    GameObject* MakeGameObject(const char* name)
    {
        GameObject* gameObject = Make<GameObject>(name);
        // The game object is listed before its transform, so tear-down destroys the pair through
        // the game object and then finds the transform's ID empty.
        gameObject->AddComponentInternal(Make<Transform>());
        return gameObject;
    }

    MonoObject* Wrap(Object* object) { return GetScriptWrapper(object); }
    bool CallForBool(const char* className, const char* method, std::initializer_list<void*> arguments)
    {
        return CallFor<bool>(className, method, arguments);
    }

    // In order of creation; entries may point to objects that no longer exist.
    std::vector<Object*> m_Objects;
    std::map<Object*, std::int32_t> m_IDs;
};

// Compares the binding table with the runtime in both directions: each entry must resolve to its
// native function, and each internal call of the listed classes must have an entry. The counts per
// family are then checked against what the registrars reported.
TEST_F(BindingFrameTest, EveryTableEntryIsBoundToItsFunction)
{
    const RuntimeLookups runtime = GetRuntimeLookups();
    ASSERT_NE(runtime.lookupInternalCall, nullptr);
    std::map<std::string, const ScriptBindingTableEntry*> byName;
    std::map<int, int> perFamily;
    for (const ScriptBindingTableEntry& entry : GetScriptBindingTable())
    {
        byName[entry.fullName] = &entry;
        ++perFamily[entry.family];
        MonoClass* klass = mono_class_from_name(EngineImage(), "QuarnEngine", entry.className);
        ASSERT_NE(klass, nullptr) << entry.fullName;
        MonoMethod* method = FindInternalCallMethod(runtime, klass, entry.method, entry.parameterCount);
        ASSERT_NE(method, nullptr) << entry.fullName;
        // The runtime answers non-zero for instance methods, so the comparison with 0 turns the
        // answer into "is static".
        EXPECT_EQ(mono_signature_is_instance(mono_method_signature(method)) == 0, entry.isStatic) << entry.fullName;
        EXPECT_EQ(runtime.lookupInternalCall(method), entry.function) << entry.fullName;
    }
    EXPECT_FALSE(byName.empty());

    // The other way round: every internal call that the table's classes declare is in it.
    ASSERT_NE(runtime.methodFlags, nullptr);
    // A class with several entries is walked once for each of them, which repeats checks but
    // changes no result. The classes need no null test here, because the first loop asserted them.
    for (const ScriptBindingTableEntry& entry : GetScriptBindingTable())
    {
        MonoClass* klass = mono_class_from_name(EngineImage(), "QuarnEngine", entry.className);
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
        {
            std::uint32_t implementationFlags = 0;
            runtime.methodFlags(method, &implementationFlags);
            if ((implementationFlags & kInternalCallImplFlag) == 0)
                continue;
            const std::string name = std::string("QuarnEngine.") + entry.className + "::" + mono_method_get_name(method);
            // The key holds no parameter count, so overloads that are both internal calls would
            // share one entry, and the count is 0 or 1.
            EXPECT_EQ(byName.count(name), 1u) << name;
        }
    }

    for (const ScriptBindingFamily& family : GetScriptBindingFamilies())
        EXPECT_EQ(GetInternalCallCount(family.id), perFamily[family.id]) << family.registrarName;
}

// Registrars and families are matched by index, so inserting or moving one means changing both
// lists and the counts and end names below.
TEST_F(BindingFrameTest, RegistrarsRunInTheFamiliesOrder)
{
    std::span<const InternalCallRegistrarEntry> registrars = GetInternalCallRegistrars();
    std::span<const ScriptBindingFamily> families = GetScriptBindingFamilies();
    ASSERT_EQ(registrars.size(), 12u);
    ASSERT_EQ(families.size(), 12u);
    for (std::size_t i = 0; i < registrars.size(); ++i)
    {
        EXPECT_STREQ(registrars[i].name, families[i].registrarName);
        EXPECT_NE(registrars[i].registrar, nullptr);
    }
    EXPECT_STREQ(registrars[0].name, "RegisterBaseClassInternalCalls");
    EXPECT_STREQ(registrars[11].name, "RegisterUtilsInternalCalls");

    // The start-up that ran them also put in the twin services and the script log hook.
    EXPECT_NE(GetScriptRuntimeServices(), nullptr);
    EXPECT_EQ(GetScriptDomainSeams().scriptStackTraceLogHook, &ExtractScriptStackTraceForLog);
}

// Asking twice for an object's twin must give the same managed object, whether by pointer or by
// instance ID, because scripts compare and keep these references. A null object or ID 0 has no
// twin.
TEST_F(BindingFrameTest, AnObjectHasOneTwinOfItsManagedClass)
{
    GameObject* gameObject = MakeGameObject("Twin");
    MonoObject* wrapper = Wrap(gameObject);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Wrap(gameObject), wrapper);
    EXPECT_EQ(mono_object_get_class(wrapper), mono_class_from_name(EngineImage(), "QuarnEngine", "GameObject"));
    EXPECT_EQ(GetScriptWrapperInstanceID(wrapper), gameObject->GetInstanceID());
    EXPECT_EQ(GetScriptWrapperCachedPtr(wrapper), gameObject);
    EXPECT_EQ(Wrap(nullptr), nullptr);

    Transform* transform = gameObject->QueryComponent<Transform>();
    EXPECT_EQ(mono_object_get_class(Wrap(transform)), mono_class_from_name(EngineImage(), "QuarnEngine", "Transform"));
    EXPECT_EQ(InstanceIDToScriptWrapper(gameObject->GetInstanceID()), wrapper);
    EXPECT_EQ(InstanceIDToScriptWrapper(0), nullptr);
}

TEST_F(BindingFrameTest, ArraysOfTwinsHoldNullForMissingObjects)
{
    GameObject* first = MakeGameObject("First");
    GameObject* second = MakeGameObject("Second");
    Object* objects[] = {first, second};
    MonoArray* array = NewScriptArrayOfWrappers(objects, GameObject::GetClassIDStatic());
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(ScriptArrayLength(array), 2u);
    EXPECT_EQ(ScriptArrayElements<MonoObject*>(array)[1], Wrap(second));
    // The array must be a one-dimensional array of the GameObject class itself, not of some base
    // class, or scripts could not treat it as GameObject[].
    EXPECT_EQ(mono_object_get_class(reinterpret_cast<MonoObject*>(array)),
              mono_array_class_get(mono_class_from_name(EngineImage(), "QuarnEngine", "GameObject"), 1));

    // One live object, an ID that belongs to no object and the null ID. The array keeps its length
    // of 3, with null in the last two places, so positions still match the IDs.
    const std::int32_t ids[] = {first->GetInstanceID(), -987654, 0};
    MonoArray* fromIDs = NewScriptArrayOfWrappersFromIDs(ids, GameObject::GetClassIDStatic());
    ASSERT_EQ(ScriptArrayLength(fromIDs), 3u);
    EXPECT_EQ(ScriptArrayElements<MonoObject*>(fromIDs)[0], Wrap(first));
    EXPECT_EQ(ScriptArrayElements<MonoObject*>(fromIDs)[1], nullptr);
    EXPECT_EQ(ScriptArrayElements<MonoObject*>(fromIDs)[2], nullptr);
}

TEST_F(BindingFrameTest, ScriptsReadAndWriteObjectProperties)
{
    GameObject* gameObject = MakeGameObject("Original");
    MonoObject* wrapper = Wrap(gameObject);
    EXPECT_EQ(CallForString("Objects", "Name", {wrapper}), "Original");
    // The name ends in a character that takes two bytes in UTF-8, so this fails if the text is
    // converted byte by byte on its way from the script.
    Call("Objects", "Rename", {wrapper, Text("Zo\xc3\xab")});
    EXPECT_STREQ(gameObject->GetName(), "Zo\xc3\xab");

    std::int32_t flags = 5;
    // Value types go to the runtime by address, while twins and strings are passed as the object
    // pointer itself.
    Call("Objects", "SetFlags", {wrapper, &flags});
    EXPECT_EQ(gameObject->GetHideFlags(), 5);
    EXPECT_EQ(CallFor<std::int32_t>("Objects", "Flags", {wrapper}), 5);
}

// Destroying a native object clears the pointer in its twin, but the managed object lives on.
// Scripts must then see it as null in comparisons and get an exception when they use it.
TEST_F(BindingFrameTest, DestroyedObjectsAreNullToScripts)
{
    GameObject* first = MakeGameObject("Doomed");
    GameObject* second = MakeGameObject("Other");
    MonoObject* firstWrapper = Wrap(first);
    MonoObject* secondWrapper = Wrap(second);
    EXPECT_FALSE(CallForBool("Objects", "Same", {firstWrapper, secondWrapper}));
    EXPECT_TRUE(CallForBool("Objects", "Same", {firstWrapper, firstWrapper}));
    EXPECT_TRUE(CallForBool("Objects", "Exists", {firstWrapper}));

    DestroySingleObject(first);
    DestroySingleObject(second);
    EXPECT_EQ(GetScriptWrapperCachedPtr(firstWrapper), nullptr);
    EXPECT_TRUE(CallForBool("Objects", "IsNull", {firstWrapper}));
    EXPECT_FALSE(CallForBool("Objects", "Exists", {firstWrapper}));
    // Two different twins that were unequal above now compare equal, since both count as null.
    EXPECT_TRUE(CallForBool("Objects", "Same", {firstWrapper, secondWrapper}));
    EXPECT_EQ(CallForString("Objects", "CatchName", {firstWrapper}), "System.NullReferenceException|");
    // A null twin never reaches the engine: the runtime's own test of the instance raises.
    MonoObject* none = nullptr;
    // Only the start is compared, because the text after the bar is the runtime's own message. In
    // the case above the engine raises, and its message is empty.
    EXPECT_EQ(CallForString("Objects", "CatchName", {none}).rfind("System.NullReferenceException|", 0), 0u);
}

TEST_F(BindingFrameTest, ATwinOfAnObjectNotInMemoryLoadsIt)
{
    LoadingPersistentManager files;
    SetPersistentManager(&files);
    MonoObject* wrapper = mono_object_new(mono_domain_get(), mono_class_from_name(EngineImage(), "QuarnEngine", "GameObject"));
    // The twin gets an ID but no native pointer, so reading its name has to go through the
    // persistent manager.
    SetScriptWrapperInstanceID(wrapper, 424242);
    EXPECT_EQ(CallForString("Objects", "Name", {wrapper}), "Loaded");
    ASSERT_EQ(files.loaded.size(), 1u);
    // Unhooked before the local manager goes out of scope; otherwise the engine would keep a
    // pointer to a dead object.
    SetPersistentManager(nullptr);
    DestroySingleObject(files.loaded[0]);
}

TEST_F(BindingFrameTest, GameObjectPropertiesFromScripts)
{
    GameObject* gameObject = MakeGameObject("Player One");
    MonoObject* wrapper = Wrap(gameObject);

    std::int32_t layer = 5;
    Call("Objects", "SetLayer", {wrapper, &layer});
    EXPECT_EQ(CallFor<std::int32_t>("Objects", "Layer", {wrapper}), 5);
    // Layers outside 0 to 31 are refused by the game object, not raised.
    layer = 40;
    // 40 is out of range, so the layer must still be the 5 set before.
    Call("Objects", "SetLayer", {wrapper, &layer});
    EXPECT_EQ(gameObject->GetLayer(), 5);

    bool active = false;
    Call("Objects", "SetActive", {wrapper, &active});
    EXPECT_FALSE(gameObject->IsActive());
    EXPECT_FALSE(CallForBool("Objects", "Active", {wrapper}));
    active = true;
    Call("Objects", "SetActive", {wrapper, &active});
    EXPECT_TRUE(CallForBool("Objects", "Active", {wrapper}));

    EXPECT_EQ(CallForString("Objects", "Tag", {wrapper}), "Untagged");
    // The script's Catch methods return "none" when nothing was raised and otherwise the
    // exception's type and message with a bar between them.
    EXPECT_EQ(CallForString("Objects", "CatchSetTag", {wrapper, Text("Player")}), "none");
    EXPECT_EQ(CallForString("Objects", "Tag", {wrapper}), "Player");
    EXPECT_EQ(CallForString("Objects", "CatchCompareTag", {wrapper, Text("Player")}), "True");
    EXPECT_EQ(CallForString("Objects", "CatchCompareTag", {wrapper, Text("Finish")}), "False");
    EXPECT_EQ(CallForString("Objects", "CatchSetTag", {wrapper, Text("Nope")}),
              "QuarnEngine.QuarnException|Tag: Nope is not defined!");
    EXPECT_EQ(CallForString("Objects", "CatchCompareTag", {wrapper, Text("Nope")}),
              "QuarnEngine.QuarnException|Tag: Nope is not defined!");

    MonoObject* transform = Wrap(gameObject->QueryComponent<Transform>());
    EXPECT_EQ(Call("Objects", "TransformOf", {wrapper}), transform);
    EXPECT_TRUE(CallForBool("Objects", "SameTransform", {transform}));
    // The component reads the tag from its game object. It is still "Player", so the refused tag
    // above left the old one in place.
    EXPECT_EQ(CallForString("Objects", "ComponentTag", {transform}), "Player");
}

TEST_F(BindingFrameTest, FindLooksAmongActiveGameObjects)
{
    GameObject* gameObject = MakeGameObject("FindMe");
    EXPECT_EQ(Call("Objects", "Find", {Text("FindMe")}), Wrap(gameObject));
    // The object still exists after this, but the search by name must no longer return it.
    gameObject->Deactivate(0);
    EXPECT_EQ(Call("Objects", "Find", {Text("FindMe")}), nullptr);
    EXPECT_EQ(Call("Objects", "Find", {Text("Nobody")}), nullptr);
}

// A transform that was never added to a game object. Asking for the game object or the active
// state gives null or false, while the tag and the transform raise an exception.
TEST_F(BindingFrameTest, AComponentWithoutGameObject)
{
    Transform* loose = Make<Transform>();
    MonoObject* wrapper = Wrap(loose);
    EXPECT_EQ(Call("Objects", "GameObjectOf", {wrapper}), nullptr);
    EXPECT_FALSE(CallForBool("Objects", "ComponentActive", {wrapper}));
    const std::string notAttached = "QuarnEngine.QuarnException|The component is not attached to any game object!";
    EXPECT_EQ(CallForString("Objects", "CatchComponentTag", {wrapper}), notAttached);
    EXPECT_EQ(CallForString("Objects", "CatchComponentTransform", {wrapper}), notAttached);
}

TEST_F(BindingFrameTest, TheTransformIsFoundWhereverTheComponentListHoldsIt)
{
    GameObject* first = MakeGameObject("TransformFirst");
    GameObject* later = Make<GameObject>("TransformLater");
    // A behaviour is added first, so the transform sits at index 1 and a lookup that reads only
    // the first component would miss it.
    later->AddComponentInternal(Make<MonoBehaviour>());
    Transform* laterTransform = Make<Transform>();
    later->AddComponentInternal(laterTransform);
    GameObject* without = Make<GameObject>("NoTransform");
    without->AddComponentInternal(Make<MonoBehaviour>());

    EXPECT_EQ(Call("Objects", "TransformOf", {Wrap(first)}), Wrap(first->GetComponentAtIndex(0)));
    EXPECT_EQ(Call("Objects", "TransformOf", {Wrap(later)}), Wrap(laterTransform));
    EXPECT_EQ(Call("Objects", "TransformOf", {Wrap(without)}), nullptr);
}

TEST_F(BindingFrameTest, ClonesAndInstancesPassStructsByValue)
{
    GameObject* gameObject = MakeGameObject("Prefab");
    MonoObject* wrapper = Wrap(gameObject);
    EXPECT_EQ(CallForString("Objects", "CloneName", {wrapper}), "Prefab(Clone)");

    // Three different values, one of them negative, so that swapped or shifted members of the
    // vector would show in the position. All three are exact in binary.
    float x = 1.5f, y = -2.0f, z = 8.25f;
    MonoObject* instance = Call("Objects", "InstantiateAt", {wrapper, &x, &y, &z});
    GameObject* made = ScriptWrapperToNativeOrNull<GameObject>(instance);
    ASSERT_NE(made, nullptr);
    const Vector3f position = made->QueryComponent<Transform>()->GetPosition();
    EXPECT_FLOAT_EQ(position.x, 1.5f);
    EXPECT_FLOAT_EQ(position.y, -2.0f);
    EXPECT_FLOAT_EQ(position.z, 8.25f);

    // Clones made by scripts are not in m_Objects, so they are found by the "(Clone)" in their
    // names. IDs are collected before anything is destroyed, and each is looked up again, as
    // destroying one object may take others with it.
    std::vector<std::int32_t> clones;
    Object::FindAllDerivedObjects(GameObject::GetClassIDStatic(), &clones);
    for (std::int32_t id : clones)
    {
        Object* clone = DereferencePPtr(id);
        if (clone != nullptr && std::strstr(clone->GetName(), "(Clone)") != nullptr)
            DestroySingleObject(clone);
    }
}

TEST_F(BindingFrameTest, TheScriptRandomGenerator)
{
    std::int32_t seed = 0;
    Call("Randoms", "Seed", {&seed});
    std::int32_t min = 0, max = 100;
    // State 0 steps to 2531011, whose bits 16 to 30 are 38.
    EXPECT_EQ(CallFor<std::int32_t>("Randoms", "RangeInt", {&min, &max}), 38);
    // The seed getter returns the generator's current state, not the value that was set: after one
    // step from 0 it reads 2531011.
    EXPECT_EQ(CallFor<std::int32_t>("Randoms", "GetSeed"), 2531011);

    std::int32_t five = 5;
    EXPECT_EQ(CallFor<std::int32_t>("Randoms", "RangeInt", {&five, &five}), 5);
    // An empty range returns its lower bound without stepping the generator, so the state is
    // unchanged.
    EXPECT_EQ(CallFor<std::int32_t>("Randoms", "GetSeed"), 2531011);

    std::int32_t ten = 10, zero = 0;
    for (int i = 0; i < 50; ++i)
    {
        // With the bounds reversed the first is still included and the second is not: from 10 down
        // towards 0 the results run from 10 to 1.
        const std::int32_t value = CallFor<std::int32_t>("Randoms", "RangeInt", {&ten, &zero});
        EXPECT_GE(value, 1);
        EXPECT_LE(value, 10);
        const float unit = CallFor<float>("Randoms", "Value");
        EXPECT_GE(unit, 0.0f);
        EXPECT_LE(unit, 1.0f);
        EXPECT_NEAR(CallFor<float>("Randoms", "OnSphereLength"), 1.0f, 1e-5f);
        EXPECT_LE(CallFor<float>("Randoms", "InsideSphereLength"), 1.0f + 1e-5f);
        EXPECT_LE(CallFor<float>("Randoms", "InsideCircleLength"), 1.0f + 1e-5f);
        std::istringstream rotation(CallForString("Randoms", "Rotation"));
        float q[4] = {};
        rotation >> q[0] >> q[1] >> q[2] >> q[3];
        // A rotation and its negated quaternion mean the same turn; the generator gives the one
        // whose last component isn't negative.
        EXPECT_GE(q[3], 0.0f);
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-4f);
    }

    seed = 77;
    Call("Randoms", "Seed", {&seed});
    float low = 2.0f, high = 4.0f;
    const float first = CallFor<float>("Randoms", "RangeFloat", {&low, &high});
    Call("Randoms", "Seed", {&seed});
    // Compared exactly, since the same seed must give the same bits again.
    EXPECT_EQ(CallFor<float>("Randoms", "RangeFloat", {&low, &high}), first);
    EXPECT_GE(first, 2.0f);
    EXPECT_LE(first, 4.0f);
}

// Supplies the names under which preferences are stored. They must match the ones the test later
// opens the store with.
bool TestPreferenceNames(std::string& company, std::string& product)
{
    company = "QuarnTests";
    product = "Bindings";
    return true;
}

TEST_F(BindingFrameTest, PlayerPreferencesFromScripts)
{
    ScratchFolder scratch;
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because setenv may invalidate the pointer that getenv returned. After
    // that the pointer is only tested for null.
    const std::string saved = previous != nullptr ? previous : "";
    // Sends the preferences to a scratch folder, so that the test neither reads nor changes the
    // user's own settings.
    setenv("XDG_CONFIG_HOME", scratch.Path().c_str(), 1);

    SetPlayerPrefsNamesFunction(TestPreferenceNames);
    EXPECT_EQ(CallForString("Preferences", "RoundTrip"), "42 0.5 Zo\xc3\xab True False -1 fallback");
    // Saved first, because the value is then read back through a separate store opened for
    // reading.
    SavePlayerPrefs();
    RegistryStore store;
    std::string name;
    EXPECT_TRUE(store.Open("QuarnTests", "Bindings", kRegistryRead) && store.GetString("name", name));
    EXPECT_EQ(name, "Zo\xc3\xab");
    // With no function to supply names there is nowhere to store a value, and the script call must
    // raise.
    SetPlayerPrefsNamesFunction(nullptr);
    EXPECT_EQ(CallForString("Preferences", "CatchSetInt"),
              "QuarnEngine.PlayerPrefsException|Could not store preference value");

    // A variable that was unset before is removed again instead of being left as an empty string.
    if (previous != nullptr)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST_F(BindingFrameTest, SystemInformationFromScripts)
{
    // The values differ between machines, so the expected text is built from the native functions
    // that describe the system.
    const std::string expected = std::to_string(GetProcessorCount()) + "|" + std::to_string(GetPhysicalMemoryMB()) +
                                 "|" + GetOperatingSystemName() + "|" + GetProcessorName();
    EXPECT_EQ(CallForString("Machine", "Describe"), expected);
}

TEST_F(BindingFrameTest, ThePlayerDescribesItselfToScripts)
{
    EXPECT_EQ(CallForString("Player", "Describe"),
              "True|False|WindowsPlayer|" + std::to_string(static_cast<int>(GetSystemLanguage())));

    LogRecorder log;
    std::int32_t mode = 0;
    Call("Player", "CommitSuicide", {&mode});
    // Mode 0 must write nothing to the log. The two entries checked below therefore come from
    // ExternalEval and from mode 1.
    EXPECT_TRUE(log.Entries().empty());
    Call("Player", "ExternalEval", {Text("alert('hi')")});
    mode = 1;
    Call("Player", "CommitSuicide", {&mode});
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].message, "External Call: alert('hi')");
    EXPECT_EQ(log.Entries()[0].mode, kLogModeLog);
    EXPECT_EQ(log.Entries()[1].message, "Intentionally caused fatal error");
    EXPECT_EQ(log.Entries()[1].mode, kLogModeFatal);
}

TEST_F(BindingFrameTest, StructsWithObjectReferencesCrossAsMirrors)
{
    MonoClass* hitSample = mono_class_from_name(ScriptsImage(), "BindingScripts", "HitSample");
    // The vector takes 12 bytes, and an 8-byte reference must start at a multiple of 8, so it lies
    // at 16. The face ID follows at 24 and ends at 28, which is rounded up to a size of 32.
    const ManagedFieldExpectation fields[] = {{"point", offsetof(HitSampleMirror, point)},
                                              {"target", offsetof(HitSampleMirror, target)},
                                              {"faceID", offsetof(HitSampleMirror, faceID)}};
    std::string difference;
    EXPECT_TRUE(CheckManagedStructLayout(hitSample, fields, sizeof(HitSampleMirror), difference)) << difference;
    // The 32-bit layout would put the reference right after the vector.
    const ManagedFieldExpectation thirtyTwoBit[] = {{"point", 0}, {"target", 12}, {"faceID", 16}};
    EXPECT_FALSE(CheckManagedStructLayout(hitSample, thirtyTwoBit, 20, difference));
    // Right offsets with a wrong size must fail too, since arrays of the struct depend on the size
    // as their stride.
    EXPECT_FALSE(CheckManagedStructLayout(hitSample, fields, 24, difference));
    EXPECT_EQ(difference, "size 32 instead of 24");

    GameObject* target = MakeGameObject("Target");
    std::int32_t count = 2;
    // Two samples show that the second element is read at the right stride; its point and face ID
    // differ from the first one's.
    EXPECT_EQ(CallForString("Probe", "Hits", {Wrap(target), &count}), "0,0,0:Target:0;1,2,3:Target:1;");
    MonoObject* none = nullptr;
    count = 1;
    EXPECT_EQ(CallForString("Probe", "Hits", {none, &count}), "0,0,0:null:0;");
}

TEST_F(BindingFrameTest, WeakTwinsOfNativeRecords)
{
    MonoClass* handleClass = mono_class_from_name(EngineImage(), "QuarnEngine", "AnimationState");
    ASSERT_NE(handleClass, nullptr);
    // Holds the runtime's handle to the twin; 0 means that none has been made yet.
    std::uint32_t cell = 0;
    MonoObject* twin = GetOrCreateWeakScriptObject(&cell, handleClass);
    ASSERT_NE(twin, nullptr);
    EXPECT_NE(cell, 0u);
    void* firstField = nullptr;
    // A managed object starts with a header of two pointers, so its first field lies right behind
    // them. That field must hold the address of the native record.
    std::memcpy(&firstField, reinterpret_cast<unsigned char*>(twin) + 2 * sizeof(void*), sizeof(firstField));
    EXPECT_EQ(firstField, &cell);
    EXPECT_EQ(GetOrCreateWeakScriptObject(&cell, handleClass), twin);
    EXPECT_EQ(GetOrCreateWeakScriptObject(nullptr, handleClass), nullptr);
    // The handle is freed by the test, because the cell that holds it is a local variable.
    mono_gchandle_free(cell);
}

// The release functions are plain function pointers and can't capture anything, so they count in a
// global, which is atomic because more than one thread is involved.
std::atomic<int> gReleased{0};

TEST_F(BindingFrameTest, FinalizerWorkWaitsForTheMainThread)
{
    // Empties the queue of releases left by earlier tests, so that the counts below are exact.
    RunQueuedMainThreadReleases();
    gReleased = 0;
    int records[3] = {};
    std::thread finalizer([&] {
        // A call with its record adds 1 and a call with null adds 101, so a total of 3 shows that
        // three calls ran and each got a record.
        for (int& record : records)
            QueueReleaseOnMainThread([](void* r) { gReleased += 1 + (static_cast<int*>(r) != nullptr ? 0 : 100); }, &record);
    });
    // The thread has ended before anything is checked, so the three releases are queued and the
    // zero shows that none ran on that thread.
    finalizer.join();
    EXPECT_EQ(gReleased.load(), 0);
    EXPECT_EQ(GetQueuedMainThreadReleaseCount(), 3u);
    EXPECT_EQ(RunQueuedMainThreadReleases(), 3u);
    EXPECT_EQ(gReleased.load(), 3);
    // A second run finds nothing, so a release runs only once.
    EXPECT_EQ(RunQueuedMainThreadReleases(), 0u);
}
} // namespace
