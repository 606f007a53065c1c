/*
 * Exercises the player's persistent manager against real files: turning a path and path ID into an
 * instance ID, loading by that ID, following pointers across files, and detaching, destroying or
 * rereading what was loaded. Most tests build a small data folder from in-memory assets, which
 * Write frees, and compare the loaded copies with the values given to the writer. The manager is
 * new for each test and hands out instance IDs in the order keys are first asked for, so the order
 * of IDOf calls matters where a number is expected. Assets are told apart by m_Value, and
 * awakeModes shows how often each was awoken.
 */
#include "Tests/Runtime/Serialize/OutputCapture.h"
#include "Tests/Runtime/Serialize/PersistentManagerTestSupport.h"

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TransferUtility.h"

#include <filesystem>

namespace
{
// An instance ID set on a pointer whose target is not an asset in memory; MapExternalObject tells
// the writer which file ID and path ID to store for it.
constexpr std::int32_t kForeignInstanceID = 123456;

// "level0" holds a (path 1) -> b (path 2) -> c (path 5, in "sharedassets0.assets"); a's
// lazy slot names b too.
void WriteTwoFiles(DataFolderWriter& writer, LinkedAsset& a, LinkedAsset& b, LinkedAsset& c)
{
    a.m_Link = &b;
    a.m_Lazy.SetObject(&b);
    // This link leaves "level0", so it needs an external reference there, while a's two pointers
    // stay within the file.
    b.m_Link = &c;
    SerializedFileWriter& level = writer.AddFile("level0");
    level.AddObject(a, 1);
    level.AddObject(b, 2);
    writer.AddFile("sharedassets0.assets").AddObject(c, 5);
}
} // namespace

TEST_F(PersistentManagerTest, FileObjectIDsCountUpFromTwoAndContinueAboveTheReservation)
{
    // IDs go up in steps of two in the order of asking, whatever the path ID: path 1 gets 2 and
    // path 7 gets 4.
    EXPECT_EQ(IDOf("level0", 1), 2);
    EXPECT_EQ(IDOf("level0", 7), 4);
    EXPECT_EQ(IDOf("level0", 1), 2) << "a known key keeps its ID";
    EXPECT_EQ(IDOf("LEVEL0", 7), 4) << "paths that differ only in case share one index";
    EXPECT_EQ(Manager().PathToFileIndex("Level0", false), Manager().PathToFileIndex("level0", false));
    EXPECT_EQ(Manager().FileIndexToPathName(Manager().PathToFileIndex("LEVEL0", false)), "level0");
    // With false an unknown path is only looked up and gives -1, where IDOf would take it on as a
    // new key.
    EXPECT_EQ(Manager().PathToFileIndex("level9", false), -1);

    Manager().ReservePersistentIDs();
    // Without the reservation the next ID would be 6. It moves the count up once, and the step of
    // two goes on from there: 10002, then 10004.
    EXPECT_EQ(IDOf("level0", 2), 10002);
    Manager().ReservePersistentIDs();
    EXPECT_EQ(IDOf("level0", 3), 10004) << "a second reservation changes nothing";
}

TEST_F(PersistentManagerTest, ResolvingAPointerLoadsTheObjectOnDemand)
{
    DataFolderWriter writer;
    // The three assets may be created in any order, as C++ leaves the order of arguments open. The
    // checks go by value and path ID, so it makes no difference.
    WriteTwoFiles(writer, NewAsset(10, "a"), NewAsset(20, "b"), NewAsset(30, "c"));
    Write(writer);

    const std::int32_t idA = IDOf("level0", 1);
    // Asking for the ID only registers the key; nothing is read until Load dereferences it.
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(idA), nullptr);
    LinkedAsset* a = Load("level0", 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetInstanceID(), idA);
    EXPECT_EQ(a->m_Value, 10);
    EXPECT_TRUE(a->IsPersistent());
    // A single entry means a single awake.
    EXPECT_EQ(a->awakeModes, std::vector<int>({1}));
    EXPECT_EQ(a->GetFlagWord() & 0x2u, 0u) << "the persistent manager clears dirty bit 1 after the awake";
    EXPECT_EQ(Load("level0", 1), a) << "the second resolution finds it in the map";

    // Pointers are read as instance IDs, not loaded with their owner.
    const std::int32_t idB = IDOf("level0", 2);
    EXPECT_EQ(a->m_Link.GetInstanceID(), idB);
    EXPECT_EQ(a->m_Lazy.GetInstanceID(), idB);
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(idB), nullptr);
    auto* b = static_cast<LinkedAsset*>(a->m_Lazy.Get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_Value, 20);
    // Both pointers hold the same ID, so this one finds the object that the lazy pointer has just
    // loaded.
    EXPECT_EQ(a->m_Link.Resolve(), b);

    // b's pointer crosses into the other file through its external reference.
    const std::int32_t idC = IDOf("sharedassets0.assets", 5);
    // The file stores b's link as an external reference plus path ID 5, and reading it must lead
    // to the same ID that asking by path gives.
    EXPECT_EQ(b->m_Link.GetInstanceID(), idC);
    auto* c = static_cast<LinkedAsset*>(b->m_Link.Resolve());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_Value, 30);
    EXPECT_EQ(Manager().PathOfInstanceID(idC), "sharedassets0.assets");
    EXPECT_EQ(Manager().PathOfInstanceID(-12), "");

    // An ID that no file holds loads nothing.
    EXPECT_EQ(Load("level0", 99), nullptr);
    // Here even the file is absent. IDOf still gives the key an ID, and it is the load that comes
    // back null.
    EXPECT_EQ(Load("missing-file", 1), nullptr);
}

TEST_F(PersistentManagerTest, QueriesAnswerFromTheFileWithoutLoading)
{
    DataFolderWriter writer;
    WriteTwoFiles(writer, NewAsset(10), NewAsset(20), NewAsset(30));
    Write(writer);

    const std::int32_t idA = IDOf("level0", 1);
    // The class comes from the file's own entry for the object. Path 3 has an ID but no entry, and
    // -12 has no file, so both give -1.
    EXPECT_EQ(Manager().StoredClassIDOf(idA), LinkedAsset::kClassID);
    EXPECT_EQ(Manager().StoredClassIDOf(IDOf("level0", 3)), -1);
    EXPECT_EQ(Manager().StoredClassIDOf(-12), -1);
    EXPECT_TRUE(Manager().CanLoadObject(idA));
    EXPECT_TRUE(IsObjectAvailable(idA));
    EXPECT_FALSE(Manager().CanLoadObject(IDOf("level0", 3)));
    EXPECT_TRUE(Manager().IsFileInstanceID(idA));
    EXPECT_FALSE(Manager().IsFileInstanceID(-12));
    // idA is 2 here, so this asks about 1002, an ID that no key has been given.
    EXPECT_FALSE(Manager().IsFileInstanceID(idA + 1000));
    // None of the queries above may have loaded the object as a side effect.
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(idA), nullptr);

    std::vector<std::int32_t> pathIDs;
    Manager().PathIDsOfPath("level0", pathIDs);
    EXPECT_EQ(pathIDs, std::vector<std::int32_t>({1, 2}));
    EXPECT_EQ(Manager().CountObjectsOfPath("level0"), 2);
    std::set<std::int32_t> loaded;
    Manager().LoadedInstanceIDsOfPath("level0", loaded);
    EXPECT_TRUE(loaded.empty());
    ASSERT_NE(Load("level0", 2), nullptr);
    Manager().LoadedInstanceIDsOfPath("level0", loaded);
    // Only path 2 was loaded. Its link to c is in another file and would not count here even if it
    // were loaded.
    EXPECT_EQ(loaded, std::set<std::int32_t>({IDOf("level0", 2)}));
}

TEST_F(PersistentManagerTest, AFilesObjectsAreItsStoredOnesAndItsLoadedOnesOutsideItsTable)
{
    DataFolderWriter writer;
    SerializedFileWriter& level = writer.AddFile("level0");
    // Path IDs with a gap, so lookups cannot count on them running without one.
    level.AddObject(NewAsset(10), 1);
    level.AddObject(NewAsset(20), 2);
    level.AddObject(NewAsset(40), 4);
    Write(writer);

    std::vector<std::int32_t> ids;
    // Called before any IDOf, so the listing itself must give the stored keys their IDs; the IDOf
    // calls below then return the same ones, in path ID order.
    Manager().InstanceIDsOfPath("level0", ids);
    const std::vector<std::int32_t> stored = {IDOf("level0", 1), IDOf("level0", 2), IDOf("level0", 4)};
    EXPECT_EQ(ids, stored);
    // Path 3 falls in the gap. A lookup by position would return the third entry, which is path 4
    // with the value 40.
    EXPECT_EQ(Load("level0", 3), nullptr);
    ASSERT_NE(Load("level0", 4), nullptr);
    EXPECT_EQ(Load("level0", 4)->m_Value, 40);

    // A key the file has no entry for: known but not loaded stays out, loaded goes in.
    const std::int32_t unstored = IDOf("level0", 9);
    // The same vector is passed again and must not end up with the IDs twice, so the call replaces
    // its contents.
    Manager().InstanceIDsOfPath("level0", ids);
    EXPECT_EQ(ids, stored);
    // Created directly under the key's ID, so the object is loaded and belongs to the path
    // although the file has no entry for it.
    Object* loaded = CreateObjectOfClass(LinkedAsset::kClassID, unstored, nullptr, ObjectCreationMode::Registered);
    ASSERT_NE(loaded, nullptr);
    Manager().InstanceIDsOfPath("level0", ids);
    std::vector<std::int32_t> all = stored;
    all.push_back(unstored);
    EXPECT_EQ(ids, all);
    // Three stored objects and the one that is only loaded.
    EXPECT_EQ(Manager().CountObjectsOfPath("level0"), 4);
    DestroySingleObject(loaded);
}

TEST_F(PersistentManagerTest, PointersOutsideTheFileTableReadAsNull)
{
    DataFolderWriter writer;
    LinkedAsset& beyond = NewAsset(1);
    LinkedAsset& null = NewAsset(2);
    // File ID 4 in a file with one external reference; a null pointer is (0, 0).
    beyond.m_Link.SetInstanceID(kForeignInstanceID);
    SerializedFileWriter& file = writer.AddFile("level0");
    ExternalReference shared;
    shared.pathName = "sharedassets0.assets";
    file.AddExternalReference(shared);
    // The file ID is given by hand instead of taken from AddExternalReference. With one reference
    // only 0, the file itself, and 1 are valid, so 4 points past the table.
    file.MapExternalObject(kForeignInstanceID, 4, 9);
    file.AddObject(beyond, 1);
    file.AddObject(null, 2);
    Write(writer);

    LinkedAsset* a = Load("level0", 1);
    LinkedAsset* b = Load("level0", 2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Only the pointer is lost: its owner loads normally and the link reads as null.
    EXPECT_EQ(a->m_Link.GetInstanceID(), 0);
    EXPECT_EQ(b->m_Link.GetInstanceID(), 0);
    EXPECT_EQ(b->m_Lazy.GetInstanceID(), 0);
    EXPECT_EQ(b->m_Lazy.Get(), nullptr);
}

TEST_F(PersistentManagerTest, WritingPointersAddsOneExternalReferencePerFile)
{
    DataFolderWriter writer;
    SerializedFileWriter& level = writer.AddFile("level0");
    level.AddObject(NewAsset(1), 1);
    level.AddObject(NewAsset(2), 2);
    level.AddObject(NewAsset(3), 3);
    writer.AddFile("sharedassets0.assets").AddObject(NewAsset(4), 8);
    Write(writer);
    SerializedFile* file = Manager().FileOfPath("level0");
    ASSERT_NE(file, nullptr);
    // None of the three assets has a link, so the table starts empty and whatever appears in it
    // later comes from the probes.
    ASSERT_TRUE(file->GetExternalReferences().empty());

    const std::int32_t shared = IDOf("sharedassets0.assets", 8);
    const std::int32_t own = IDOf("level0", 3);
    // Each case translates one instance ID while an object of "level0" is being read. File ID 1 is
    // the first external reference and 0 is the file itself; a run-time ID such as -12 has no
    // place in a file and leaves both numbers at 0.
    struct Case
    {
        std::int32_t probe;
        LinkedAsset::ProbeAnswer answer;
    } cases[] = {
        {shared, {true, 1, 8}},
        {shared, {true, 1, 8}},
        {own, {true, 0, 3}},
        {0, {true, 0, 0}},
        {-12, {false, 0, 0}},
    };
    std::int32_t pathID = 1;
    for (const Case& c : cases)
    {
        LinkedAsset::probeInstanceID = c.probe;
        LinkedAsset::probeAnswers.clear();
        ASSERT_NE(Load("level0", pathID), nullptr);
        // Unloaded again so that a later round really reads the object; one still in memory would
        // be returned without a transfer, and the probe would not run.
        UnloadObject(IDOf("level0", pathID));
        // Alternates between the two objects: 1 % 2 + 1 is 2, and 2 % 2 + 1 is 1. Path 3 is never
        // loaded, which shows that its ID translates without the object.
        pathID = pathID % 2 + 1;
        // A probe ID of 0 switches the probe off, so that round records no answer and its expected
        // values go unchecked.
        ASSERT_EQ(LinkedAsset::probeAnswers.size(), c.probe == 0 ? 0u : 1u);
        if (c.probe == 0)
            continue;
        EXPECT_EQ(LinkedAsset::probeAnswers[0].known, c.answer.known) << c.probe;
        EXPECT_EQ(LinkedAsset::probeAnswers[0].fileID, c.answer.fileID) << c.probe;
        EXPECT_EQ(LinkedAsset::probeAnswers[0].pathID, c.answer.pathID) << c.probe;
    }
    ASSERT_EQ(file->GetExternalReferences().size(), 1u) << "the second pointer into that file adds none";
    EXPECT_EQ(file->GetExternalReferences()[0].pathName, "sharedassets0.assets");
    EXPECT_TRUE(InstanceIDToFileAndPathID(0, pathID, pathID)) << "no file is being written: only null translates";
    EXPECT_FALSE(InstanceIDToFileAndPathID(shared, pathID, pathID));
}

TEST_F(PersistentManagerTest, LoadAllObjectsOfFileReadsWhatIsNotLoadedYet)
{
    DataFolderWriter writer;
    WriteTwoFiles(writer, NewAsset(10), NewAsset(20), NewAsset(30));
    Write(writer);

    // The result is an error code: 1 when the file cannot be found, 0 on success.
    EXPECT_EQ(Manager().LoadAllObjectsOfFile("no-such-level"), 1);
    // Loading b first gives the call below one object to read and one to leave alone.
    LinkedAsset* b = Load("level0", 2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Manager().LoadAllObjectsOfFile("level0"), 0);
    auto* a = static_cast<LinkedAsset*>(FindLoadedObjectByInstanceIDUnlocked(IDOf("level0", 1)));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->awakeModes, std::vector<int>({1}));
    EXPECT_EQ(b->awakeModes, std::vector<int>({1})) << "a loaded object is not read again";
    // b links to c, but c lives in another file, and loading a file does not follow pointers.
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(IDOf("sharedassets0.assets", 5)), nullptr);

    // Rereading restores the stored values in place.
    b->m_Value = 99;
    Manager().RereadObjectFromFile(*b);
    EXPECT_EQ(b->m_Value, 20);
    // Rereading awakes the same object a second time, hence two entries.
    EXPECT_EQ(b->awakeModes, std::vector<int>({1, 1}));
}

TEST_F(PersistentManagerTest, RereadingAnObjectWithoutAStoredCopyIsReported)
{
    DataFolderWriter writer;
    writer.AddFile("level0").AddObject(NewAsset(1), 1);
    Write(writer);
    // Made after Write, so it is in no file and has no path to be reread from.
    LinkedAsset& runtime = NewAsset(5);
    LinkedAsset* stored = Load("level0", 1);
    ASSERT_NE(stored, nullptr);
    std::filesystem::remove(PathInFolder("level0"));
    // Removing the file is not enough, as a file that is still open can go on being read. Closing
    // it makes the manager look for it on disk again.
    Manager().CloseFile("level0");

    const std::string text = CaptureOutput([&] {
        Manager().RereadObjectFromFile(runtime);
        Manager().RereadObjectFromFile(*stored);
    });
    // The two failures are told apart: the first object never had a file, while the second has a
    // known place in one that can no longer be read.
    EXPECT_EQ(CountOccurrences(text, "Trying to reload asset from disk that is not stored on disk"), 1);
    EXPECT_EQ(CountOccurrences(text, "Trying to reload asset but can't find object on disk"), 1);
}

TEST_F(PersistentManagerTest, DestroyingMarksTheStoredObjectWhileUnloadingOnlyForgetsIt)
{
    DataFolderWriter writer;
    SerializedFileWriter& file = writer.AddFile("level0");
    file.AddObject(NewAsset(1), 1);
    file.AddObject(NewAsset(2), 2);
    file.AddObject(NewAsset(3), 3);
    Write(writer);

    // Destroying (mode 1): the entry is marked, and no ID loads it again.
    LinkedAsset* destroyed = Load("level0", 1);
    ASSERT_NE(destroyed, nullptr);
    const std::int32_t destroyedID = destroyed->GetInstanceID();
    DestroySingleObject(destroyed);
    EXPECT_FALSE(Manager().IsFileInstanceID(destroyedID));
    EXPECT_EQ(DereferencePPtr(destroyedID), nullptr);
    // Destroying dropped the key's old ID, so asking again gives a new one. That ID loads nothing
    // either, because the mark sits on the file's entry and not on the ID.
    const std::int32_t newID = IDOf("level0", 1);
    EXPECT_NE(newID, destroyedID);
    EXPECT_EQ(DereferencePPtr(newID), nullptr);
    EXPECT_EQ(Manager().StoredClassIDOf(newID), -1);

    // Unloading (mode 0): the mapping goes, the stored object stays readable.
    LinkedAsset* unloaded = Load("level0", 2);
    ASSERT_NE(unloaded, nullptr);
    const std::int32_t unloadedID = unloaded->GetInstanceID();
    UnloadObject(unloadedID);
    EXPECT_EQ(DereferencePPtr(unloadedID), nullptr);
    // Load asks for the key afresh and gets a new ID, since unloading dropped the old one; the
    // entry was not marked, so the object is read again.
    LinkedAsset* again = Load("level0", 2);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->GetInstanceID(), unloadedID);
    EXPECT_EQ(again->m_Value, 2);
    // Detaching, unlike UnloadObject, leaves the object in memory: it loses its mapping and its
    // persistent flag but stays registered under its ID.
    Manager().DetachObjectFromFile(again->GetInstanceID(), PersistentManager::kDetachUnload);
    EXPECT_FALSE(Manager().IsFileInstanceID(again->GetInstanceID()));
    EXPECT_FALSE(again->IsPersistent()) << "a scene object detached at a level change stays as a run-time object";
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(again->GetInstanceID()), again);

    // An object that no longer belongs to its file is left alone.
    LinkedAsset* detached = Load("level0", 3);
    ASSERT_NE(detached, nullptr);
    // Clearing the flag by hand makes the call below skip the object, so even kDetachDestroy
    // leaves its mapping in place.
    detached->SetIsPersistent(false);
    Manager().DetachObjectFromFile(detached->GetInstanceID(), PersistentManager::kDetachDestroy);
    EXPECT_TRUE(Manager().IsFileInstanceID(detached->GetInstanceID()));
}

TEST_F(PersistentManagerTest, DetachingAPathTurnsItsLoadedObjectsIntoRuntimeObjects)
{
    DataFolderWriter writer;
    WriteTwoFiles(writer, NewAsset(10), NewAsset(20), NewAsset(30));
    Write(writer);

    LinkedAsset* a = Load("level0", 1);
    ASSERT_NE(a, nullptr);
    // Both IDs are taken before the detach. Asking for idB afterwards could give a new ID and
    // would say nothing about the old one.
    const std::int32_t idB = IDOf("level0", 2);
    const std::int32_t idC = IDOf("sharedassets0.assets", 5);
    Manager().DetachObjectsOfPath("level0");
    EXPECT_FALSE(a->IsPersistent());
    EXPECT_FALSE(Manager().IsFileInstanceID(a->GetInstanceID()));
    EXPECT_EQ(Manager().PathOfInstanceID(a->GetInstanceID()), "");
    EXPECT_EQ(DereferencePPtr(idB), nullptr) << "unloaded objects of the path are never read again";
    // The object keeps its instance ID and stays findable; only its tie to the file is gone.
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(a->GetInstanceID()), a);
    EXPECT_TRUE(Manager().IsFileInstanceID(idC)) << "other files keep their objects";
}

// Which classes stay the file's is the level load's business (its tests keep the global
// managers); here the kept class is one no asset derives from.
TEST_F(PersistentManagerTest, DetachingALoadedLevelNeedsEveryObjectLoaded)
{
    DataFolderWriter writer;
    SerializedFileWriter& level = writer.AddFile("level0");
    for (int pathID : {1, 2, 3})
        level.AddObject(NewAsset(pathID), pathID);
    Write(writer);
    const std::vector<std::int32_t> ids = {IDOf("level0", 1), IDOf("level0", 2), IDOf("level0", 3)};
    constexpr int kUnrelatedClassID = 9399;
    LinkedAsset* first = Load("level0", 1);
    LinkedAsset* second = Load("level0", 2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // One object not loaded: nothing is detached, the caller takes the loading road.
    EXPECT_FALSE(Manager().DetachLoadedObjectsExcept(ids, kUnrelatedClassID, PersistentManager::kDetachUnload));
    // The call is all or nothing: with path 3 missing, the two objects that are loaded must be
    // untouched.
    for (LinkedAsset* loaded : {first, second})
    {
        EXPECT_TRUE(loaded->IsPersistent());
        EXPECT_TRUE(Manager().IsFileInstanceID(loaded->GetInstanceID()));
    }

    // All loaded: they become run-time objects; one that already is keeps its mapping.
    LinkedAsset* third = Load("level0", 3);
    ASSERT_NE(third, nullptr);
    // Still in memory, so it counts as loaded and the call succeeds, but it is no longer the
    // file's to detach. That is why ids[2] keeps its mapping at the end.
    third->SetIsPersistent(false);
    EXPECT_TRUE(Manager().DetachLoadedObjectsExcept(ids, kUnrelatedClassID, PersistentManager::kDetachUnload));
    for (LinkedAsset* detached : {first, second})
    {
        EXPECT_FALSE(detached->IsPersistent());
        EXPECT_FALSE(Manager().IsFileInstanceID(detached->GetInstanceID()));
        EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(detached->GetInstanceID()), detached);
    }
    EXPECT_TRUE(Manager().IsFileInstanceID(ids[2]));
}

TEST_F(PersistentManagerTest, TheBuiltinResourcesPathMapsToItsFileInTheDataFolder)
{
    // The data names the built-in file "Library/..."; the player maps the lower-case path.
    std::filesystem::create_directories(PathInFolder("quarn"));
    DataFolderWriter writer;
    writer.AddFile("quarn/quarn default resources").AddObject(NewAsset(77, "builtin"), 3);
    LinkedAsset& user = NewAsset(1);
    user.m_Link.SetInstanceID(kForeignInstanceID);
    SerializedFileWriter& mainData = writer.AddFile("mainData");
    ExternalReference builtin;
    builtin.pathName = "Library/quarn default resources";
    // AddExternalReference returns the file ID to store, so the link becomes that file ID with
    // path ID 3.
    mainData.MapExternalObject(kForeignInstanceID, mainData.AddExternalReference(builtin), 3);
    mainData.AddObject(user, 1);
    Write(writer);

    // Set before anything resolves the link, because the folder has no file under the "library/"
    // name.
    Manager().SetPathRemap(PersistentManager::kBuiltinResourcesPath, "quarn/quarn default resources");
    LinkedAsset* loaded = Load("mainData", 1);
    ASSERT_NE(loaded, nullptr);
    // The ID belongs to the lower-case library path and not to the mapped file name; the mapping
    // matters only when the file is opened.
    EXPECT_EQ(loaded->m_Link.GetInstanceID(), IDOf("library/quarn default resources", 3));
    auto* resource = static_cast<LinkedAsset*>(loaded->m_Link.Resolve());
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->m_Value, 77);
    EXPECT_EQ(resource->GetHideFlags(), 15) << "objects of the built-in file carry all hide flags";
    // The flags follow the file an object comes from, so the asset that merely points at the
    // built-in one has none.
    EXPECT_EQ(loaded->GetHideFlags(), 0);
    EXPECT_TRUE(Manager().HasOpenFile("LIBRARY/Quarn Default Resources"));
}

TEST_F(PersistentManagerTest, ExternalReferencesThatLeaveTheDataFolderAreMissingFiles)
{
    // A real file outside the data folder, which a reference must not reach.
    const std::string outside = m_Folder + "-outside";
    std::filesystem::create_directories(outside);
    std::filesystem::create_directories(PathInFolder("sub"));
    {
        DataFolderWriter secret;
        secret.AddFile("secret").AddObject(NewAsset(666), 1);
        std::string error;
        // Written directly because the fixture's Write uses the test's own folder. The asset stays
        // in m_Sources until that Write frees it.
        ASSERT_TRUE(secret.Write(outside, error)) << error;
    }
    const std::string outsideName = std::filesystem::path(outside).filename().string();
    // The same outside file named four ways: by absolute path, by going up one level, by going up
    // through a subfolder, and with backslashes.
    const std::vector<std::string> refused = {
        outside + "/secret",
        "../" + outsideName + "/secret",
        "sub/../../" + outsideName + "/secret",
        "..\\" + outsideName + "\\secret",
    };
    DataFolderWriter writer;
    writer.AddFile("sharedassets0.assets").AddObject(NewAsset(5), 1);
    SerializedFileWriter& level = writer.AddFile("level0");
    std::int32_t pathID = 1;
    for (const std::string& path : refused)
    {
        ExternalReference reference;
        reference.pathName = path;
        LinkedAsset& holder = NewAsset(pathID);
        // Each holder has its own foreign ID, 123457 to 123460, so that each maps to its own
        // reference. The good one below uses 123456.
        holder.m_Link.SetInstanceID(kForeignInstanceID + pathID);
        level.MapExternalObject(kForeignInstanceID + pathID, level.AddExternalReference(reference), 1);
        // The path ID moves on after use, so the refused holders take 1 to 4 and 5 is left for the
        // good one.
        level.AddObject(holder, pathID++);
    }
    // Inside the folder: "sub/../sharedassets0.assets" stays in it.
    ExternalReference inside;
    inside.pathName = "sub/../sharedassets0.assets";
    LinkedAsset& good = NewAsset(pathID);
    good.m_Link.SetInstanceID(kForeignInstanceID);
    level.MapExternalObject(kForeignInstanceID, level.AddExternalReference(inside), 1);
    level.AddObject(good, pathID);
    Write(writer);

    std::vector<LinkedAsset*> holders;
    const std::string text = CaptureOutput([&] {
        // Loads the holders in path ID order, so holders[i] belongs to refused[i] and the last one
        // is the good one.
        for (std::int32_t id = 1; id <= pathID; ++id)
            holders.push_back(Load("level0", id));
    });
    EXPECT_EQ(CountOccurrences(text, "lies outside the data folder"), static_cast<int>(refused.size())) << text;
    for (std::size_t i = 0; i < refused.size(); ++i)
    {
        ASSERT_NE(holders[i], nullptr);
        // The holder itself loads; only its link is dropped to null, and the refused path is not
        // given a file index.
        EXPECT_EQ(holders[i]->m_Link.GetInstanceID(), 0) << refused[i];
        EXPECT_EQ(Manager().PathToFileIndex(refused[i], false), -1) << refused[i];
    }
    auto* reached = static_cast<LinkedAsset*>(holders.back()->m_Link.Resolve());
    ASSERT_NE(reached, nullptr);
    EXPECT_EQ(reached->m_Value, 5);
    std::error_code ignored;
    // This folder lies beside the test's folder and not in it, so TearDown would not remove it.
    std::filesystem::remove_all(outside, ignored);
}

TEST_F(PersistentManagerTest, StreamsOpenUnderTheirNameAndCloseAgain)
{
    DataFolderWriter writer;
    writer.AddFile("download.bin").AddObject(NewAsset(8), 4);
    Write(writer);

    // A failed open must not take the name, since the next line opens another file under it.
    EXPECT_FALSE(Manager().OpenDiskStream("BuildPlayer-Level", PathInFolder("absent.bin")));
    ASSERT_TRUE(Manager().OpenDiskStream("BuildPlayer-Level", PathInFolder("download.bin")));
    EXPECT_TRUE(Manager().IsOpenedStreamName("BuildPlayer-Level"));
    EXPECT_TRUE(Manager().HasOpenFile("buildplayer-level"));
    // The object is addressed by the stream's name, not by the name of the file behind it.
    LinkedAsset* streamed = Load("BuildPlayer-Level", 4);
    ASSERT_NE(streamed, nullptr);
    EXPECT_EQ(streamed->m_Value, 8);

    std::string text = CaptureOutput([&] {
        // Opening a name twice still returns true and keeps the stream, but prints a message.
        EXPECT_TRUE(Manager().OpenDiskStream("BuildPlayer-Level", PathInFolder("download.bin")));
    });
    EXPECT_EQ(CountOccurrences(text, "Tryng to load a stream which is already loaded."), 1);

    Manager().CloseFile("BuildPlayer-Level");
    EXPECT_FALSE(Manager().IsOpenedStreamName("BuildPlayer-Level"));
    EXPECT_FALSE(Manager().HasOpenFile("BuildPlayer-Level"));
    EXPECT_EQ(Manager().LoadAllObjectsOfFile("BuildPlayer-Level"), 1) << "a stream name is no file of the data folder";
}

// Data written by another tool may name our integer fields differently: the manager
// makes the converting reader's tables ready, so such an object loads its values.
TEST_F(PersistentManagerTest, FieldsStoredUnderAnotherIntegerTypeNameLoadConverted)
{
    LinkedAsset& asset = NewAsset(-4321, "renamed");
    TypeTree tree;
    BuildTypeTree(asset, tree, kSerializeGameRelease);
    TypeTree* value = FindTypeTreeNode(tree, "m_Value");
    ASSERT_NE(value, nullptr);
    // The names have to differ beforehand, or the renaming would change nothing and the converting
    // reader would not be needed.
    ASSERT_NE(value->typeName, "SInt32");
    value->typeName = "SInt32";
    Bytes native;
    // The bytes are written in the usual layout. Only the type tree stored beside them has
    // changed, because value points into tree.
    WriteObjectToBuffer(asset, native, kReadWriteFromSerializedFile);
    DataFolderWriter writer;
    writer.AddFile("level0").AddObjectData(1, LinkedAsset::kClassID, tree, native);
    Write(writer);

    LinkedAsset* read = nullptr;
    const std::string output = CaptureOutput([&] { read = Load("level0", 1); });
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_Value, -4321);
    // m_Name is stored after the renamed field, so a right value here shows that the reader kept
    // its place in the data.
    EXPECT_EQ(read->m_Name, "renamed");
    // The conversion must also be silent: a message during the load would fail the test.
    EXPECT_EQ(output, "");
}
