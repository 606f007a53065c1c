/*
 * Checks the flag word that objects pack their state into, the defaults of the virtual operations,
 * and when renaming marks a named object dirty. The tests read the packed word directly, so they
 * depend on where each field sits in it.
 */
#include "Tests/Runtime/BaseClasses/ObjectTestFixture.h"

using ObjectFlagsTest = ObjectTest;

TEST_F(ObjectFlagsTest, FlagWordKeepsItsFieldsApart)
{
    TestWidget* object = CreateTestObject<TestWidget>(nullptr, ObjectCreationMode::Unregistered);
    // Only four bits are kept: 0x1D is 11101 in binary, and its low four bits, 1101, are 13.
    object->SetHideFlags(0x1D);
    EXPECT_EQ(object->GetHideFlags(), 13);
    object->SetIsPersistent(true);
    object->SetUnloadMarks(3);
    object->SetDirty();
    // Dirty bits 0x3, persistent 0x8, hide flags 0xD0 and unload marks 0x300 add up to 0x3DB. A
    // field spilling into its neighbour would change the sum.
    EXPECT_EQ(object->GetFlagWord(), 0x3u | 0x8u | (13u << 4) | (3u << 8));

    object->ClearDirtyBits(0x2);
    EXPECT_EQ(object->GetFlagWord() & Object::kDirtyMask, 0x1u);
    object->ClearOwnershipAfterCopy();
    // The hide flags are cleared, while the persistent bit and the unload marks beside them
    // survive.
    EXPECT_EQ(object->GetHideFlags(), 0);
    EXPECT_TRUE(object->IsPersistent());
    EXPECT_EQ(object->GetUnloadMarks(), 3);
    object->SetIsPersistent(false);
    EXPECT_FALSE(object->IsPersistent());
    DestroySingleObject(object);
}

TEST_F(ObjectFlagsTest, DefaultsOfTheVirtualOperations)
{
    TestWidget* object = CreateTestObject<TestWidget>();
    object->SetName("ignored");
    EXPECT_STREQ(object->GetName(), "");
    EXPECT_FALSE(object->HoldsNoReferences());
    EXPECT_FALSE(object->HasInstanceDependentLayout());
    EXPECT_TRUE(object->IsDerivedFrom(TestBase::kClassID));
    EXPECT_FALSE(object->IsDerivedFrom(TestGadget::kClassID));
    EXPECT_EQ(object->GetClassName(), "TestWidget");
    DestroySingleObject(object);
}

TEST_F(ObjectFlagsTest, NamedObjectMarksDirtyOnlyWhenTheNameChanges)
{
    CountingAllocator allocator;
    TestAsset* asset = CreateTestObject<TestAsset>(&allocator, ObjectCreationMode::Unregistered);
    EXPECT_STREQ(asset->GetName(), "");
    EXPECT_EQ(asset->GetFlagWord() & Object::kDirtyMask, 0u);

    asset->SetName("");
    EXPECT_EQ(asset->GetFlagWord() & Object::kDirtyMask, 0u);

    // Long enough to leave the string's inline buffer: the text lives in the object's allocator.
    const char* name = "a name too long for any small-string buffer";
    // Counted after creation, so the object's own record does not pass for the text.
    const int allocationsBefore = allocator.allocations;
    asset->SetName(name);
    EXPECT_STREQ(asset->GetName(), name);
    EXPECT_EQ(asset->GetFlagWord() & Object::kDirtyMask, Object::kDirtyMask);
    EXPECT_GT(allocator.allocations, allocationsBefore);

    asset->ClearDirtyBits(Object::kDirtyMask);
    asset->SetName(name);
    EXPECT_EQ(asset->GetFlagWord() & Object::kDirtyMask, 0u);

    DestroySingleObject(asset);
    // Compared after destruction, when record and text must both have gone back.
    EXPECT_EQ(allocator.allocations, allocator.deallocations);
}
