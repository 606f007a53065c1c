// Asynchronous loads of a bundle's assets: the asset's preload range read on the loading
// thread and integrated by the main thread's steps, the coroutine resumed once, and the
// requests that are done at once because there is nothing to read. Unloading a bundle with
// and without the assets loaded from it.

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Misc/Loading/AssetBundle.h"
#include "Runtime/Misc/Loading/BackgroundLoadOperation.h"
#include "Tests/Runtime/Misc/Loading/PreloadTestSupport.h"
#include "Tests/Runtime/Misc/Loading/ResourceTestFolder.h"
#include "Tests/Runtime/Misc/Loading/UnloadTestClasses.h"
#include "Tests/TestSupport/ReportRecorder.h"

namespace
{
constexpr const char* kBundleFile = "CustomAssetBundle-crates";

// A bundle over one file: the tower (1) with its crate (2) and lid (3), a barrel (4) with
// its hoop (5), and a stone (6) that nothing names.
class AssetBundleLoadTest : public ResourceFolderTest
{
protected:
    void SetUp() override
    {
        EnsureUnloadTestClasses();
        ResourceFolderTest::SetUp();
        DataFolderWriter writer;
        SerializedFileWriter& file = writer.AddFile(kBundleFile);
        const char* names[] = {"Tower", "Crate", "Lid", "Barrel", "Hoop", "Stone"};
        std::vector<UnloadAsset*> assets;
        for (const char* name : names)
            assets.push_back(&NewAsset<UnloadAsset>(name));
        assets[0]->m_References = {PPtr<Object>(assets[1]), PPtr<Object>(assets[2])};
        assets[3]->m_References = {PPtr<Object>(assets[4])};
        // Path IDs start at 1, so names[0], the tower, is object 1 and the stone is object 6.
        for (std::size_t i = 0; i < assets.size(); ++i)
            file.AddObject(*assets[i], static_cast<std::int32_t>(i + 1));
        Write(writer);

        m_Bundle = static_cast<AssetBundle*>(
            CreateObjectOfClass(AssetBundle::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        std::vector<PPtr<Object>> table;
        // Table entries 0 to 4 hold objects 1 to 5; the stone is left out, so no valid range
        // covers it.
        for (std::int32_t pathID = 1; pathID <= 5; ++pathID)
            table.push_back(Pointer(pathID));
        m_Bundle->SetPreloadTable(table);
        // An AssetInfo gives the first table entry, the number of entries and the asset itself.
        // The barrel's {3, 2} covers entries 3 and 4, which are objects 4 and 5: the barrel and
        // its hoop.
        m_Bundle->AddAsset("tower", AssetInfo{0, 3, Pointer(1)});
        m_Bundle->AddAsset("barrel", AssetInfo{3, 2, Pointer(4)});
        m_Bundle->SetMainAsset(AssetInfo{0, 3, Pointer(1)});
    }

    void TearDown() override
    {
        // Loading has to end before the folder is taken down. A test that fails an ASSERT returns
        // without reaching its own Stop, so the fixture cannot count on that call.
        GetPreloadManager().Stop();
        ResourceFolderTest::TearDown();
    }

    // Asked anew on each call, since the ID of an object can change once its file has been
    // unloaded.
    std::int32_t ID(std::int32_t pathID) { return m_Manager->InstanceIDForPathAndFileID(kBundleFile, pathID); }
    PPtr<Object> Pointer(std::int32_t pathID)
    {
        PPtr<Object> pointer;
        pointer.SetInstanceID(ID(pathID));
        return pointer;
    }
    // Looks among the live objects without reading anything, unlike DereferencePPtr, so asking
    // does not load the object.
    bool Loaded(std::int32_t pathID) { return FindLoadedObjectByInstanceIDUnlocked(ID(pathID)) != nullptr; }

    AssetBundle* m_Bundle = nullptr;
};

TEST_F(AssetBundleLoadTest, TheAssetsRangeIsReadIntegratedAndTheCoroutineResumedOnce)
{
    // The asset was added as "barrel": the lookup ignores case. The loader is started only further
    // down, so the checks that follow see the operation before any progress.
    BackgroundLoadOperation* operation = QueueAssetBundleLoadOperation(*m_Bundle, "Barrel");
    ASSERT_NE(operation, nullptr);
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(operation->GetProgress(), 0.0f);
    EXPECT_EQ(operation->GetInstanceIDs(), (std::vector<std::int32_t>{ID(4), ID(5)}));
    EXPECT_FALSE(operation->NeedsMainThreadFinish());
    CoroutineRecord record;
    operation->SetCoroutineCallback(RecordResume, m_Bundle, &record, RecordCleanup);

    PreloadManager& loader = GetPreloadManager();
    loader.Start();
    ASSERT_TRUE(StepUntil(loader, [&] { return record.resumed > 0; }));
    loader.Stop();

    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_EQ(record.resumed, 1);
    EXPECT_EQ(record.cleanedUp, 1);
    EXPECT_EQ(record.owner, m_Bundle);
    EXPECT_TRUE(Loaded(4));
    EXPECT_TRUE(Loaded(5));
    EXPECT_FALSE(Loaded(1));
    EXPECT_FALSE(Loaded(6));
    // The test holds a reference of its own, which is why the operation could still be read after
    // the loader was done with it.
    operation->Release();
}

TEST_F(AssetBundleLoadTest, TheMainAssetLoadsWithAnEmptyName)
{
    BackgroundLoadOperation* operation = QueueAssetBundleLoadOperation(*m_Bundle, "");
    // The main asset's range {0, 3} covers entries 0 to 2: the tower, its crate and its lid.
    EXPECT_EQ(operation->GetInstanceIDs(), (std::vector<std::int32_t>{ID(1), ID(2), ID(3)}));
    PreloadManager& loader = GetPreloadManager();
    loader.Start();
    ASSERT_TRUE(StepUntil(loader, [&] { return operation->IsDone() && !loader.IsLoadingOrQueued(); }));
    loader.Stop();
    EXPECT_TRUE(Loaded(1) && Loaded(2) && Loaded(3));
    EXPECT_FALSE(Loaded(4));
    operation->Release();

    // Once it is loaded, the main asset has nothing left to read.
    BackgroundLoadOperation* again = QueueAssetBundleLoadOperation(*m_Bundle, "");
    EXPECT_TRUE(again->IsDone());
    EXPECT_TRUE(again->GetInstanceIDs().empty());
    again->Release();
}

TEST_F(AssetBundleLoadTest, NothingToReadIsDoneAtOnce)
{
    // None of these ranges is usable in a table of five entries. {4, 2} would need entry 5, one
    // past the last, and {5, 1} starts there. {1, -2} ends at -1, which a test of the end alone
    // would let through. For the far row, index plus size overflows a signed 32-bit integer, so
    // the bounds check must not rest on that sum.
    m_Bundle->AddAsset("stone", AssetInfo{0, 0, Pointer(6)});
    m_Bundle->AddAsset("negative index", AssetInfo{-1, 2, Pointer(6)});
    m_Bundle->AddAsset("negative size", AssetInfo{1, -2, Pointer(6)});
    m_Bundle->AddAsset("past the end", AssetInfo{4, 2, Pointer(6)});
    m_Bundle->AddAsset("far past the end", AssetInfo{2147483647, 2147483647, Pointer(6)});
    m_Bundle->AddAsset("starts at the end", AssetInfo{5, 1, Pointer(6)});
    // A loaded asset: the barrel, made live by a read of its own.
    ASSERT_NE(DereferencePPtr(ID(4)), nullptr);
    const char* names[] = {"Unknown", "Stone", "Negative Index", "negative size", "past the end",
                           "far past the end", "starts at the end", "BARREL"};
    for (const char* name : names)
    {
        BackgroundLoadOperation* operation = QueueAssetBundleLoadOperation(*m_Bundle, name);
        EXPECT_TRUE(operation->IsDone()) << name;
        EXPECT_EQ(operation->GetProgress(), 1.0f) << name;
        EXPECT_TRUE(operation->GetInstanceIDs().empty()) << name;
        operation->Release();
    }
    // Requests that are done at once must not enter the queue: this test never starts the loader
    // to take them out.
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
    EXPECT_FALSE(Loaded(6));
}

// Counts the references the bundle gives back, and notes whether its files were still
// open then: memory files read the stream's bytes in place.
class FileStream : public AssetBundleStream
{
public:
    explicit FileStream(bool inCache, const char* file = kBundleFile) : m_InCache(inCache), m_File(file) {}
    // Counts instead of deleting, because the tests keep their streams on the stack and look at
    // them afterwards.
    void Release() override
    {
        ++releases;
        // Has to be noted now, as the file's state at this moment cannot be told after the unload.
        fileOpenAtRelease = GetPersistentManager()->HasOpenFile(m_File);
    }
    std::vector<std::string> GetFileNames() const override { return {m_File}; }
    bool FilesLieInCache() const override { return m_InCache; }
    int releases = 0;
    bool fileOpenAtRelease = false;

private:
    bool m_InCache;
    std::string m_File;
};

TEST_F(AssetBundleLoadTest, UnloadingDeletesOrDetachesTheLoadedAssetsAndClosesTheFiles)
{
    // With unloadAll the assets are deleted along with the bundle; without it they stay as
    // run-time objects. The stream column says whether the stream or the bundle's cached file list
    // names the files.
    const struct
    {
        const char* what;
        bool unloadAll;
        bool stream;
        bool survives;
    } rows[] = {
        {"detached, files of the stream", false, true, true},
        {"deleted, files of the stream", true, true, false},
        {"detached, cached files", false, false, true},
        {"deleted, cached files", true, false, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Each row needs a new bundle, since UnloadResourceFile destroys the one it is given.
        AssetBundle* bundle = static_cast<AssetBundle*>(
            CreateObjectOfClass(AssetBundle::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        const std::int32_t bundleID = bundle->GetInstanceID();
        // A stream whose files lie in the cache leaves the file list to name them.
        FileStream stream(!row.stream);
        bundle->SetStream(&stream);
        if (!row.stream)
            bundle->SetCachedFiles({kBundleFile});
        // Kept from before the unload, because ID(4) can give a different number afterwards.
        const std::int32_t barrelID = ID(4);
        // Reading the barrel also opens the file, so the unload has both a live asset and an open
        // file to deal with.
        Object* barrel = DereferencePPtr(barrelID);
        ASSERT_NE(barrel, nullptr);
        ASSERT_TRUE(m_Manager->HasOpenFile(kBundleFile));

        ReportRecorder reports;
        UnloadResourceFile(*bundle, row.unloadAll);
        EXPECT_TRUE(reports.Messages().empty());
        EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(bundleID), nullptr);
        EXPECT_EQ(stream.releases, 1);
        EXPECT_FALSE(m_Manager->HasOpenFile(kBundleFile));
        Object* after = FindLoadedObjectByInstanceIDUnlocked(barrelID);
        if (row.survives)
        {
            // A run-time object now: its ID no longer names an object of the file.
            ASSERT_EQ(after, barrel);
            EXPECT_EQ(barrel->GetName(), std::string("Barrel"));
            EXPECT_FALSE(barrel->IsPersistent());
            EXPECT_NE(ID(4), barrelID);
            // The survivor no longer belongs to a bundle, so the test has to destroy it.
            DestroySingleObject(barrel);
        }
        else
            EXPECT_EQ(after, nullptr);
        // The file opens again on demand, with fresh IDs for its objects.
        EXPECT_FALSE(Loaded(4));
    }
}

// A bundle read from its own file goes with that file's objects when everything is
// unloaded; its stream is let go only after the file has closed.
TEST_F(AssetBundleLoadTest, AStoredBundleUnloadedWithEverythingLetsGoOfItsStreamAfterItsFilesClose)
{
    constexpr const char* kStoredFile = "CustomAssetBundle-stored";
    DataFolderWriter writer;
    SerializedFileWriter& file = writer.AddFile(kStoredFile);
    auto& directory = NewAsset<AssetBundle>("stored");
    auto& crate = NewAsset<UnloadAsset>("Crate");
    file.AddObject(directory, 1);
    file.AddObject(crate, 2);
    Write(writer);

    // Both IDs are kept because the unload deletes the objects and leaves the pointers dangling.
    const std::int32_t bundleID = m_Manager->InstanceIDForPathAndFileID(kStoredFile, 1);
    const std::int32_t crateID = m_Manager->InstanceIDForPathAndFileID(kStoredFile, 2);
    auto* bundle = dynamic_cast<AssetBundle*>(DereferencePPtr(bundleID));
    ASSERT_NE(bundle, nullptr);
    ASSERT_NE(DereferencePPtr(crateID), nullptr);
    FileStream stream(false, kStoredFile);
    bundle->SetStream(&stream);

    ReportRecorder reports;
    UnloadResourceFile(*bundle, true);
    EXPECT_TRUE(reports.Messages().empty());
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(bundleID), nullptr);
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(crateID), nullptr);
    EXPECT_EQ(stream.releases, 1);
    // This flag starts out false, so it only says something together with the release counted
    // above.
    EXPECT_FALSE(stream.fileOpenAtRelease);
    EXPECT_FALSE(m_Manager->HasOpenFile(kStoredFile));
}

TEST_F(AssetBundleLoadTest, ABundleWithoutFilesToUnloadSaysSoAndStays)
{
    // The stream claims that its files lie in the cache, but SetCachedFiles is never called, so no
    // file is named for this bundle; the bare one has no stream at all.
    FileStream cached(true);
    AssetBundle* withCachedStream = m_Bundle;
    withCachedStream->SetStream(&cached);
    AssetBundle* bare = static_cast<AssetBundle*>(
        CreateObjectOfClass(AssetBundle::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    // A live asset and an open file show below that the refused unload touches neither.
    ASSERT_NE(DereferencePPtr(ID(4)), nullptr);
    for (AssetBundle* bundle : {withCachedStream, bare})
    {
        for (bool unloadAll : {false, true})
        {
            ReportRecorder reports;
            UnloadResourceFile(*bundle, unloadAll);
            EXPECT_EQ(reports.Messages(), (std::vector<std::string>{"Resource file has already been unloaded."}));
            EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(bundle->GetInstanceID()), bundle);
        }
    }
    EXPECT_EQ(cached.releases, 0);
    EXPECT_TRUE(Loaded(4));
    EXPECT_TRUE(m_Manager->HasOpenFile(kBundleFile));
    DestroySingleObject(bare);
    // Destroying a bundle releases its stream too. It is done by hand here because the stream is
    // on the stack and has to outlive the bundle that points to it.
    DestroySingleObject(withCachedStream);
    EXPECT_EQ(cached.releases, 1);
}
} // namespace
