/*
 * Checks how objects get their instance IDs, how the ID map answers lookups and walks, and what
 * each way of creating or destroying an object does to map, allocator and persistent manager.
 * Run-time objects draw negative even IDs from a process-wide counter, while objects created with
 * a given ID keep it; registered creation enters both into one map guarded by the object lock.
 * Because counter and map are shared state, tests compare run-time IDs relative to each other,
 * save one that runs in a fresh process, and destroy the objects they mapped so that later tests
 * start clean.
 */
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/MainThread.h"
#include "Runtime/Threads/Thread.h"
#include "Tests/Runtime/BaseClasses/ObjectTestFixture.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>

namespace
{
// Exit codes of the fresh-process check below; 0 is success.
int CheckRuntimeIDSequenceFromProcessStart()
{
    // Creating an object needs its class registered, and this check runs without the fixture.
    EnsureTestClassesRegistered();
    int result = 0;
    Object* first = CreateTestObject<TestWidget>();
    Object* second = CreateTestObject<TestWidget>();
    if (first->GetInstanceID() != -12 || second->GetInstanceID() != -14)
        result = 1;
    // The counter stands at -14 here, so the reservation has to move it to -10000 for the next
    // step of 2 to give -10002.
    ReserveInstanceIDRange();
    Object* third = CreateTestObject<TestWidget>();
    if (result == 0 && third->GetInstanceID() != -10002)
        result = 2;
    // Once the counter is at or below -10000 the reservation changes nothing.
    ReserveInstanceIDRange();
    // One plain step on from -10002; a second jump would give some other ID and exit code 3.
    Object* fourth = CreateTestObject<TestWidget>();
    if (result == 0 && fourth->GetInstanceID() != -10004)
        result = 3;
    // A failed check does not return early, so the objects are destroyed on every path; the later
    // checks test for result 0 so that the first failure's code is the one reported.
    for (Object* object : {first, second, third, fourth})
        DestroySingleObject(object);
    return result;
}
} // namespace

TEST(InstanceIDSequence, StartsAtMinus12AndJumpsPastTheReservedRange)
{
    // The counter is process-wide: check it in a freshly started copy of this program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the program again and runs only this test in it, so no earlier
    // test has moved the counter. The function's result travels back as the exit status, and
    // anything but 0 fails the test.
    EXPECT_EXIT(std::exit(CheckRuntimeIDSequenceFromProcessStart()), ::testing::ExitedWithCode(0), "");
}

TEST_F(ObjectTest, RegisteredCreationTakesNegativeEvenIDsSteppingByTwo)
{
    // Earlier tests may have moved the counter, so only sign, parity and the distance between two
    // consecutive objects are checked, not exact values.
    TestWidget* a = CreateTestObject<TestWidget>();
    TestGadget* b = CreateTestObject<TestGadget>(nullptr, ObjectCreationMode::RegisteredUnlocked);
    EXPECT_LT(a->GetInstanceID(), 0);
    EXPECT_EQ(a->GetInstanceID() % 2, 0);
    EXPECT_EQ(b->GetInstanceID(), a->GetInstanceID() - 2);
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(a->GetInstanceID()), a);
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(b->GetInstanceID()), b);
    // A fresh run-time object carries dirty bit 1 only; the other flags start clear.
    EXPECT_EQ(a->GetFlagWord(), 0x2u);
    EXPECT_EQ(a->GetAllocator(), &GetDefaultAllocator());

    // The ID is copied first because the object cannot be read once it is destroyed.
    const std::int32_t destroyedID = a->GetInstanceID();
    DestroySingleObject(a);
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(destroyedID), nullptr);
    DestroySingleObject(b);
}

TEST_F(ObjectTest, UnregisteredCreationStaysOutOfTheMapUntilInserted)
{
    TestWidget* plain = CreateTestObject<TestWidget>(nullptr, ObjectCreationMode::Unregistered);
    EXPECT_EQ(plain->GetInstanceID(), 0);
    EXPECT_EQ(plain->GetFlagWord(), 0u);
    // Unknown creation modes behave as Unregistered.
    TestWidget* odd = CreateTestObject<TestWidget>(nullptr, static_cast<ObjectCreationMode>(7));
    EXPECT_EQ(odd->GetInstanceID(), 0);

    // A given ID is stored in the object at once, but in this mode the map does not learn of it;
    // finding 4000 takes the explicit insertion below.
    Object* loaded = CreateObjectOfClass(TestWidget::kClassID, 4000, nullptr, ObjectCreationMode::Unregistered);
    EXPECT_EQ(loaded->GetInstanceID(), 4000);
    EXPECT_EQ(loaded->GetFlagWord(), 0u);
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(4000), nullptr);
    InsertObjectIntoIDMapLocked(loaded);
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(4000), loaded);

    // Allocation replaces the ID 0 with a negative one and also enters the object into the map, so
    // no separate insertion is needed.
    AllocateInstanceID(plain);
    EXPECT_LT(plain->GetInstanceID(), 0);
    EXPECT_EQ(FindLoadedObjectByInstanceID(plain->GetInstanceID()), plain);

    // The casts give the braced list a single element type; with mixed pointer types the loop
    // would not compile. The object that still has ID 0 was never mapped, and destroying it must
    // cope with that.
    for (Object* object : {static_cast<Object*>(plain), static_cast<Object*>(odd), loaded})
        DestroySingleObject(object);
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(4000), nullptr);
}

TEST_F(ObjectTest, CreationWithAGivenIDRegistersAsTheModeSays)
{
    Object* locked = CreateObjectOfClass(TestWidget::kClassID, 4002, nullptr, ObjectCreationMode::Registered);
    // This mode leaves locking to the caller, so the lock is held around the creation; the
    // Registered call above is made without it.
    EnterObjectLock();
    Object* unlocked = CreateObjectOfClass(TestGadget::kClassID, 4004, nullptr, ObjectCreationMode::RegisteredUnlocked);
    LeaveObjectLock();
    for (Object* object : {locked, unlocked})
    {
        EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(object->GetInstanceID()), object);
        // Registered creation sets every bit of the dirty mask even for a given ID, whereas the
        // unregistered object with ID 4000 kept a flag word of 0. Masking leaves the other flags
        // out of the comparison.
        EXPECT_EQ(object->GetFlagWord() & Object::kDirtyMask, Object::kDirtyMask);
        DestroySingleObject(object);
    }
}

TEST_F(ObjectTest, OnlyConcreteRegisteredClassesCanBeCreated)
{
    // Base classes that cannot be instantiated, an ID with no class and a negative class ID all
    // give a null result, so callers have to check what they get back.
    EXPECT_EQ(CreateObjectOfClass(TestBase::kClassID, 0, nullptr, ObjectCreationMode::Registered), nullptr);
    EXPECT_EQ(CreateObjectOfClass(NamedObject::kClassID, 0, nullptr, ObjectCreationMode::Registered), nullptr);
    EXPECT_EQ(CreateObjectOfClass(Object::kClassID, 0, nullptr, ObjectCreationMode::Registered), nullptr);
    EXPECT_EQ(CreateObjectOfClass(199, 0, nullptr, ObjectCreationMode::Registered), nullptr);
    EXPECT_EQ(CreateObjectOfClass(-3, 4006, nullptr, ObjectCreationMode::Registered), nullptr);

    // Being a base class is not what rules a class out: this one has a concrete registration and
    // can be created itself.
    Object* plain = CreateObjectOfClass(EditorExtension::kClassID, 0, nullptr, ObjectCreationMode::Registered);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetClassID(), EditorExtension::kClassID);
    EXPECT_EQ(plain->GetClassName(), "EditorExtension");
    DestroySingleObject(plain);
}

TEST_F(ObjectTest, AMappedIDKeepsItsFirstObjectAndLosesItToNoImpostor)
{
    Object* first = CreateObjectOfClass(TestWidget::kClassID, 4010, nullptr, ObjectCreationMode::Registered);
    // The second object is still created and carries ID 4010, but the map entry stays with the
    // first; neither creation nor the explicit insertion below replaces it. An ID read from an
    // object therefore need not lead back to that object.
    Object* second = CreateObjectOfClass(TestGadget::kClassID, 4010, nullptr, ObjectCreationMode::Registered);
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(4010), first);
    InsertObjectIntoIDMap(second);
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(4010), first);

    // The refused object's death must not unmap the object that owns the ID.
    DestroySingleObject(second);
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(4010), first);
    DestroySingleObject(first);
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(4010), nullptr);
}

TEST_F(ObjectTest, ObjectsLiveInTheirAllocatorsMemory)
{
    // Declared before the objects because it has to outlive them: each one returns its memory here
    // when it dies.
    CountingAllocator allocator;
    Object* destroyed = CreateTestObject<TestWidget>(&allocator);
    Object* deleted = CreateObjectOfClass(TestGadget::kClassID, 4020, &allocator, ObjectCreationMode::Registered);
    EXPECT_EQ(destroyed->GetAllocator(), &allocator);
    EXPECT_EQ(allocator.allocations, 2);

    // Both forms give the memory back to the allocator the object came from, one deallocation
    // each, and the second also takes ID 4020 out of the map.
    DestroySingleObject(destroyed);
    DeleteObjectWithAllocator(deleted);
    EXPECT_EQ(allocator.deallocations, 2);
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(4020), nullptr);
    // Null is accepted by both forms and does nothing.
    DestroySingleObject(nullptr);
    DeleteObjectWithAllocator(nullptr);
}

TEST_F(ObjectTest, DestructionTellsThePersistentManagerAsEachFormSays)
{
    Object* persistent = CreateObjectOfClass(TestWidget::kClassID, 4030, nullptr, ObjectCreationMode::Registered);
    persistent->SetIsPersistent(true);
    Object* runtime = CreateTestObject<TestWidget>();
    Object* kept = CreateObjectOfClass(TestWidget::kClassID, 4032, nullptr, ObjectCreationMode::Registered);
    kept->SetIsPersistent(true);
    Object* unloaded = CreateObjectOfClass(TestWidget::kClassID, 4034, nullptr, ObjectCreationMode::Registered);

    DestroySingleObject(persistent);
    DestroySingleObject(runtime);
    // Deleting only frees: the object may be read again from its file.
    DeleteObjectWithAllocator(kept);
    UnloadObject(4034);
    // Unloading an ID with no object still forgets its file mapping.
    UnloadObject(4036);

    // Each pair is an ID and the flag passed along with it. Destroying the persistent 4030 reports
    // 1 and unloading reports 0, even for 4034, which was not marked persistent. The run-time
    // object is missing because it was not persistent, and 4032 because deleting does not tell the
    // manager.
    const std::vector<std::pair<std::int32_t, int>> expected{{4030, 1}, {4034, 0}, {4036, 0}};
    EXPECT_EQ(m_Manager.detached, expected);
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(4034), nullptr);
    (void)unloaded;
}

TEST_F(ObjectTest, NestedDestructionReentersTheObjectLock)
{
    TestContainer* container = CreateTestObject<TestContainer>();
    TestWidget* child = CreateTestObject<TestWidget>();
    const std::int32_t childID = child->GetInstanceID();
    container->m_Child = child;
    // Destroying the container destroys its child too, so the object lock is taken again by the
    // thread that already holds it. A lock that could not be re-entered would hang here.
    DestroySingleObject(container);
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(childID), nullptr);
}

TEST_F(ObjectTest, AvailabilityAndClearingAskTheMapFirst)
{
    Object* live = CreateTestObject<TestWidget>();
    // Makes the manager offer ID 4040 as loadable although no such object is in memory.
    m_Manager.storedClasses[4040] = TestWidget::kClassID;

    EXPECT_TRUE(IsObjectAvailable(live->GetInstanceID()));
    // The live object is answered from the map without a query. The two IDs below miss the map and
    // cost one query each, whether the answer is yes or no, which gives 2.
    EXPECT_EQ(m_Manager.canLoadQueries, 0);
    EXPECT_TRUE(IsObjectAvailable(4040));
    EXPECT_FALSE(IsObjectAvailable(4042));
    EXPECT_EQ(m_Manager.canLoadQueries, 2);

    std::int32_t ids[] = {live->GetInstanceID(), 4040, 0, -99998};
    // Only an ID whose object is in memory becomes 0. The stored but unloaded 4040 and the unknown
    // -99998 stay as they are, so clearing does not ask what could be loaded.
    ClearIDsOfLoadedObjects(ids, 4);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 4040);
    EXPECT_EQ(ids[3], -99998);
    DestroySingleObject(live);
}

TEST_F(ObjectTest, FindAllDerivedObjectsWalksInAscendingID)
{
    std::vector<Object*> created;
    // Run-time IDs count down, so later objects sort first: created[3] has the lowest ID and
    // created[0] the highest negative one. The object with ID 4050, added last, comes after them
    // all.
    for (int classID : {TestWidget::kClassID, TestSprocket::kClassID, TestGadget::kClassID, TestAsset::kClassID})
        created.push_back(CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered));
    created.push_back(CreateObjectOfClass(TestSprocket::kClassID, 4050, nullptr, ObjectCreationMode::Registered));

    std::vector<std::int32_t> ids;
    const int widgets = Object::FindAllDerivedObjects(TestWidget::kClassID, &ids);
    // Derived classes count as matches, so the sprockets are listed along with the widget.
    const std::vector<std::int32_t> expected{created[1]->GetInstanceID(), created[0]->GetInstanceID(), 4050};
    EXPECT_EQ(widgets, 3);
    EXPECT_EQ(ids, expected);

    std::vector<Object*> pointers;
    // The asset is the one object outside this base, leaving 4 of 5; it is also the single match
    // for NamedObject below.
    EXPECT_EQ(Object::FindAllDerivedObjectPointers(TestBase::kClassID, &pointers), 4);
    EXPECT_EQ(pointers, (std::vector<Object*>{created[2], created[1], created[0], created[4]}));
    EXPECT_EQ(Object::FindAllDerivedObjects(NamedObject::kClassID, nullptr), 1);

    // Object's class takes every live object, in ascending ID unless asked otherwise.
    const std::vector<Object*> ascending{created[3], created[2], created[1], created[0], created[4]};
    std::vector<Object*> everything;
    EXPECT_EQ(Object::FindAllDerivedObjectPointers(Object::kClassID, &everything), 5);
    EXPECT_EQ(everything, ascending);
    ids.clear();
    EXPECT_EQ(Object::FindAllDerivedObjects(Object::kClassID, &ids), 5);
    EXPECT_EQ(ids.back(), 4050);
    // With no list to fill, the walk only counts.
    EXPECT_EQ(Object::FindAllDerivedObjects(Object::kClassID, nullptr), 5);
    // The list starts with one entry to show that results are appended: 1 + 5 gives 6, and the
    // count returned covers only the 5 new ones.
    std::vector<Object*> unordered{created[0]};
    EXPECT_EQ(Object::FindAllDerivedObjectPointersUnordered(Object::kClassID, &unordered), 5);
    ASSERT_EQ(unordered.size(), 6u);
    EXPECT_EQ(unordered.front(), created[0]);
    EXPECT_TRUE(std::is_permutation(unordered.begin() + 1, unordered.end(), ascending.begin()));

    for (Object* object : created)
        DestroySingleObject(object);
}

// The map keeps neighbouring IDs together, so its walk comes in runs; the walks still list
// every match once, in ascending ID, for IDs in one long run, whole blocks that spill into
// their neighbours, IDs scattered over many blocks and run-time IDs.
TEST_F(ObjectTest, WalksListEveryMatchInAscendingIDWhateverTheMapsOrder)
{
    // One long run of even IDs, from 20000 to 21398.
    std::vector<std::int32_t> fileIDs;
    for (std::int32_t i = 0; i < 700; ++i)
        fileIDs.push_back(20000 + 2 * i);
    // Every ID from 300000 to 301023, odd and even, so that whole blocks fill up.
    for (std::int32_t i = 0; i < 1024; ++i)
        fileIDs.push_back(300000 + i);
    std::uint32_t random = 12345;
    for (int i = 0; i < 700; ++i)
    {
        // A fixed sequence, the same on each run; unsigned arithmetic wraps without harm. Dropping
        // the low 8 bits avoids the least random part, and the remainder spreads the IDs over
        // 1000000 to 4999999.
        random = random * 1103515245u + 12345u;
        fileIDs.push_back(static_cast<std::int32_t>(1000000 + (random >> 8) % 4000000));
    }
    std::sort(fileIDs.begin(), fileIDs.end());
    // The scattered IDs can repeat. A repeated ID would create an object the map refuses, and the
    // expected list would then hold more entries than a walk can find.
    fileIDs.erase(std::unique(fileIDs.begin(), fileIDs.end()), fileIDs.end());
    // Shuffled so that ascending output cannot come from the order of creation.
    std::shuffle(fileIDs.begin(), fileIDs.end(), std::mt19937(7));

    std::vector<Object*> created;
    std::vector<std::int32_t> expected;
    for (std::int32_t id : fileIDs)
        created.push_back(CreateObjectOfClass(TestWidget::kClassID, id, nullptr, ObjectCreationMode::Registered));
    // ID 0 asks for a run-time ID, so these 300 land below all the file IDs.
    for (int i = 0; i < 300; ++i)
        created.push_back(CreateObjectOfClass(TestWidget::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    for (Object* object : created)
    {
        ASSERT_NE(object, nullptr);
        expected.push_back(object->GetInstanceID());
    }
    std::sort(expected.begin(), expected.end());

    std::vector<std::int32_t> ids;
    EXPECT_EQ(Object::FindAllDerivedObjects(TestWidget::kClassID, &ids), static_cast<int>(expected.size()));
    EXPECT_EQ(ids, expected);
    std::vector<Object*> pointers;
    // Asking for Object's class matches everything in the map, so equal sizes also show that
    // nothing else is alive. The size is asserted before the loop indexes both lists.
    Object::FindAllDerivedObjectPointers(Object::kClassID, &pointers);
    ASSERT_EQ(pointers.size(), expected.size());
    for (std::size_t i = 0; i < pointers.size(); ++i)
        EXPECT_EQ(pointers[i]->GetInstanceID(), expected[i]);

    for (Object* object : created)
        DestroySingleObject(object);
}

TEST_F(ObjectTest, OtherThreadsLookUpUnderTheObjectLock)
{
    TestWidget* widget = CreateTestObject<TestWidget>();
    const std::int32_t id = widget->GetInstanceID();
    std::atomic<bool> done{false};
    Object* found = nullptr;

    // Taken before the reader starts, so its lookup cannot slip in first.
    EnterObjectLock();
    std::thread reader([&] {
        found = FindLoadedObjectByInstanceID(id);
        done = true;
    });
    // The reader must wait for the lock; give it ample time to (wrongly) get through.
    ThreadSleep(0.05);
    EXPECT_FALSE(done.load());
    LeaveObjectLock();
    // The found pointer is not atomic; joining first is what makes reading it here well defined.
    reader.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(found, widget);
    DestroySingleObject(widget);
}

TEST_F(ObjectTest, ThreadSafeLookupReadsWithoutAwakingOffTheMainThread)
{
    // Names this thread the main one, so that the loader thread below counts as another thread.
    // The setting is process-wide and is put back to 0 at the end.
    SetMainThreadID(GetCurrentThreadID());
    TestWidget* live = CreateTestObject<TestWidget>();
    m_Manager.storedClasses[4060] = TestGadget::kClassID;

    Object* foundLive = nullptr;
    Object* foundStored = nullptr;
    // Starts non-null so that a null afterwards proves the lookup of ID 0 returned it.
    Object* foundNull = live;
    std::thread loader([&] {
        foundLive = FindOrLoadObjectThreadSafe(live->GetInstanceID());
        foundStored = FindOrLoadObjectThreadSafe(4060);
        foundNull = FindOrLoadObjectThreadSafe(0);
    });
    loader.join();
    EXPECT_EQ(foundLive, live);
    ASSERT_NE(foundStored, nullptr);
    EXPECT_EQ(foundStored->GetClassID(), TestGadget::kClassID);
    EXPECT_EQ(foundNull, nullptr);
    // Only 4060 reached the manager: the live object came from the map, and ID 0 asked for
    // nothing.
    EXPECT_EQ(m_Manager.readOnLoadThread, std::vector<std::int32_t>{4060});
    EXPECT_TRUE(m_Manager.loaded.empty());
    // Read on the loading thread, not yet entered into the map.
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(4060), nullptr);

    // The main thread resolves as a persistent pointer does: it loads and maps.
    Object* onMain = FindOrLoadObjectThreadSafe(4060);
    ASSERT_NE(onMain, nullptr);
    EXPECT_EQ(m_Manager.loaded, std::vector<std::int32_t>{4060});
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(4060), onMain);

    DestroySingleObject(onMain);
    DestroySingleObject(live);
    SetMainThreadID(0);
}

TEST_F(ObjectTest, LookupsFromAnotherThreadSurviveCreationAndDestruction)
{
    std::atomic<bool> stop{false};
    std::atomic<std::int32_t> latestID{0};
    std::thread reader([&] {
        while (!stop.load())
        {
            const std::int32_t id = latestID.load();
            if (Object* object = FindLoadedObjectByInstanceID(id))
            {
                // Under the lock the object cannot die while it is looked at.
                EnterObjectLock();
                // The pointer from the first lookup may already be dead, since that call gave up
                // the lock on returning. Only a second lookup made while holding the lock yields
                // an object that may be dereferenced.
                if (Object* again = FindLoadedObjectByInstanceIDUnlocked(id))
                    (void)again->GetClassID();
                LeaveObjectLock();
                (void)object;
            }
        }
    });
    for (int round = 0; round < 2000; ++round)
    {
        TestWidget* widget = CreateTestObject<TestWidget>();
        // Published while the widget is still mapped, so the reader's lookups race with its
        // destruction and with the next creation.
        latestID = widget->GetInstanceID();
        DestroySingleObject(widget);
    }
    // The reader uses locals of this test, so it has to be stopped and joined before they go out
    // of scope.
    stop = true;
    reader.join();
    EXPECT_EQ(FindLoadedObjectByInstanceIDUnlocked(latestID.load()), nullptr);
}

// The guard is a plain switch, not a count, as far as one raise and one lowering show; it is left
// lowered for the tests that follow.
TEST(ImmediateDestroyGuard, RaisesAndLowers)
{
    EXPECT_FALSE(IsImmediateDestroyDisallowed());
    SetImmediateDestroyDisallowed(true);
    EXPECT_TRUE(IsImmediateDestroyDisallowed());
    SetImmediateDestroyDisallowed(false);
    EXPECT_FALSE(IsImmediateDestroyDisallowed());
}
