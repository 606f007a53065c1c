#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/LazyObjectPtr.h"
#include "Tests/Runtime/BaseClasses/ObjectTestFixture.h"

using PPtrTest = ObjectTest;

TEST_F(PPtrTest, ResolvesLiveObjectsAndNullWithoutAskingTheManager)
{
    TestWidget* widget = CreateTestObject<TestWidget>();
    PPtr<TestWidget> pointer(widget);
    EXPECT_EQ(pointer.GetInstanceID(), widget->GetInstanceID());
    EXPECT_EQ(pointer.Resolve(), widget);
    EXPECT_EQ(static_cast<TestWidget*>(pointer), widget);
    EXPECT_TRUE(PPtrIsValid(pointer));

    PPtr<TestWidget> null;
    EXPECT_EQ(null.Resolve(), nullptr);
    EXPECT_TRUE(PPtrIsNull(null));
    EXPECT_EQ(PPtr<TestWidget>::FromObject(nullptr), 0);
    EXPECT_EQ(DereferencePPtr(0), nullptr);

    // A destroyed run-time object is gone for good: the manager is not asked.
    DestroySingleObject(widget);
    // The pointer holds only the ID, so it can outlive its object and then reads as null instead
    // of dangling.
    EXPECT_EQ(pointer.Resolve(), nullptr);
    EXPECT_TRUE(PPtrIsNull(pointer));
    EXPECT_TRUE(m_Manager.loaded.empty());
    EXPECT_EQ(LoadObjectByInstanceID(0), nullptr);
    // Only positive IDs can belong to a file, so zero and negative ones are answered without a
    // load.
    EXPECT_EQ(LoadObjectByInstanceID(-20), nullptr);
    EXPECT_TRUE(m_Manager.loaded.empty());
}

TEST_F(PPtrTest, LoadsAnUnloadedPersistentObjectOnceThenFindsItInTheMap)
{
    // The manager creates a TestSprocket, a class derived from the pointer's TestWidget, so the
    // load must also accept derived classes.
    m_Manager.storedClasses[5000] = TestSprocket::kClassID;
    PPtr<TestWidget> pointer;
    pointer.SetInstanceID(5000);

    TestWidget* loaded = pointer.Resolve();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetClassID(), TestSprocket::kClassID);
    EXPECT_EQ(pointer.Resolve(), loaded);
    // Two calls of Resolve, one load: the second found the object in the map.
    EXPECT_EQ(m_Manager.loaded, std::vector<std::int32_t>{5000});

    // An ID that no file holds stays null, and is asked about each time.
    PPtr<TestWidget> missing;
    missing.SetInstanceID(5002);
    EXPECT_FALSE(PPtrIsValid(missing));
    EXPECT_EQ(m_Manager.loaded, (std::vector<std::int32_t>{5000, 5002}));
    DestroySingleObject(loaded);
    EXPECT_EQ(m_Manager.detached, (std::vector<std::pair<std::int32_t, int>>{{5000, 1}}));
}

TEST_F(PPtrTest, AnObjectOfAnotherClassResolvesToNull)
{
    TestGadget* gadget = CreateTestObject<TestGadget>();
    TestSprocket* sprocket = CreateTestObject<TestSprocket>();
    TestAsset* asset = CreateTestObject<TestAsset>();

    PPtr<TestWidget> wrong;
    // An ID carries no type, so setting it cannot fail; the class is checked when the pointer is
    // resolved.
    wrong.SetInstanceID(gadget->GetInstanceID());
    EXPECT_EQ(wrong.Resolve(), nullptr);
    EXPECT_FALSE(PPtrIsValid(wrong));
    EXPECT_EQ(dynamic_instanceID_cast<TestWidget>(gadget->GetInstanceID()), nullptr);
    EXPECT_EQ(dynamic_instanceID_cast<NamedObject>(sprocket->GetInstanceID()), nullptr);

    EXPECT_EQ(dynamic_instanceID_cast<TestWidget>(sprocket->GetInstanceID()), sprocket);
    EXPECT_EQ(dynamic_instanceID_cast<TestBase>(gadget->GetInstanceID()), gadget);
    EXPECT_EQ(dynamic_instanceID_cast<NamedObject>(asset->GetInstanceID()), asset);
    EXPECT_EQ(PPtr<Object>(gadget).Resolve(), gadget);
    // A pointer to a derived class converts to one of its base and keeps the ID.
    EXPECT_EQ(PPtr<TestWidget>(PPtr<TestSprocket>(sprocket)).Resolve(), sprocket);

    for (Object* object : {static_cast<Object*>(gadget), static_cast<Object*>(sprocket), static_cast<Object*>(asset)})
        DestroySingleObject(object);
}

TEST_F(PPtrTest, TypeStringNamesTheClassAndIsBuiltOnce)
{
    EXPECT_EQ(PPtr<TestWidget>::GetTypeString(), "PPtr<TestWidget>");
    EXPECT_EQ(PPtr<EditorExtension>::GetTypeString(), "PPtr<EditorExtension>");
    // The addresses are compared, not the text: equal addresses mean the same string object is
    // returned each time.
    EXPECT_EQ(&PPtr<TestWidget>::GetTypeString(), &PPtr<TestWidget>::GetTypeString());
}

TEST_F(PPtrTest, FileAndPathIDsGoThroughThePersistentManager)
{
    m_Manager.fileAndPathIDs[{1, 7}] = 5010;
    // Starts at -1 so that a 0 written by the call can be told from a variable left alone.
    std::int32_t instanceID = -1;
    FileAndPathIDToInstanceID(1, 7, instanceID);
    EXPECT_EQ(instanceID, 5010);
    // No entry exists for file 2, so the output is reset to 0 and does not keep the 5010 from
    // before.
    FileAndPathIDToInstanceID(2, 7, instanceID);
    EXPECT_EQ(instanceID, 0);

    std::int32_t fileID = -1;
    std::int32_t pathID = -1;
    EXPECT_TRUE(InstanceIDToFileAndPathID(5010, fileID, pathID));
    EXPECT_EQ(fileID, 1);
    EXPECT_EQ(pathID, 7);

    // Without a manager nothing belongs to a file.
    SetPersistentManager(nullptr);
    FileAndPathIDToInstanceID(1, 7, instanceID);
    EXPECT_EQ(instanceID, 0);
    EXPECT_FALSE(InstanceIDToFileAndPathID(5010, fileID, pathID));
    EXPECT_EQ(fileID, 0);
    EXPECT_EQ(pathID, 0);
    // 0 is the null reference and needs no manager to be translated, so this succeeds where 5010
    // failed.
    EXPECT_TRUE(InstanceIDToFileAndPathID(0, fileID, pathID));
}

TEST(LazyObjectPtrEncoding, IDsAreShiftedWithTheLowBitSet)
{
    // Covers null, both signs and the ends of the range, where the shift needs more than 32 bits
    // to keep the sign.
    const std::int32_t ids[] = {0, 2, -12, 10000, -10002, INT32_MAX - 1, INT32_MIN};
    for (std::int32_t id : ids)
    {
        LazyObjectPtr<Object> slot;
        slot.SetInstanceID(id);
        // The ID is widened with its sign before the shift. 2 becomes 5, and -12 becomes the bit
        // pattern of -23.
        EXPECT_EQ(slot.GetSlotValue(),
                  (static_cast<std::uintptr_t>(static_cast<std::intptr_t>(id)) << 1) | 1u) << id;
        EXPECT_FALSE(slot.IsResolved());
        EXPECT_EQ(slot.GetInstanceID(), id);
    }
    EXPECT_EQ(EncodeLazyInstanceID(0), 1u);
    EXPECT_EQ(LazyObjectPtr<Object>().GetInstanceID(), 0);
}

TEST_F(PPtrTest, LazySlotResolvesInPlaceOnce)
{
    TestWidget* widget = CreateTestObject<TestWidget>();
    LazyObjectPtr<TestWidget> slot;
    slot.SetInstanceID(widget->GetInstanceID());

    EXPECT_EQ(slot.Get(), widget);
    EXPECT_TRUE(slot.IsResolved());
    // An object's address is even, so the clear low bit marks the slot as holding a pointer and no
    // longer an ID.
    EXPECT_EQ(slot.GetSlotValue(), reinterpret_cast<std::uintptr_t>(widget));
    // The pointer form still knows its object's ID.
    EXPECT_EQ(slot.GetInstanceID(), widget->GetInstanceID());
    DestroySingleObject(widget);
}

TEST_F(PPtrTest, LazySlotThatResolvesToNothingBecomesZeroAndIsNotTriedAgain)
{
    m_Manager.storedClasses[5020] = TestWidget::kClassID;
    LazyObjectPtr<TestWidget> nullID;
    nullID.SetInstanceID(0);
    ASSERT_EQ(nullID.GetSlotValue(), 1u);

    LazyObjectPtr<TestWidget> missing;
    missing.SetInstanceID(5022);
    LazyObjectPtr<TestWidget> stored;
    stored.SetInstanceID(5020);

    // The second round shows that the outcome of the first is kept, for failures as well as for
    // the object found.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        EXPECT_EQ(nullID.Get(), nullptr);
        EXPECT_EQ(missing.Get(), nullptr);
        EXPECT_NE(stored.Get(), nullptr);
    }
    // 1 means ID 0, not looked up yet; 0 means looked up with nothing found.
    EXPECT_EQ(nullID.GetSlotValue(), 0u);
    EXPECT_EQ(missing.GetSlotValue(), 0u);
    // The ID 5022 is lost once the lookup has failed, so the slot cannot find an object that turns
    // up later.
    EXPECT_EQ(missing.GetInstanceID(), 0);
    // One load for each slot that names a positive ID, however often it is read.
    EXPECT_EQ(m_Manager.loaded, (std::vector<std::int32_t>{5022, 5020}));
    DestroySingleObject(stored.Get());
}

TEST_F(PPtrTest, TypedLazySlotNeverHoldsAnObjectOfAnotherClass)
{
    TestGadget* gadget = CreateTestObject<TestGadget>();
    LazyObjectPtr<TestWidget> slot;
    slot.SetInstanceID(gadget->GetInstanceID());
    EXPECT_EQ(slot.Get(), nullptr);
    // The mismatch is stored like any other failure, so later reads do not check the class again.
    EXPECT_EQ(slot.GetSlotValue(), 0u);

    // The untyped form takes any object.
    std::uintptr_t raw = EncodeLazyInstanceID(gadget->GetInstanceID());
    // The call rewrites raw in place. The second call below is handed the address instead of an ID
    // and returns it as it is.
    EXPECT_EQ(ResolveLazyObjectPtr(raw), gadget);
    EXPECT_EQ(raw, reinterpret_cast<std::uintptr_t>(gadget));
    EXPECT_EQ(ResolveLazyObjectPtr(raw), gadget);
    DestroySingleObject(gadget);
}
