/*
 * Runs background loads of a small data folder on a real preload manager and checks what is
 * loaded, how objects are awoken and when progress reaches its end. The fixture writes a
 * shared-assets file and a level file, then installs hooks that stand in for the main thread's
 * part of a level load and record what they are given. A test creates an operation, Run drives it
 * until it is done, and the loaded objects are then looked up by ID or by name.
 */
#include "Runtime/Misc/Loading/BackgroundLoadOperation.h"

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Misc/Loading/PreloadData.h"
#include "Tests/Runtime/Misc/Loading/PreloadTestSupport.h"
#include "Tests/Runtime/Misc/Loading/ResourceTestFolder.h"
#include "Tests/Runtime/Misc/Loading/UnloadTestClasses.h"

namespace
{
// A snapshot taken inside the level hook: the arguments it got, and the running operation's
// progress and done state at that moment, which cannot be read back after the load has ended.
struct LevelHookCall
{
    int levelIndex;
    std::string levelPath;
    float progress;
    bool done;
};

// The hooks capture nothing and reach the operation and their records through these globals. Run
// sets the pointer before it starts the loader, because the level hook dereferences it.
BackgroundLoadOperation* gRunning = nullptr;
std::vector<LevelHookCall> gLevelLoads;
std::vector<std::int32_t> gCountedPathIDs;
int gCountedFlags = 0;

// Loads in the background: a shared-assets file and a level whose first object stands
// for its level manager.
class BackgroundLoadTest : public ResourceFolderTest
{
protected:
    void SetUp() override
    {
        EnsureUnloadTestClasses();
        ResourceFolderTest::SetUp();
        DataFolderWriter writer;
        SerializedFileWriter& shared = writer.AddFile("sharedassets0.assets");
        SerializedFileWriter& level = writer.AddFile("level0");
        UnloadTexture& stone = NewAsset<UnloadTexture>("Stone");
        UnloadAsset& wall = NewAsset<UnloadAsset>("Wall");
        // The references form a chain across the two files: Ground in the level points to Wall in
        // the shared assets, and Wall points to Stone.
        wall.m_References.emplace_back(&stone);
        // The numbers are path IDs within one file, so 1 is Wall here and LevelManager in the
        // level file. SharedID(1) and SharedID(2) below therefore mean Wall and Stone.
        shared.AddObject(wall, 1);
        shared.AddObject(stone, 2);
        level.AddObject(NewAsset<UnloadAsset>("LevelManager"), 1);
        UnloadAsset& ground = NewAsset<UnloadAsset>("Ground");
        ground.m_References.emplace_back(&wall);
        level.AddObject(ground, 2);
        level.AddObject(NewAsset<UnloadAsset>("Sky"), 3);
        Write(writer);

        // The globals outlive a test, so the records of an earlier one are cleared before the
        // hooks can add to them.
        gRunning = nullptr;
        gLevelLoads.clear();
        gCountedPathIDs.clear();
        LevelLoadHooks hooks;
        hooks.loadLevelFromThread = [](int levelIndex, const std::string& levelPath) {
            gLevelLoads.push_back({levelIndex, levelPath, gRunning->GetProgress(), gRunning->IsDone()});
            // Awakes what the load thread has read, as the main thread's part of a level load; the
            // test then finds Ground awoken.
            GetPersistentManager()->AwakeAllThreadLoadedObjects();
        };
        hooks.countLeadingManagerObjects = [](const std::string&, const std::vector<std::int32_t>& pathIDs, int flags) {
            gCountedPathIDs = pathIDs;
            gCountedFlags = flags;
            // Declares one leading manager. Of the level's path IDs 1, 2 and 3 the first is
            // thereby left out, which is why LevelManager is not found after the load.
            return 1;
        };
        SetLevelLoadHooks(hooks);
    }

    void TearDown() override
    {
        // The loader is stopped before the hooks and the folder go, so that a load still running
        // after a failed check does not use them.
        m_Loader.Stop();
        SetLevelLoadHooks(LevelLoadHooks());
        ResourceFolderTest::TearDown();
    }

    std::int32_t SharedID(std::int32_t pathID)
    {
        return m_Manager->InstanceIDForPathAndFileID("sharedassets0.assets", pathID);
    }

    // Searches the loaded objects of this class by name and gives null if none matches, so it also
    // serves to show that something was not loaded.
    static UnloadAsset* FindAsset(const std::string& name)
    {
        std::vector<Object*> assets;
        Object::FindAllDerivedObjectPointers(UnloadAsset::kClassID, &assets);
        for (Object* asset : assets)
        {
            if (name == asset->GetName())
                return static_cast<UnloadAsset*>(asset);
        }
        return nullptr;
    }

    // Runs the queued operation to its end on the loader.
    static void Run(PreloadManager& loader, BackgroundLoadOperation* operation)
    {
        // Set before Start, since a hook may run as soon as the loader works. Start and Stop frame
        // the stepping, and the wait ends when the operation reports that it is done.
        gRunning = operation;
        loader.Start();
        ASSERT_TRUE(StepUntil(loader, [&] { return operation->IsDone(); }));
        loader.Stop();
    }
    // For an operation the test has built itself: it is queued on the fixture's loader first. The
    // static overload is used directly for one that is already queued elsewhere.
    void Run(BackgroundLoadOperation* operation)
    {
        m_Loader.AddToQueue(operation);
        Run(m_Loader, operation);
    }

    PreloadManager m_Loader;
};

constexpr int kAwokenFromLoadThread = static_cast<int>(AwakeMode::FromFile | AwakeMode::OnLoadThread);

TEST_F(BackgroundLoadTest, AnAssetLoadIsDoneOnceItsObjectsAreIntegrated)
{
    BackgroundLoadOperation* operation =
        new BackgroundLoadOperation(std::vector<std::int32_t>{SharedID(1), SharedID(2)});
    EXPECT_FALSE(operation->NeedsMainThreadFinish());
    Run(operation);

    EXPECT_EQ(operation->GetProgress(), 1.0f);
    Object* wall = FindLoadedObjectByInstanceIDUnlocked(SharedID(1));
    ASSERT_NE(wall, nullptr);
    // One element in the list means Wall was awoken a single time, with both flags set.
    EXPECT_EQ(static_cast<UnloadAsset*>(wall)->awakeModes, (std::vector<int>{kAwokenFromLoadThread}));
    EXPECT_TRUE(wall->IsPersistent());
    EXPECT_NE(FindLoadedObjectByInstanceIDUnlocked(SharedID(2)), nullptr);
    EXPECT_TRUE(gLevelLoads.empty());
    operation->Release();
}

TEST_F(BackgroundLoadTest, ALevelLoadWaitsAtNinetyPercentForTheMainThreadsPart)
{
    // This call queues the operation itself, on the global preload manager, so that manager is run
    // instead of the fixture's loader.
    BackgroundLoadOperation* operation = QueueLoadLevelOperation("level0", "sharedassets0.assets", 3, false);
    EXPECT_TRUE(operation->NeedsMainThreadFinish());
    Run(GetPreloadManager(), operation);

    ASSERT_EQ(gLevelLoads.size(), 1u);
    EXPECT_EQ(gLevelLoads[0].levelIndex, 3);
    EXPECT_EQ(gLevelLoads[0].levelPath, "level0");
    // Progress stops at 0.9 until the level hook has returned; the last tenth belongs to the main
    // thread's part, and the operation is not done before it.
    EXPECT_FLOAT_EQ(gLevelLoads[0].progress, 0.9f);
    EXPECT_FALSE(gLevelLoads[0].done);
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_EQ(gCountedPathIDs, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(gCountedFlags, 3);

    // The shared assets stay objects of their file; the scene's own objects do not, and
    // its leading manager is left to the scene load.
    Object* wall = FindLoadedObjectByInstanceIDUnlocked(SharedID(1));
    ASSERT_NE(wall, nullptr);
    EXPECT_TRUE(wall->IsPersistent());
    UnloadAsset* ground = FindAsset("Ground");
    ASSERT_NE(ground, nullptr);
    EXPECT_FALSE(ground->IsPersistent());
    EXPECT_EQ(ground->awakeModes, (std::vector<int>{kAwokenFromLoadThread}));
    ASSERT_EQ(ground->m_References.size(), 1u);
    // Although Ground itself is no longer tied to its file, its reference still leads to Wall
    // under the ID that the shared file gives it.
    EXPECT_EQ(ground->m_References[0].GetInstanceID(), SharedID(1));
    EXPECT_NE(FindAsset("Sky"), nullptr);
    EXPECT_EQ(FindAsset("LevelManager"), nullptr);
    operation->Release();
}

TEST_F(BackgroundLoadTest, AnAdditiveLevelLoadIntegratesEverythingWithoutChangingTheScene)
{
    // The last argument makes the load additive. The level hook is then not called, and the
    // operation reaches 1.0 without it.
    BackgroundLoadOperation* operation = new BackgroundLoadOperation("level0", "sharedassets0.assets", 1, true);
    Run(operation);

    EXPECT_TRUE(gLevelLoads.empty());
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    ASSERT_NE(FindAsset("Sky"), nullptr);
    EXPECT_FALSE(FindAsset("Sky")->IsPersistent());
    EXPECT_NE(FindAsset("Ground"), nullptr);
    EXPECT_NE(FindLoadedObjectByInstanceIDUnlocked(SharedID(2)), nullptr);
    operation->Release();
}

TEST_F(BackgroundLoadTest, SharedAssetsThatBeginWithPreloadDataReadItsListFirst)
{
    DataFolderWriter writer;
    SerializedFileWriter& shared = writer.AddFile("sharedassets1.assets");
    UnloadTexture& listed = NewAsset<UnloadTexture>("Listed");
    UnloadTexture& unlisted = NewAsset<UnloadTexture>("Unlisted");
    PreloadData& preload = NewAsset<PreloadData>("");
    // The list names just the texture with path ID 3. The one with path ID 2 lies before it in the
    // file but is not listed, so loading by list and loading by file order give different results.
    preload.SetAssets({PPtr<Object>(&listed)});
    shared.AddObject(preload, 1);
    shared.AddObject(unlisted, 2);
    shared.AddObject(listed, 3);
    Write(writer);

    // Without a level path the load ends once the list is read.
    BackgroundLoadOperation* operation = new BackgroundLoadOperation("", "sharedassets1.assets", 0, false);
    Run(operation);
    const auto sharedID = [&](std::int32_t pathID) {
        return m_Manager->InstanceIDForPathAndFileID("sharedassets1.assets", pathID);
    };
    EXPECT_NE(FindLoadedObjectByInstanceIDUnlocked(sharedID(3)), nullptr);
    // Had the whole file been read, this texture would be loaded too.
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(sharedID(2)), nullptr);
    EXPECT_TRUE(gLevelLoads.empty());
    operation->Release();
}
} // namespace
