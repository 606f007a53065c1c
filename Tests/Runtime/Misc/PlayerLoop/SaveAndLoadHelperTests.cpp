/*
 * Drives the engine through start, scene loading, scene closing and shutdown on game data that the
 * tests write themselves. A typical case writes the data, loads the global managers from mainData,
 * loads or closes a scene, and then checks manager slots, live objects and log messages. Slots and
 * objects are shared by the whole process, so the tests that run several failing set-ups in a loop
 * destroy all objects after each round. The shutdown cases put probes in some slots and read the
 * order of deletion from their records.
 */
#include "Runtime/Misc/PlayerLoop/SaveAndLoadHelper.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Gui/Rendering/GUIManager.h"
#include "Runtime/Gui/Rendering/TextMeshCache.h"
#include "Runtime/Misc/Loading/BackgroundLoadOperation.h"
#include "Runtime/Misc/Loading/BuiltinResourceRegistry.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Misc/Loading/PreloadManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Threads/Thread.h"
#include "Tests/Runtime/Misc/PlayerLoop/StartupTestSupport.h"
#include "Tools/DataWriter/DataFolderWriter.h"

#include <algorithm>
#include <chrono>

using namespace startup_test;

namespace
{
// Listed in the order in which the preload fills them, which is not ascending. The failure test
// relies on it: when slot 13 fails, slots 0, 1, 11 and 6 must already be filled.
constexpr int kPreloadedSlots[] = {0, 1, 11, 6, 13};

int ClassOf(const char* name)
{
    return ClassIDFromName(name);
}

// The 0 is not the ID the object ends up with: the engine assigns one, and the tests below see
// negative IDs for objects made this way.
Object* CreateRuntimeObject(const char* className)
{
    return CreateObjectOfClass(ClassOf(className), 0, nullptr, ObjectCreationMode::Registered);
}

// Runs the main thread's part of a background load until the operation is done, for 20 s
// at the most; whether it got done.
bool StepUntilDone(BackgroundLoadOperation& operation)
{
    // A steady clock is not moved by changes to the system time, and the limit turns a load that
    // hangs into a failed test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!operation.IsDone() && std::chrono::steady_clock::now() < deadline)
    {
        GetPreloadManager().StepMainThreadLoading();
        // The pause leaves processor time to the loading thread, which has to make progress before
        // the next step can do more.
        ThreadSleep(0.001);
    }
    // The state is asked for again, so an operation that finished in the very last step still
    // counts as done.
    return operation.IsDone();
}

// Searches all live game objects and returns the first with that name, or null. Tests use null as
// proof that an object was destroyed.
GameObject* FindGameObjectNamed(const std::string& name)
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjectPointers(GameObject::kClassID, &gameObjects);
    for (Object* object : gameObjects)
    {
        if (name == object->GetName())
            return static_cast<GameObject*>(object);
    }
    return nullptr;
}

class StartupTest : public EngineStartTest
{
protected:
    // The shell's start on the written data: the global managers, then the first scene.
    void StartOnMainData()
    {
        WriteGameData(DataFolder());
        // The fatal assertions return from the function they stand in, which is why this helper
        // returns void.
        ASSERT_EQ(PreloadGlobalManagers("mainData"), "");
        ASSERT_EQ(PlayerLoadGlobalManagers("mainData"), "");
        std::vector<std::int32_t> ids;
        // With false as the last argument the load keeps assets that nothing references, so tests
        // can look at them afterwards.
        LoadScene("mainData", ids, false);
    }
};

TEST_F(StartupTest, PreloadFillsTheFiveSlotsTheShellNeedsFromMainData)
{
    WriteGameData(DataFolder());
    EXPECT_EQ(PreloadGlobalManagers("mainData"), "");
    for (int slot : kPreloadedSlots)
    {
        Object* manager = Slot(slot);
        ASSERT_NE(manager, nullptr) << slot;
        // A manager is stored under the file ID one above its slot: slot 11 is object 12 of
        // mainData.
        EXPECT_EQ(manager, LoadedFileObject("mainData", slot + 1)) << slot;
        EXPECT_TRUE(manager->IsPersistent()) << slot;
    }
    // The time manager is in the file too but is not one of the five. Neither its slot nor its
    // object may be filled, so the preload did not simply read everything.
    EXPECT_EQ(Slot(ManagerContext::kTimeManager), nullptr);
    EXPECT_EQ(LoadedFileObject("mainData", ManagerContext::kTimeManager + 1), nullptr);
}

TEST_F(StartupTest, PreloadStopsAtTheFirstSlotItCannotFill)
{
    struct Case
    {
        MainDataOptions data;
        std::string error;
        int failedSlot;
    };
    // In the data, the first list names slots left out of the file and the second puts another
    // class in a slot's place. The second case thus stores a time manager where slot 1's manager
    // belongs.
    const Case cases[] = {
        {{{13}, {}}, "Could not preload global game manager #13", 13},
        {{{}, {{1, ClassOf("TimeManager")}}}, "Could not preload global game manager #1", 1},
        {{{0}, {}}, "Could not preload global game manager #0", 0},
    };
    for (const Case& test : cases)
    {
        // Each case gets its own folder and persistent manager, so no file of the round before is
        // found. Locals are destroyed in reverse order, so the persistent manager goes before the
        // folder it reads from.
        TemporaryFolder folder;
        BaseFolderScope base(folder.Path());
        PlayerPersistentManager persistentManager;
        WriteGameData(folder.Path(), test.data);

        EXPECT_EQ(PreloadGlobalManagers("mainData"), test.error);
        // The slots before the failing one stay filled; a manager of the wrong class never
        // enters its slot.
        for (int slot : kPreloadedSlots)
        {
            // Slots after the failing one are not checked. In the third case slot 0 fails, which
            // is first in the list, so the loop ends at once.
            if (slot == test.failedSlot)
                break;
            EXPECT_NE(Slot(slot), nullptr) << test.error << " slot " << slot;
        }
        EXPECT_EQ(Slot(test.failedSlot), nullptr) << test.error;
        // Must run while this round's persistent manager still exists; otherwise the next case
        // would start with slots already filled.
        DestroyAllObjects(false);
    }
}

TEST_F(StartupTest, PlayerLoadCreatesDefaultsForManagersTheFileLacks)
{
    WriteGameData(DataFolder(), {{ManagerContext::kQualitySettings}, {}});
    ASSERT_EQ(PlayerLoadGlobalManagers("mainData"), "");

    Object* quality = Slot(ManagerContext::kQualitySettings);
    ASSERT_NE(quality, nullptr);
    // Three signs of a manager made at run time instead of read: it is not persistent, it is named
    // after its class and its instance ID is negative.
    EXPECT_FALSE(quality->IsPersistent());
    EXPECT_STREQ(quality->GetName(), "QualitySettings");
    EXPECT_LT(quality->GetInstanceID(), 0);

    const ManagerContext& context = GetManagerContext();
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        // A class ID of -1 means that no class is known for the slot, so no default can be made
        // and the slot has to stay empty.
        if (context.m_ManagerClassIDs[slot] == -1)
        {
            EXPECT_EQ(Slot(slot), nullptr) << slot;
            continue;
        }
        // The null test comes first, so an empty slot fails the check instead of being
        // dereferenced.
        EXPECT_TRUE(Slot(slot) != nullptr && Slot(slot)->IsDerivedFrom(context.m_ManagerClassIDs[slot])) << slot;
    }
    // Defaults only fill gaps: a manager that the file does have still comes from the file.
    EXPECT_EQ(Slot(ManagerContext::kTimeManager), LoadedFileObject("mainData", ManagerContext::kTimeManager + 1));
}

TEST_F(StartupTest, PlayerLoadStartsTheLoadingThreadAndReservesInstanceIDs)
{
    WriteGameData(DataFolder());
    ASSERT_FALSE(GetPreloadManager().IsThreadRunning());
    ASSERT_EQ(PlayerLoadGlobalManagers("mainData"), "");
    EXPECT_TRUE(GetPreloadManager().IsThreadRunning());

    Object* runtime = CreateRuntimeObject("TextAsset");
    ASSERT_NE(runtime, nullptr);
    // Run-time objects get IDs of -10000 or less and file objects get IDs above 10000, so the two
    // kinds cannot collide and the range around zero stays reserved.
    EXPECT_LE(runtime->GetInstanceID(), -10000);
    EXPECT_GT(GetPersistentManager()->InstanceIDForPathAndFileID("level0", 1), 10000);
}

TEST_F(StartupTest, PlayerLoadFailuresLeaveTheLoadingThreadStopped)
{
    struct Case
    {
        MainDataOptions data;
        bool extraInputManager;
        std::string error;
    };
    // The first message has two blanks after the colon because the verdict appended there begins
    // with a blank itself, as the verification test below shows.
    const Case cases[] = {
        {{}, true, "PlayerLoadGlobalManagers:  Too many instances of InputManager\n"},
        {{{}, {{1, ClassOf("TimeManager")}}}, false, "Could not load global game manager #1\n"},
    };
    for (const Case& test : cases)
    {
        TemporaryFolder folder;
        BaseFolderScope base(folder.Path());
        PlayerPersistentManager persistentManager;
        WriteGameData(folder.Path(), test.data);
        if (test.extraInputManager)
        {
            // Made before the load, so the input manager read from the file meets a second
            // claimant for its slot.
            ASSERT_NE(CreateRuntimeObject("InputManager"), nullptr);
        }

        EXPECT_EQ(PlayerLoadGlobalManagers("mainData"), test.error);
        // Both failures end with this slot empty: in the first case two instances claim it, in the
        // second the load gives up.
        EXPECT_EQ(Slot(ManagerContext::kInputManager), nullptr) << test.error;
        EXPECT_FALSE(GetPreloadManager().IsThreadRunning()) << test.error;
        DestroyAllObjects(false);
    }
}

TEST_F(StartupTest, VerifyNamesMissingAndDuplicatedGlobalManagersInSlotOrder)
{
    WriteGameData(DataFolder());
    ASSERT_EQ(PlayerLoadGlobalManagers("mainData"), "");
    EXPECT_EQ(VerifyGlobalManagers(), "");

    // Leaves no quality settings at all, while the line after it makes a second input manager: one
    // fault of each sort.
    DestroySingleObject(Slot(ManagerContext::kQualitySettings));
    ASSERT_NE(CreateRuntimeObject("InputManager"), nullptr);
    // Two scenes make the level slot empty but never enter the verdict.
    ASSERT_NE(CreateRuntimeObject("Scene"), nullptr);
    ASSERT_NE(CreateRuntimeObject("Scene"), nullptr);

    // Each part begins with a blank and the parts follow slot order, so the input manager comes
    // first although the quality settings were destroyed first.
    EXPECT_EQ(VerifyGlobalManagers(), " Too many instances of InputManager Missing QualitySettings");
    // The verification also changes the slots: one with two claimants is emptied, one with a
    // single instance keeps it.
    EXPECT_EQ(Slot(ManagerContext::kInputManager), nullptr);
    EXPECT_EQ(Slot(ManagerContext::kScene), nullptr);
    EXPECT_NE(Slot(ManagerContext::kPlayerSettings), nullptr);
}

TEST_F(StartupTest, RemoveDuplicatesDestroysManagersNoSlotHolds)
{
    WriteGameData(DataFolder());
    ASSERT_EQ(PlayerLoadGlobalManagers("mainData"), "");
    Object* timeManager = Slot(ManagerContext::kTimeManager);
    Object* duplicate = CreateRuntimeObject("TimeManager");
    ASSERT_NE(duplicate, nullptr);
    // Kept now because the pointer must not be used once the duplicate has been destroyed.
    const std::int32_t duplicateID = duplicate->GetInstanceID();

    LogRecorder log;
    RemoveDuplicateGameManagers();
    EXPECT_FALSE(IsObjectAvailable(duplicateID));
    // Being in the slot decides which of the two stays, so the manager from the file survives.
    EXPECT_EQ(Slot(ManagerContext::kTimeManager), timeManager);
    EXPECT_TRUE(log.Contains("Removing duplicate game manager (TimeManager)!"));
}

// A scene file that begins with two level managers and a global manager, then a game
// object, then one more level manager.
class LeadingManagersTest : public StartupTest
{
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        WriteGameData(DataFolder());
        ASSERT_EQ(PlayerLoadGlobalManagers("mainData"), "");

        DataFolderWriter writer;
        SerializedFileWriter& file = writer.AddFile("counting");
        std::vector<Object*> made;
        // The managers take path IDs 1, 2, 3 and 6, and the game object added below takes 4. That
        // puts it between the leading managers and the late one, which is the layout the tests of
        // this fixture depend on.
        for (const auto& [pathID, className] : {std::pair<int, const char*>{1, "Scene"}, {2, "BehaviourManager"},
                                                {3, "TimeManager"}, {6, "FixedBehaviourManager"}})
        {
            made.push_back(CreateRuntimeObject(className));
            file.AddObject(*made.back(), pathID);
        }
        GameObject& gameObject = CreateGameObject("Camera", nullptr);
        made.push_back(&gameObject);
        file.AddObject(gameObject, 4);
        std::string error;
        ASSERT_TRUE(writer.Write(DataFolder(), error)) << error;
        // The originals served only as a source for the writer. If they stayed alive they would
        // compete for slots with the copies read from the file and spoil the counts.
        for (Object* object : made)
            DestroySingleObject(object);
    }
};

TEST_F(LeadingManagersTest, CountStopsAtTheFirstObjectThatIsNoManager)
{
    // The flags choose which kinds continue the run. With level managers alone it ends at 3, the
    // time manager, giving 2. With both kinds it ends at the game object 4, giving 3, and manager
    // 6 behind it is not counted. With global managers alone the first ID already ends it. The
    // result counts IDs of the list, so the unknown 99 below is included: 1, 2, 99 and 3 make 4.
    const std::vector<std::int32_t> pathIDs = {1, 2, 3, 4, 6};
    EXPECT_EQ(CountLeadingManagerObjects("counting", pathIDs, kLeadingLevelManagers), 2);
    EXPECT_EQ(CountLeadingManagerObjects("counting", pathIDs, kLeadingLevelManagers | kLeadingGlobalManagers), 3);
    EXPECT_EQ(CountLeadingManagerObjects("counting", pathIDs, kLeadingGlobalManagers), 0);
    // An ID the file does not hold is passed over without ending the run.
    EXPECT_EQ(CountLeadingManagerObjects("counting", {1, 2, 99, 3, 4}, kLeadingLevelManagers | kLeadingGlobalManagers),
              4);
    // A file that cannot be found gives an empty run, not an error.
    EXPECT_EQ(CountLeadingManagerObjects("no such file", pathIDs, kLeadingLevelManagers), 0);
}

TEST_F(LeadingManagersTest, ResetLevelManagersTakesTheLeadingManagersAndDefaultsForTheRest)
{
    // Competes with the scene stored in the file. Its negative ID is below the positive ID of a
    // file object, which decides the slot further down.
    Object* runtimeScene = CreateRuntimeObject("Scene");
    ASSERT_NE(runtimeScene, nullptr);
    // Without a live time manager the file's global manager is the only candidate.
    DestroySingleObject(Slot(ManagerContext::kTimeManager));

    ResetLevelManagers("counting");

    // The run-time scene has the smaller instance ID.
    EXPECT_EQ(Slot(ManagerContext::kScene), runtimeScene);
    EXPECT_EQ(Slot(ManagerContext::kBehaviourManager), LoadedFileObject("counting", 2));
    ASSERT_NE(Slot(ManagerContext::kBehaviourManager), nullptr);
    // The walk stopped at the game object: the later level manager is not the slot's.
    Object* fixed = Slot(ManagerContext::kFixedBehaviourManager);
    // No leading manager of the file fits this slot, so a default one is made, and object 6 is not
    // even loaded.
    ASSERT_NE(fixed, nullptr);
    EXPECT_FALSE(fixed->IsPersistent());
    EXPECT_STREQ(fixed->GetName(), "FixedBehaviourManager");
    EXPECT_EQ(LoadedFileObject("counting", 6), nullptr);
    // Checked for null first, because the comparison below would also hold if slot and file object
    // were both missing.
    ASSERT_NE(Slot(ManagerContext::kTimeManager), nullptr);
    EXPECT_EQ(Slot(ManagerContext::kTimeManager), LoadedFileObject("counting", 3));
}

// The loading thread reads the scene after the leading managers, so the trailing level
// manager arrives beside the default one the level's managers were given: the finish finds
// two for one slot, leaves the slot empty and removes both.
TEST_F(LeadingManagersTest, LevelReadByTheLoadingThreadRemovesManagersTwoClaimForOneSlot)
{
    Object* timeManager = Slot(ManagerContext::kTimeManager);
    LogRecorder log;
    // The second argument is empty because this level has no file of shared assets to go with it.
    BackgroundLoadOperation* operation = QueueLoadLevelOperation("counting", "", 1, false);
    ASSERT_TRUE(StepUntilDone(*operation));
    operation->Release();

    EXPECT_NE(FindGameObjectNamed("Camera"), nullptr);
    EXPECT_EQ(Slot(ManagerContext::kFixedBehaviourManager), nullptr);
    EXPECT_EQ(CountLiveObjects(ClassOf("FixedBehaviourManager")), 0);
    const std::vector<std::string>& messages = log.Messages();
    // One message for the default manager and one for the file's, so neither claimant was
    // preferred.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Removing duplicate game manager (FixedBehaviourManager)!"),
              2);
    // The file's global manager among the leading ones is never read as a scene object.
    EXPECT_EQ(Slot(ManagerContext::kTimeManager), timeManager);
    EXPECT_EQ(CountLiveObjects(ClassOf("TimeManager")), 1);
    EXPECT_NE(Slot(ManagerContext::kBehaviourManager), nullptr);
}

TEST_F(StartupTest, LoadSceneFromMainDataDetachesAllButTheGlobalManagers)
{
    WriteGameData(DataFolder());
    ASSERT_EQ(PlayerLoadGlobalManagers("mainData"), "");
    std::vector<std::int32_t> ids;
    LoadScene("mainData", ids, false);

    // The list covers the whole file, including the global managers that were loaded before the
    // scene.
    EXPECT_EQ(static_cast<int>(ids.size()), GetPersistentManager()->CountObjectsOfPath("mainData"));
    GameObject* cube = FindGameObjectNamed("MainCube");
    ASSERT_NE(cube, nullptr);
    // Being no longer persistent means the object is cut off from its file and lives as a scene
    // object. The scene manager is treated alike, while the global managers checked below keep
    // their link.
    EXPECT_FALSE(cube->IsPersistent());
    EXPECT_EQ(std::ranges::count(ids, cube->GetInstanceID()), 1u);
    Object* scene = Slot(ManagerContext::kScene);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(std::ranges::count(ids, scene->GetInstanceID()), 1u);
    EXPECT_FALSE(scene->IsPersistent());
    EXPECT_TRUE(Slot(ManagerContext::kPlayerSettings)->IsPersistent());
    EXPECT_TRUE(Slot(ManagerContext::kInputManager)->IsPersistent());
    EXPECT_EQ(VerifyGlobalManagers(), "");
}

TEST_F(StartupTest, SceneLoadRunsTheDelayedCallsThatWaitForIt)
{
    WriteGameData(DataFolder());
    ASSERT_EQ(PlayerLoadGlobalManagers("mainData"), "");
    DelayedCallManager* delayedCalls = GetDelayedCallManager();
    ASSERT_NE(delayedCalls, nullptr);
    int calls = 0;
    // The lambda captures nothing and gets the counter through the user data pointer, so it can
    // serve as a plain callback.
    auto count = [](Object*, void* userData) { ++*static_cast<int*>(userData); };
    // The owner is a global manager because those outlive the scene load.
    const std::int32_t owner = Slot(ManagerContext::kPlayerSettings)->GetInstanceID();
    // Both calls have no delay and differ only in their mode, so the mode alone decides which one
    // the load runs.
    delayedCalls->Schedule(count, owner, 0.0f, &calls, 0.0f, nullptr, DelayedCallManager::kAfterLoadingCompleted);
    delayedCalls->Schedule(count, owner, 0.0f, &calls, 0.0f, nullptr, DelayedCallManager::kEndOfFrame);

    std::vector<std::int32_t> ids;
    LoadScene("mainData", ids, false);
    EXPECT_EQ(calls, 1);
    // The end-of-frame call is still waiting, since loading a scene does not end a frame.
    EXPECT_EQ(delayedCalls->GetCallCount(), 1u);
}

TEST_F(StartupTest, StartFillsTheManagerClassIDsOfEveryLandedClass)
{
    // The IDs are written as numbers instead of taken from the classes' constants, so a changed
    // constant fails here.
    const std::pair<int, int> landed[] = {
        {ManagerContext::kPlayerSettings, 129}, {ManagerContext::kInputManager, 13},
        {ManagerContext::kTagManager, 78},      {ManagerContext::kMonoManager, 116},
        {ManagerContext::kRenderManager, 30},
        {ManagerContext::kTimeManager, 5},      {ManagerContext::kDelayedCallManager, 98},
        {ManagerContext::kBuildSettings, 141},  {ManagerContext::kNotificationManager, 52},
        {ManagerContext::kQualitySettings, 47}, {ManagerContext::kResourceManager, 147},
        {ManagerContext::kScene, 29},           {ManagerContext::kBehaviourManager, 7},
        {ManagerContext::kFixedBehaviourManager, 46}, {ManagerContext::kLateBehaviourManager, 35},
        {ManagerContext::kUpdateManager, 63},
    };
    for (const auto& [slot, classID] : landed)
        EXPECT_EQ(GetManagerContext().m_ManagerClassIDs[slot], classID) << kManagerClassNames[slot];

    // Classes that no slot names are linked and registered by the start as well.
    const std::pair<const char*, int> others[] = {{"Behaviour", 8},      {"Texture", 27},    {"Shader", 48},
                                                  {"TextAsset", 49},     {"RenderTexture", 84},
                                                  {"MonoBehaviour", 114}, {"MonoScript", 115}};
    for (const auto& [name, classID] : others)
        EXPECT_EQ(ClassIDFromName(name), classID) << name;
}

// Scripts stay too, wherever they came from: behaviours kept across the change and scripts
// added by name in later levels need them.
TEST_F(StartupTest, CloseSceneKeepsFileObjectsScriptsAndObjectsMarkedToSurvive)
{
    StartOnMainData();
    // Dereferencing reads the asset from its file, so a loaded file object is present when the
    // scene closes.
    Object* shared = DereferencePPtr(GetPersistentManager()->InstanceIDForPathAndFileID("sharedassets1.assets", 1));
    ASSERT_NE(shared, nullptr);
    ObjectProbe* kept = static_cast<ObjectProbe*>(CreateRuntimeObject("ObjectProbe"));
    // Flag 4 is the mark that lets an object outlive the closing of a scene; the shutdown tests
    // use it for the same purpose.
    kept->SetHideFlags(4);
    Object* script = CreateRuntimeObject("MonoScript");
    ASSERT_NE(script, nullptr);
    // The counterpart without a mark: made at run time like the probe, but it has to go with the
    // scene.
    CreateGameObject("Temporary", "Transform", nullptr);
    Object* timeManager = Slot(ManagerContext::kTimeManager);

    LogRecorder log;
    CloseScene();

    EXPECT_EQ(FindGameObjectNamed("MainCube"), nullptr);
    EXPECT_EQ(FindGameObjectNamed("Temporary"), nullptr);
    // Level managers leave with the scene and their slots become empty, while the time manager, a
    // global one, keeps its slot.
    EXPECT_EQ(Slot(ManagerContext::kScene), nullptr);
    EXPECT_EQ(Slot(ManagerContext::kBehaviourManager), nullptr);
    EXPECT_EQ(Slot(ManagerContext::kTimeManager), timeManager);
    EXPECT_TRUE(IsObjectAvailable(shared->GetInstanceID()));
    EXPECT_TRUE(IsObjectAvailable(kept->GetInstanceID()));
    EXPECT_TRUE(IsObjectAvailable(script->GetInstanceID()));
    EXPECT_FALSE(log.Contains("Some objects were not cleaned up when closing the scene"));
}

TEST_F(StartupTest, LevelChangeReplacesTheSceneAndItsLevelManagers)
{
    StartOnMainData();
    CloseScene();
    std::vector<std::int32_t> ids;
    LoadScene("level0", ids, true);

    EXPECT_EQ(FindGameObjectNamed("MainCube"), nullptr);
    GameObject* cube = FindGameObjectNamed("LevelCube");
    ASSERT_NE(cube, nullptr);
    EXPECT_FALSE(cube->IsPersistent());
    EXPECT_EQ(ids.size(), 4u);
    Object* fixed = Slot(ManagerContext::kFixedBehaviourManager);
    ASSERT_NE(fixed, nullptr);
    // The manager's ID is in the list of the load, so it came from the level file and is no
    // default.
    EXPECT_EQ(std::ranges::count(ids, fixed->GetInstanceID()), 1u);
    // The level has no behaviour manager of its own: a default one takes the slot.
    ASSERT_NE(Slot(ManagerContext::kBehaviourManager), nullptr);
    // The list names only what the file supplied, so a default manager does not appear in it.
    EXPECT_EQ(std::ranges::count(ids, Slot(ManagerContext::kBehaviourManager)->GetInstanceID()), 0u);
    EXPECT_EQ(VerifyGlobalManagers(), "");

    // The same level loads again with fresh objects.
    const std::int32_t firstCubeID = cube->GetInstanceID();
    CloseScene();
    std::vector<std::int32_t> again;
    LoadScene("level0", again, true);
    GameObject* reloaded = FindGameObjectNamed("LevelCube");
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(again.size(), 4u);
    // The first cube's ID does not come back: the second load made new objects instead of reviving
    // old ones.
    EXPECT_EQ(std::ranges::count(again, firstCubeID), 0u);
    // A single game object is left after two loads, so the first cube went when the scene closed.
    EXPECT_EQ(CountLiveObjects(GameObject::kClassID), 1);
}

TEST_F(StartupTest, SceneLoadUnloadsAssetsNothingReferencesOnlyWhenAsked)
{
    StartOnMainData();
    PersistentManager& persistentManager = *GetPersistentManager();
    const std::int32_t sharedID = persistentManager.InstanceIDForPathAndFileID("sharedassets1.assets", 1);
    // The round that keeps the asset comes first; the one that unloads it must be last for the
    // reload check after the loop.
    for (bool unload : {false, true})
    {
        ASSERT_NE(DereferencePPtr(sharedID), nullptr);
        CloseScene();
        std::vector<std::int32_t> ids;
        LoadScene("level0", ids, unload);
        // This lookup only finds objects already in memory. DereferencePPtr would read the asset
        // again and hide that it had been unloaded.
        EXPECT_EQ(FindLoadedObjectByInstanceID(sharedID) == nullptr, unload) << unload;
    }
    // An unloaded asset reads again from its file on its next use.
    EXPECT_NE(DereferencePPtr(sharedID), nullptr);
}

TEST_F(StartupTest, TheGuiTextCacheEmptiesAtSceneLoadsThatUnloadAssetsAndWithAllObjects)
{
    StartOnMainData();
    TextMeshCache& cache = GetTextMeshCache();
    // The text is given as UTF-16 units with an explicit length, so it needs no terminator.
    const std::uint16_t text[] = {'h', 'i'};
    for (bool unload : {false, true})
    {
        // In the second round the entry of the first is still cached. The same arguments find it
        // again, so the count stays at 1.
        cache.Get(UTF16String(text, 2), nullptr, 0, 0.0f, 16.0f);
        ASSERT_EQ(cache.GetEntryCount(), 1);
        CloseScene();
        std::vector<std::int32_t> ids;
        LoadScene("level0", ids, unload);
        EXPECT_EQ(cache.GetEntryCount(), unload ? 0 : 1) << unload;
    }
    // The last round emptied the cache, so this makes a new entry with a mesh of its own.
    TextMeshCache::Entry* entry = cache.Get(UTF16String(text, 2), nullptr, 0, 0.0f, 16.0f);
    // The ID is saved because the entry and its mesh are gone after the next call.
    const std::int32_t meshID = entry->mesh->GetInstanceID();
    DestroyAllObjects(false);
    EXPECT_EQ(cache.GetEntryCount(), 0);
    EXPECT_EQ(FindLoadedObjectByInstanceID(meshID), nullptr);
}

TEST_F(StartupTest, SceneThatCannotBeReadIsReportedAndTheManagersAreStillRebuilt)
{
    WriteGameData(DataFolder());
    // Replaces the level just written with plain text, so the file exists but cannot be parsed.
    WriteTestFile(DataFolder() + "/level0", "not a serialized file at all");
    ASSERT_EQ(PlayerLoadGlobalManagers("mainData"), "");

    LogRecorder log;
    std::vector<std::int32_t> ids;
    LoadScene("level0", ids, true);

    EXPECT_TRUE(log.Contains("couldn't load scene: level0"));
    EXPECT_TRUE(ids.empty());
    Object* scene = Slot(ManagerContext::kScene);
    ASSERT_NE(scene, nullptr);
    // The name of its class marks it as a default scene manager, since the file could supply none.
    EXPECT_STREQ(scene->GetName(), "Scene");
    EXPECT_NE(Slot(ManagerContext::kPlayerSettings), nullptr);
}

TEST_F(StartupTest, AdditiveLoadAddsTheSceneWithoutItsLevelManagers)
{
    StartOnMainData();
    Object* scene = Slot(ManagerContext::kScene);
    LoadSceneAdditive("level0");

    ASSERT_NE(FindGameObjectNamed("MainCube"), nullptr);
    GameObject* added = FindGameObjectNamed("LevelCube");
    ASSERT_NE(added, nullptr);
    EXPECT_FALSE(added->IsPersistent());
    // One instance of each, the same as before the additive load, so the level's own managers did
    // not join them.
    EXPECT_EQ(CountLiveObjects(ClassOf("Scene")), 1);
    EXPECT_EQ(CountLiveObjects(ClassOf("FixedBehaviourManager")), 1);
    EXPECT_EQ(LoadedFileObject("level0", 2), nullptr);
    EXPECT_EQ(Slot(ManagerContext::kScene), scene);
}

TEST_F(StartupTest, LevelReadByTheLoadingThreadIsFinishedOnTheMainThread)
{
    StartOnMainData();
    BackgroundLoadOperation* operation = QueueLoadLevelOperation("level0", "sharedassets1.assets", 1, false);
    ASSERT_TRUE(StepUntilDone(*operation));
    operation->Release();

    EXPECT_EQ(FindGameObjectNamed("MainCube"), nullptr);
    GameObject* cube = FindGameObjectNamed("LevelCube");
    ASSERT_NE(cube, nullptr);
    EXPECT_FALSE(cube->IsPersistent());
    Object* fixed = Slot(ManagerContext::kFixedBehaviourManager);
    ASSERT_NE(fixed, nullptr);
    EXPECT_FALSE(fixed->IsPersistent());
    // Just one here, unlike the file \"counting\", whose late manager clashed with a default one.
    EXPECT_EQ(CountLiveObjects(ClassOf("FixedBehaviourManager")), 1);
    // Once the main thread has finished the load, the level's file is closed again.
    EXPECT_FALSE(GetPersistentManager()->HasOpenFile("level0"));
    EXPECT_NE(Slot(ManagerContext::kPlayerSettings), nullptr);
}

TEST_F(StartupTest, EachStartStepRunsOnce)
{
    const std::size_t resources = GetBuiltinResources().GetResources().size();
    {
        LogRecorder log;
        // A repeated start still reports success. The empty log and the unchanged number of
        // resources show that it did no work.
        EXPECT_TRUE(InitializeEngineGraphics());
        EXPECT_TRUE(log.Messages().empty());
    }
    EXPECT_EQ(GetBuiltinResources().GetResources().size(), resources);

    // A tag of the test's own serves as a marker: a start that really ran again would drop it, as
    // the reset below proves.
    RegisterTag("Custom", kFirstUserTag);
    EXPECT_TRUE(InitializeEngineNoGraphics());
    EXPECT_EQ(StringToTag("Custom"), kFirstUserTag);
    // After the reset the start runs again and registers the default tags afresh.
    ResetEngineInitializationForTests();
    EXPECT_TRUE(InitializeEngineNoGraphics());
    // -1 is the answer for an unknown tag, so the marker is gone while the default tags are back.
    EXPECT_EQ(StringToTag("Custom"), -1);
    EXPECT_NE(StringToTag("Untagged"), -1);
}

class ShutdownOrderTest : public StartupTest
{
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        // The records outlive a single test, so those of earlier objects are dropped before the
        // probes are made.
        DeletionRecords().clear();
        Object* gameObject = &CreateGameObject("Doomed", nullptr);
        ASSERT_NE(gameObject, nullptr);
        for (const char* label : {"plain", "kept"})
        {
            auto* probe = static_cast<ObjectProbe*>(CreateRuntimeObject("ObjectProbe"));
            probe->m_Label = label;
            if (std::string(label) == "kept")
                probe->SetHideFlags(4);
        }
        // Probes stand in for the managers of four slots; one more manager is in none.
        for (int slot : {0, 3, 17, 25})
            GetManagerContext().m_Managers[slot] = CreateRuntimeObject("ManagerProbe");
        // Held by no slot, so the shutdown has to find it by other means than walking the slots.
        CreateRuntimeObject("ManagerProbe");
    }

    // The records are in order of deletion, so comparing this list checks the order as well as the
    // contents.
    std::vector<std::string> Labels() const
    {
        std::vector<std::string> labels;
        for (const DeletionRecord& record : DeletionRecords())
            labels.push_back(record.label);
        return labels;
    }
};

TEST_F(ShutdownOrderTest, ObjectsGoFirstThenManagersFromTheLastSlotAndThePlayerSettingsLast)
{
    DestroyAllObjects(false);
    // Nothing is spared without keeping, so the marked probe is deleted as well. Managers follow
    // from slot 25 down to 3, then the one without a slot, and slot 0 is last.
    EXPECT_EQ(Labels(), (std::vector<std::string>{"plain", "kept", "slot 25", "slot 17", "slot 3",
                                                  "unslotted manager", "slot 0"}));
    // Each record holds the number of game objects alive at that deletion. Zero everywhere means
    // that \"Doomed\" was gone before the first probe.
    for (const DeletionRecord& record : DeletionRecords())
        EXPECT_EQ(record.liveGameObjects, 0) << record.label;
    EXPECT_EQ(CountLiveObjects(0), 0);
}

TEST_F(ShutdownOrderTest, KeepingSparesOnlyObjectsMarkedToSurvive)
{
    Object* keptManager = GetManagerContext().m_Managers[0];
    keptManager->SetHideFlags(4);
    DestroyAllObjects(true);
    // The same order as in the full shutdown, less the two marked objects: the probe \"kept\" and
    // the manager in slot 0.
    EXPECT_EQ(Labels(), (std::vector<std::string>{"plain", "slot 25", "slot 17", "slot 3", "unslotted manager"}));
    EXPECT_EQ(CountLiveObjects(GameObject::kClassID), 0);
    EXPECT_EQ(CountLiveObjects(ObjectProbe::kClassID), 1);
    EXPECT_EQ(GetManagerFromContext(0), keptManager);
}

// A property sheet that counts how many sheets were freed.
int gFreedSheets = 0;

class CountingSheet : public PropertySheet
{
public:
    // Counting in the destructor catches a sheet however it is freed, with its material or on its
    // own.
    ~CountingSheet() override { ++gFreedSheets; }
};

TEST_F(ShutdownOrderTest, KeptMaterialsReleaseTheirPropertySheetsOnlyWhenKeeping)
{
    for (const bool keep : {false, true})
    {
        SCOPED_TRACE(keep ? "keeping" : "not keeping");
        gFreedSheets = 0;
        auto* kept = static_cast<Material*>(CreateRuntimeObject("Material"));
        auto* doomed = static_cast<Material*>(CreateRuntimeObject("Material"));
        ASSERT_NE(kept, nullptr);
        ASSERT_NE(doomed, nullptr);
        kept->SetHideFlags(4);
        // The material takes over ownership, so the test itself never frees a sheet.
        kept->SetPropertySheet(std::make_unique<CountingSheet>());
        doomed->SetPropertySheet(std::make_unique<CountingSheet>());
        const std::int32_t keptID = kept->GetInstanceID();

        DestroyAllObjects(keep);

        // Both sheets are gone either way: with the deleted materials, or released by the
        // material that survives.
        EXPECT_EQ(gFreedSheets, 2);
        EXPECT_EQ(CountLiveObjects(Material::kClassID), keep ? 1 : 0);
        if (keep)
        {
            // Makes sure that the pointer still belongs to a live material before the next line
            // dereferences it.
            ASSERT_EQ(FindLoadedObjectByInstanceIDUnlocked(keptID), kept);
            EXPECT_EQ(kept->GetPropertySheet(), nullptr);
            // The survivor has done its part and is destroyed here, this time without sparing
            // marked objects.
            DestroyAllObjects(false);
        }
    }
}

// Runs as a CTest test of its own: the class hooks and the message list go with the
// clean-up, so it can happen only once in a process.
class EngineCleanup : public StartupTest
{
};

TEST_F(EngineCleanup, DeletesEveryObjectAndStopsTheEngineServices)
{
    StartOnMainData();
    // These services have to be running first, or finding them gone after the clean-up would prove
    // nothing.
    ASSERT_NE(GetRenderBufferManager(), nullptr);
    ASSERT_NE(GetGUIManager(), nullptr);
    ASSERT_TRUE(IsShaderSystemInitialized());
    // The loading thread is stopped first, so that it cannot be reading objects while the clean-up
    // deletes them.
    GetPreloadManager().Stop();

    CleanupEngine();

    EXPECT_EQ(CountLiveObjects(0), 0);
    // Goes over the slots of global and level managers alike, unlike the loop in the test of
    // defaults, which ends at the global ones.
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        EXPECT_EQ(GetManagerFromContext(slot), nullptr) << slot;
    EXPECT_EQ(GetRenderBufferManager(), nullptr);
    EXPECT_EQ(GetGUIManager(), nullptr);
    EXPECT_FALSE(IsShaderSystemInitialized());
}
} // namespace
