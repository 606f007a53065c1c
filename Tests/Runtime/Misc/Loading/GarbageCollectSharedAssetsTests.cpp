/*
 * Runs the unused-asset pass, GarbageCollectUnusedAssets, over small object graphs and checks
 * which objects survive, what is logged and which script instances are cleared or rebuilt. One
 * fixture builds its graphs in memory against a fake script heap; the other reads objects from a
 * data file it writes first. The log callback and the script hooks carry no state of their own, so
 * they record into file-level vectors that the fixtures clear during set-up. Tests take the
 * instance IDs of objects expected to go before they run the pass, because references to those
 * objects are dead afterwards.
 */
#include "Runtime/Misc/Loading/GarbageCollectSharedAssets.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ScriptRuntimeServices.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Loading/ResourceManager.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Misc/Loading/ResourceTestFolder.h"
#include "Tests/Runtime/Misc/Loading/StandInComponents.h"
#include "Tests/Runtime/Misc/Loading/UnloadTestClasses.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// Message and kind of each log call, in call order. It has to be reachable from a plain function,
// so both fixtures share it and clear it in SetUp.
std::vector<std::pair<std::string, int>> gLogged;

// The second string of the callback is dropped, since the tests match on the message text alone.
void RecordLog(const std::string& message, const std::string&, int kind)
{
    gLogged.emplace_back(message, kind);
}

// Matches a substring, so a test can name just the stable part of a message. With an empty log it
// returns false, so an EXPECT_FALSE on it also holds when nothing was logged.
bool Logged(const std::string& text)
{
    return std::any_of(gLogged.begin(), gLogged.end(),
                       [&](const auto& entry) { return entry.first.find(text) != std::string::npos; });
}

// The pass's report names the live object count it left.
void ExpectLiveCountReported()
{
    // With a null output list the call is used for its count alone.
    const int live = Object::FindAllDerivedObjects(Object::kClassID, nullptr);
    // The space after the number keeps a count of 12 from matching a report of 123.
    const std::string prefix = FormatString("Total Object count %d ", live);
    EXPECT_TRUE(Logged(prefix)) << prefix;
}

// Handles over wrappers; a collection takes every wrapper that neither a strong handle
// nor the scripts hold.
class FakeScriptHeap : public ScriptRuntimeServices
{
public:
    // Strong and weak handles share one ID sequence and differ in the weak flag alone. The second
    // argument is ignored.
    std::uint32_t mono_gchandle_new(ScriptWrapper* target, bool) override { return Add(target, false); }
    std::uint32_t mono_gchandle_new_weakref(ScriptWrapper* target, bool) override { return Add(target, true); }
    // Gives null both for an ID that was freed or never issued and for a weak handle whose wrapper
    // was collected.
    ScriptWrapper* mono_gchandle_get_target(std::uint32_t handle) override
    {
        auto found = m_Handles.find(handle);
        return found == m_Handles.end() ? nullptr : found->second.target;
    }
    // Freeing an ID that is not in the map does nothing.
    void mono_gchandle_free(std::uint32_t handle) override { m_Handles.erase(handle); }
    void SetScriptWrapperInstanceID(ScriptWrapper*, std::int32_t) override {}
    void SetScriptWrapperCachedPtr(ScriptWrapper*, Object*) override {}
    MonoDomain* GetCurrentDomain() override { return nullptr; }
    bool AttachCurrentThread(MonoDomain*) override { return false; }
    void DetachCurrentThread() override {}

    // Works in two passes because the set of live wrappers must be complete before a handle is
    // cleared. If weak handle 1 and strong handle 2 share a wrapper, a single pass would clear
    // handle 1 before it saw handle 2.
    void CollectGarbage() override
    {
        // Starts from a copy, so wrappers kept by strong handles do not leak into the set that
        // stands for the scripts' own references.
        std::set<ScriptWrapper*> alive = heldByScripts;
        for (const auto& [id, handle] : m_Handles)
        {
            if (!handle.weak)
                alive.insert(handle.target);
        }
        for (auto& [id, handle] : m_Handles)
        {
            // Strong targets were all added above, so this can clear weak handles only. The entry
            // stays in the map and its ID then resolves to null.
            if (alive.count(handle.target) == 0)
                handle.target = nullptr;
        }
        // Lets a test check how many collections one pass asked for.
        ++collections;
    }

    // A wrapper is just the address of its own one-byte allocation. The heap compares these
    // pointers and never reads through them, so identity is all they offer.
    ScriptWrapper* NewWrapper()
    {
        m_Storage.push_back(std::make_unique<char>());
        return reinterpret_cast<ScriptWrapper*>(m_Storage.back().get());
    }

    // Wrappers the scripts hold by themselves, without a handle. Tests fill and clear this set
    // directly.
    std::set<ScriptWrapper*> heldByScripts;
    int collections = 0;

private:
    struct Handle
    {
        ScriptWrapper* target;
        bool weak;
    };
    // Returns the ID used for the new entry and then moves on. Numbers start at 1 and are not
    // reused after a free, so a stale ID cannot resolve to a later wrapper.
    std::uint32_t Add(ScriptWrapper* target, bool weak)
    {
        m_Handles[m_Next] = Handle{target, weak};
        return m_Next++;
    }

    std::map<std::uint32_t, Handle> m_Handles;
    std::uint32_t m_Next = 1;
    // Keeps the allocations until the heap is destroyed, even after a wrapper counts as collected.
    // Its address therefore cannot come back as a new wrapper within the same test.
    std::vector<std::unique_ptr<char>> m_Storage;
};

// Instance ID and wrapper of each setScriptInstance call, in call order. The wrapper may be null,
// which is how a cleared instance shows up.
std::vector<std::pair<std::int32_t, ScriptWrapper*>> gInstancesSet;
// Instance IDs passed to createScriptInstance, in call order.
std::vector<std::int32_t> gInstancesCreated;

// Each test gets a fresh heap, and the objects it creates are deleted afterwards, so the live
// object counts of one test do not depend on leftovers of another.
class UnloadUnusedAssetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureUnloadTestClasses();
        // Remembers what was alive before the test, so that TearDown deletes the rest and leaves
        // these alone.
        Object::FindAllDerivedObjects(Object::kClassID, &m_Existing);
        gLogged.clear();
        gInstancesSet.clear();
        gInstancesCreated.clear();
        SetScriptLogCallback(&RecordLog);
        // The heap must be installed before a test caches a wrapper on an object, as the handles
        // for it are made here.
        SetScriptRuntimeServices(&m_Heap);
        UnusedAssetsScriptHooks hooks;
        hooks.setScriptInstance = [](Object* behaviour, ScriptWrapper* instance) {
            gInstancesSet.emplace_back(behaviour->GetInstanceID(), instance);
        };
        hooks.createScriptInstance = [](Object* behaviour) { gInstancesCreated.push_back(behaviour->GetInstanceID()); };
        // One fixed class name for all objects; it turns up in the log message that the script
        // component test looks for.
        hooks.getScriptClassName = [](Object*) { return std::string("Inventory"); };
        SetUnusedAssetsScriptHooks(hooks);
    }

    // Hooks and log callback go first, so the clean-up is not recorded. The heap goes last, after
    // the deletions, so a handle released while an object is destroyed can still reach it.
    void TearDown() override
    {
        SetUnusedAssetsScriptHooks(UnusedAssetsScriptHooks());
        SetScriptLogCallback(nullptr);
        std::vector<std::int32_t> live;
        Object::FindAllDerivedObjects(Object::kClassID, &live);
        // The lookup used below does not lock by itself, so the lock is held across the whole loop
        // of lookups and deletions.
        EnterObjectLock();
        for (std::int32_t instanceID : live)
        {
            // The binary search needs m_Existing in ascending order; in an unordered list it could
            // miss an entry and delete an object that was there before the test.
            if (!std::binary_search(m_Existing.begin(), m_Existing.end(), instanceID))
                DeleteObjectWithAllocator(FindLoadedObjectByInstanceIDUnlocked(instanceID));
        }
        LeaveObjectLock();
        SetScriptRuntimeServices(nullptr);
    }

    // Reads the ID from the object, so it suits objects expected to survive. For those expected to
    // go, use the overload below with an ID taken before the pass.
    static bool Alive(const Object& object) { return Alive(object.GetInstanceID()); }
    // Looks the ID up without touching the object's memory, so it may be called after the object
    // was deleted.
    static bool Alive(std::int32_t instanceID) { return FindLoadedObjectByInstanceIDUnlocked(instanceID) != nullptr; }

    // A run-time game object with a renderer that uses the materials.
    static GameObject& SceneRenderer(std::vector<Object*> materials)
    {
        // The component class names form a list that ends with the null pointer. The object is not
        // made persistent, which is what makes it a root for the pass.
        GameObject& gameObject = CreateGameObject("Renderer", "Transform", "UnloadRenderer", nullptr);
        UnloadRenderer* renderer = gameObject.QueryComponent<UnloadRenderer>();
        for (Object* material : materials)
            renderer->m_Materials.emplace_back(material);
        return gameObject;
    }

    // A game object that belongs to a data file (part of a prefab), with a transform.
    static GameObject& PrefabGameObject(const char* name, Transform* parent = nullptr)
    {
        GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
        // Game object and transform are both marked persistent. That stops the game object from
        // counting as a run-time root, so it survives only if something reaches it.
        gameObject.SetIsPersistent(true);
        Transform* transform = gameObject.QueryComponent<Transform>();
        transform->SetIsPersistent(true);
        // Without a parent the object stays the top of its own hierarchy.
        if (parent != nullptr)
            transform->SetParent(parent);
        return gameObject;
    }

    // Builds an UnloadAsset that refers to the given objects in order. It has no hide flags at
    // first, so it goes unless something reaches it or the test protects it.
    static UnloadAsset& Material(const char* name, std::vector<Object*> references)
    {
        UnloadAsset& material = NewTestObject<UnloadAsset>(name);
        for (Object* reference : references)
            material.m_References.emplace_back(reference);
        return material;
    }

    std::vector<std::int32_t> m_Existing;
    FakeScriptHeap m_Heap;
};

// Garden refers to Moss and Bricks, and nothing refers to Garden. Garden and Moss go, while Bricks
// stays because Wall, used by the scene's renderer, refers to it too.
TEST_F(UnloadUnusedAssetsTest, UnreferencedAssetsGoWithWhatOnlyTheyReference)
{
    UnloadTexture& usedTexture = NewTestObject<UnloadTexture>("Bricks");
    UnloadAsset& usedMaterial = Material("Wall", {&usedTexture});
    UnloadTexture& unusedTexture = NewTestObject<UnloadTexture>("Moss");
    UnloadAsset& unusedMaterial = Material("Garden", {&unusedTexture, &usedTexture});
    GameObject& scene = SceneRenderer({&usedMaterial});
    GameObject& empty = NewTestObject<GameObject>("Empty");
    const std::int32_t unusedTextureID = unusedTexture.GetInstanceID();
    const std::int32_t unusedMaterialID = unusedMaterial.GetInstanceID();
    // Counted after all objects of the test exist, so the difference to the later count comes from
    // the pass alone.
    const int before = Object::FindAllDerivedObjects(Object::kClassID, nullptr);

    // The first argument lets the pass load referenced objects that are not in memory, the second
    // keeps assets that only scripts hold.
    GarbageCollectUnusedAssets(true, true);

    EXPECT_TRUE(Alive(usedTexture));
    EXPECT_TRUE(Alive(usedMaterial));
    EXPECT_TRUE(Alive(scene));
    EXPECT_TRUE(Alive(*scene.QueryComponent<UnloadRenderer>()));
    // A run-time game object is a root even without any component or reference.
    EXPECT_TRUE(Alive(empty));
    EXPECT_FALSE(Alive(unusedTextureID));
    EXPECT_FALSE(Alive(unusedMaterialID));
    // Objects that refer to nothing are never visited.
    EXPECT_EQ(usedTexture.referenceVisits, 0);
    const int after = Object::FindAllDerivedObjects(Object::kClassID, nullptr);
    // Exactly two objects are gone, Moss and Garden.
    EXPECT_EQ(after, before - 2);
    // The report gives the count after the pass first and the count before it in brackets.
    EXPECT_TRUE(Logged(FormatString("Total Object count %d (Before unload %d)\n", after, before)));
}

// Nothing refers to these objects, so they live through their flags or their manager slot. Sky
// shows that a flagged object also keeps what it refers to.
TEST_F(UnloadUnusedAssetsTest, HideFlagFourAndManagerSlotsKeepObjectsAlive)
{
    UnloadTexture& texture = NewTestObject<UnloadTexture>("Sky");
    UnloadAsset& kept = Material("Skybox", {&texture});
    kept.SetHideFlags(4);
    // The built-in resources carry every hide flag.
    UnloadAsset& builtin = Material("Default-Diffuse", {});
    // 15 is 8 + 4 + 2 + 1, so it includes the flag 4 tested above.
    builtin.SetHideFlags(15);
    Object* manager = CreateObjectOfClass(ResourceManager::kClassID, 0, nullptr, ObjectCreationMode::Registered);
    // The slot in the manager context is the one thing that ties this object to the rest.
    SetManagerInContext(ManagerContext::kResourceManager, manager);
    const std::int32_t managerID = manager->GetInstanceID();

    GarbageCollectUnusedAssets(true, true);

    EXPECT_TRUE(Alive(kept));
    EXPECT_TRUE(Alive(texture));
    EXPECT_TRUE(Alive(builtin));
    // Stops the test if the manager is gone, as the lines below use its pointer.
    ASSERT_TRUE(Alive(managerID));
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kResourceManager), manager);
    DestroySingleObject(manager);
}

// Spawner reaches Enemy, and from there the pass must go down through the transforms to Gun, its
// renderer and the Steel material. Tree and Leaves have no such path and go together with their
// transforms.
TEST_F(UnloadUnusedAssetsTest, UnreferencedPrefabHierarchiesGoWholeReferencedOnesStay)
{
    GameObject& usedRoot = PrefabGameObject("Enemy");
    GameObject& usedChild = PrefabGameObject("Gun", usedRoot.QueryComponent<Transform>());
    auto* gunRenderer = static_cast<UnloadRenderer*>(AddComponentByName(usedChild, "UnloadRenderer", nullptr));
    ASSERT_NE(gunRenderer, nullptr);
    gunRenderer->SetIsPersistent(true);
    UnloadAsset& gunMaterial = Material("Steel", {});
    gunRenderer->m_Materials.emplace_back(&gunMaterial);
    // A run-time object (a spawner) refers to the prefab's top game object.
    UnloadAsset& spawner = Material("Spawner", {&usedRoot});
    // Flag 4 makes the spawner a root; without it the spawner and the whole Enemy hierarchy would
    // be unreferenced.
    spawner.SetHideFlags(4);

    GameObject& unusedRoot = PrefabGameObject("Tree");
    GameObject& unusedChild = PrefabGameObject("Leaves", unusedRoot.QueryComponent<Transform>());
    // IDs of all four objects of the unused prefab, taken while the references are still valid.
    const std::vector<std::int32_t> unused = {unusedRoot.GetInstanceID(),
                                              unusedRoot.QueryComponent<Transform>()->GetInstanceID(),
                                              unusedChild.GetInstanceID(),
                                              unusedChild.QueryComponent<Transform>()->GetInstanceID()};

    GarbageCollectUnusedAssets(true, true);

    for (std::int32_t instanceID : unused)
        EXPECT_FALSE(Alive(instanceID)) << instanceID;
    EXPECT_TRUE(Alive(usedRoot));
    EXPECT_TRUE(Alive(usedChild));
    EXPECT_TRUE(Alive(*gunRenderer));
    EXPECT_TRUE(Alive(gunMaterial));
    // Unloading a complete hierarchy is the normal case, so the messages expected in the next test
    // must not appear here.
    EXPECT_FALSE(Logged("Marking"));
}

// The game object has a renderer but no transform, so it belongs to no hierarchy that could be
// unloaded as a whole. The pass logs it and its component and leaves both alive.
TEST_F(UnloadUnusedAssetsTest, AnUnreachableGameObjectOutsideAHierarchyIsReportedAndKept)
{
    GameObject& loose = NewTestObject<GameObject>("Loose");
    // Without this the object would be a run-time root and would not count as unreachable.
    loose.SetIsPersistent(true);
    Component* renderer = AddComponentByName(loose, "UnloadRenderer", nullptr);
    ASSERT_NE(renderer, nullptr);

    GarbageCollectUnusedAssets(true, true);

    EXPECT_TRUE(Alive(loose));
    EXPECT_TRUE(Alive(*renderer));
    EXPECT_TRUE(Logged("Marking game object for unloading BUG"));
    EXPECT_TRUE(Logged("Marking single component for unloading"));
}

// One combination of script reference and pass argument, with the outcome expected for both the
// asset and the texture it refers to.
struct ScriptReachCase
{
    bool heldByScripts;
    // Passed on as the second argument of the pass.
    bool keepScriptReachable;
    bool survives;
};

class ScriptReachTest : public UnloadUnusedAssetsTest, public ::testing::WithParamInterface<ScriptReachCase>
{
};

// The asset has a script wrapper but no engine object refers to it, so its fate hangs on the
// wrapper. The texture is reached through the asset alone and must share its fate.
TEST_P(ScriptReachTest, ObjectsOnlyScriptsHoldSurviveWhenAsked)
{
    const ScriptReachCase& c = GetParam();
    UnloadTexture& texture = NewTestObject<UnloadTexture>("Icon");
    UnloadAsset& asset = Material("Item", {&texture});
    ScriptWrapper* wrapper = m_Heap.NewWrapper();
    asset.SetCachedMonoObject(wrapper);
    if (c.heldByScripts)
        m_Heap.heldByScripts.insert(wrapper);
    const std::int32_t assetID = asset.GetInstanceID();
    const std::int32_t textureID = texture.GetInstanceID();

    GarbageCollectUnusedAssets(true, c.keepScriptReachable);

    // One collection is expected in each case, also when script-held objects are not to be kept.
    EXPECT_EQ(m_Heap.collections, 1);
    EXPECT_EQ(Alive(assetID), c.survives);
    EXPECT_EQ(Alive(textureID), c.survives);
    if (c.survives)
    {
        // The engine holds its wrapper strongly again.
        EXPECT_EQ(asset.GetCachedMonoObject(), wrapper);
        // With the scripts' own references gone, a second collection spares the wrapper only if
        // the engine's handle is strong. A handle left weak by the pass would give null here.
        m_Heap.heldByScripts.clear();
        m_Heap.CollectGarbage();
        EXPECT_EQ(m_Heap.mono_gchandle_get_target(asset.GetScriptHandle()), wrapper);
    }
}

// Survival needs both conditions: a held asset goes if the pass is not asked to keep it, and
// asking does not help an asset that scripts do not hold.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptReachTest,
                         ::testing::Values(ScriptReachCase{true, true, true}, ScriptReachCase{true, false, false},
                                           ScriptReachCase{false, true, false}),
                         [](const ::testing::TestParamInfo<ScriptReachCase>& info) {
                             // Forms names such as HeldByScriptsNotKept. They must be unique
                             // within the suite and made of letters, digits or underscores.
                             return std::string(info.param.heldByScripts ? "HeldByScripts" : "NotHeld") +
                                    (info.param.keepScriptReachable ? "Kept" : "NotKept");
                         });

// Compares three script objects whose wrappers are all collected during the pass: one reachable
// without a game object, one reachable on a prefab and one unreachable. Only the one on the prefab
// survives.
TEST_F(UnloadUnusedAssetsTest, ScriptComponentsWhoseInstancesWereCollected)
{
    // A script-held asset reaches a script object without a game object and a prefab's
    // script component; the scripts hold neither's own instance.
    UnloadAsset& holder = Material("Holder", {});
    ScriptWrapper* holderWrapper = m_Heap.NewWrapper();
    holder.SetCachedMonoObject(holderWrapper);
    // Holder's wrapper is the only one the scripts hold, which makes Holder the starting point for
    // everything else that is reached.
    m_Heap.heldByScripts.insert(holderWrapper);

    auto& scriptObject = NewTestObject<standin::MonoBehaviour>();
    scriptObject.SetCachedMonoObject(m_Heap.NewWrapper());
    GameObject& prefab = PrefabGameObject("Pickup");
    Component* behaviour = &NewTestObject<standin::MonoBehaviour>();
    // The behaviour is attached to the prefab, so reaching the game object reaches it as well.
    prefab.AddComponentInternal(behaviour);
    behaviour->SetIsPersistent(true);
    behaviour->SetCachedMonoObject(m_Heap.NewWrapper());
    holder.m_References.emplace_back(&scriptObject);
    holder.m_References.emplace_back(&prefab);

    // An unreferenced script object without a game object simply goes.
    auto& orphan = NewTestObject<standin::MonoBehaviour>();
    orphan.SetCachedMonoObject(m_Heap.NewWrapper());
    const std::int32_t orphanID = orphan.GetInstanceID();
    const std::int32_t scriptObjectID = scriptObject.GetInstanceID();

    GarbageCollectUnusedAssets(true, true);

    EXPECT_TRUE(Alive(holder));
    EXPECT_FALSE(Alive(orphanID));
    // Reachable, but its instance is gone and cannot be rebuilt in place.
    EXPECT_FALSE(Alive(scriptObjectID));
    EXPECT_TRUE(Logged("Incorrectly unloaded ScriptableObject class in 'Inventory' in 'MonoBehaviour'"));
    // On a game object the component gets a new instance and stays.
    EXPECT_TRUE(Alive(*behaviour));
    // The list holds this single ID, so neither the script object nor the orphan was given a new
    // instance.
    EXPECT_EQ(gInstancesCreated, (std::vector<std::int32_t>{behaviour->GetInstanceID()}));
    const auto setForBehaviour = std::find_if(gInstancesSet.begin(), gInstancesSet.end(), [&](const auto& entry) {
        return entry.first == behaviour->GetInstanceID();
    });
    // Guards the iterator, which is read on the next line.
    ASSERT_NE(setForBehaviour, gInstancesSet.end());
    // The search returns the first entry for the behaviour, so this checks that the first call for
    // it sets a null instance.
    EXPECT_EQ(setForBehaviour->second, nullptr);
    ExpectLiveCountReported();
}

// When every object ends up reached, the behaviours are still looked at: the prefab's, which
// only a script-held asset reaches, lost its instance to the script heap and gets a new one;
// the scene's keeps its own.
TEST_F(UnloadUnusedAssetsTest, ScriptComponentsWhoseInstancesWereCollectedWhenEveryObjectIsReached)
{
    UnloadAsset& holder = Material("Holder", {});
    ScriptWrapper* holderWrapper = m_Heap.NewWrapper();
    holder.SetCachedMonoObject(holderWrapper);
    // Keeps Holder, and through it the prefab, alive; the prefab behaviour's own wrapper is not in
    // this set.
    m_Heap.heldByScripts.insert(holderWrapper);
    GameObject& prefab = PrefabGameObject("Pickup");
    Component* prefabBehaviour = &NewTestObject<standin::MonoBehaviour>();
    prefab.AddComponentInternal(prefabBehaviour);
    prefabBehaviour->SetIsPersistent(true);
    prefabBehaviour->SetCachedMonoObject(m_Heap.NewWrapper());
    holder.m_References.emplace_back(&prefab);

    GameObject& scene = CreateGameObject("Player", "Transform", nullptr);
    Component* sceneBehaviour = &NewTestObject<standin::MonoBehaviour>();
    scene.AddComponentInternal(sceneBehaviour);
    // The scripts do not hold this wrapper either. It lasts because the scene object is a root and
    // its behaviour keeps its instance.
    sceneBehaviour->SetCachedMonoObject(m_Heap.NewWrapper());

    GarbageCollectUnusedAssets(true, true);

    EXPECT_TRUE(Alive(holder));
    EXPECT_TRUE(Alive(*prefabBehaviour));
    EXPECT_TRUE(Alive(*sceneBehaviour));
    // The scene behaviour's ID must be absent, since a second instance would replace one that is
    // still in use.
    EXPECT_EQ(gInstancesCreated, (std::vector<std::int32_t>{prefabBehaviour->GetInstanceID()}));
    EXPECT_NE(sceneBehaviour->GetCachedMonoObject(), nullptr);
    ExpectLiveCountReported();
}

// Objects from a data file: unloaded ones are read again on their next use, and with
// load-references clear nothing beyond what is in memory is loaded or marked.
class UnloadFileAssetsTest : public ResourceFolderTest
{
protected:
    // Writes a chain in which Outer refers to Inner and Inner to Rust, plus Unused, which stands
    // apart. The IDs are then looked up through the manager, without loading the objects.
    void SetUp() override
    {
        EnsureUnloadTestClasses();
        ResourceFolderTest::SetUp();
        DataFolderWriter writer;
        SerializedFileWriter& file = writer.AddFile("sharedassets0.assets");
        UnloadTexture& texture = NewAsset<UnloadTexture>("Rust");
        UnloadAsset& inner = NewAsset<UnloadAsset>("Inner");
        inner.m_References.emplace_back(&texture);
        UnloadAsset& outer = NewAsset<UnloadAsset>("Outer");
        outer.m_References.emplace_back(&inner);
        NewAsset<UnloadAsset>("Unused");
        file.AddObject(outer, 1);
        file.AddObject(inner, 2);
        file.AddObject(texture, 3);
        // The last source is Unused, created just above. Another NewAsset call in between would
        // put the wrong object under path ID 4.
        file.AddObject(*m_Sources.back(), 4);
        Write(writer);
        // Path IDs start at 1 and the vector at 0, so m_IDs[0] is Outer, m_IDs[1] Inner, m_IDs[2]
        // Rust and m_IDs[3] Unused.
        for (std::int32_t pathID = 1; pathID <= 4; ++pathID)
            m_IDs.push_back(m_Manager->InstanceIDForPathAndFileID("sharedassets0.assets", pathID));
        // Drops what was logged before the test body starts.
        gLogged.clear();
        SetScriptLogCallback(&RecordLog);
    }

    void TearDown() override
    {
        SetScriptLogCallback(nullptr);
        ResourceFolderTest::TearDown();
    }

    static bool Loaded(std::int32_t instanceID) { return FindLoadedObjectByInstanceIDUnlocked(instanceID) != nullptr; }

    std::vector<std::int32_t> m_IDs;
};

// Loading Outer does not bring in Inner or Rust. The first round must leave them on disk, while
// the second must load both, Rust being reached only through Inner.
TEST_F(UnloadFileAssetsTest, ReferencesToObjectsNotInMemoryLoadOnlyWhenAsked)
{
    for (const bool loadReferences : {false, true})
    {
        SCOPED_TRACE(loadReferences);
        Object* outer = m_Manager->LoadObject(m_IDs[0]);
        ASSERT_NE(outer, nullptr);
        GameObject& scene = CreateGameObject("Scene", "Transform", "UnloadRenderer", nullptr);
        scene.QueryComponent<UnloadRenderer>()->m_Materials.emplace_back(outer);
        // Loaded but referred to by nothing, so the pass unloads it in both rounds.
        ASSERT_NE(m_Manager->LoadObject(m_IDs[3]), nullptr);

        GarbageCollectUnusedAssets(loadReferences, true);

        EXPECT_TRUE(Loaded(m_IDs[0]));
        EXPECT_EQ(Loaded(m_IDs[1]), loadReferences);
        EXPECT_EQ(Loaded(m_IDs[2]), loadReferences);
        EXPECT_FALSE(Loaded(m_IDs[3]));
        ExpectLiveCountReported();
        // Without this the second round could find the count reported in the first.
        gLogged.clear();
        // The unloaded object keeps its identity and is read again from its file.
        Object* reread = m_Manager->LoadObject(m_IDs[3]);
        ASSERT_NE(reread, nullptr);
        EXPECT_STREQ(reread->GetName(), "Unused");

        // Takes away the one root. The pass that follows then unloads all four file objects,
        // including the one just read again, so the next round starts with none in memory.
        DestroySingleObject(&scene);
        GarbageCollectUnusedAssets(false, false);
        for (std::int32_t instanceID : m_IDs)
            EXPECT_FALSE(Loaded(instanceID)) << instanceID;
    }
}
} // namespace
