/*
 * Runs the object-level transfer helpers on a small test class whose pointer fields carry
 * different flags: copying, remapping, collecting references, building trees and translating IDs
 * to file and path pairs. The flags passed in the class's Transfer decide how each field is
 * treated, so the expectations depend on them. Tests that need file lookups install a fake
 * persistent manager, which is global state for as long as it lives. Nodes are made through one
 * helper that registers the class first and are destroyed through an owning handle.
 */
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/LazyObjectPtr.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/PersistentManagerSeam.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tests/Runtime/Serialize/OutputCapture.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace
{
// A test class with one pointer of each kind that reference remapping tells apart.
class TestNode : public Object
{
    DECLARE_OBJECT_CLASS(TestNode, Object, 9101)
    DECLARE_OBJECT_SERIALIZE()

public:
    TestNode(BaseAllocator* allocator, ObjectCreationMode mode) : Object(allocator, mode) {}

    // Records each call instead of reacting to it, so a test can check both the mode and the
    // number of calls.
    void AwakeAfterLoad(AwakeMode mode) override { awakeModes.push_back(static_cast<int>(mode)); }

    int m_Value = 0;
    std::string m_Label;
    PPtr<Object> m_Next;              // strong
    PPtr<Object> m_Weak;              // followed by nothing
    PPtr<Object> m_Kept;              // keeps its target when cloned
    PPtr<Object> m_ClearedOnClone;    // cleared when the clone asks for it
    PPtr<Object> m_ClearedUnlessMapped;
    LazyObjectPtr<Object> m_Lazy;     // strong
    std::vector<int> awakeModes;
};

// The flags given here are what the remapper and the collector act on; the fields themselves carry
// none. Changing one changes which row of the remap test applies or whether the chain walk follows
// the field.
template <class TransferFunction>
void TestNode::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Label, "m_Label");
    transfer.Transfer(m_Next, "m_Next", kStrongPPtrFieldFlag);
    transfer.Transfer(m_Weak, "m_Weak");
    transfer.Transfer(m_Kept, "m_Kept", kKeepReferenceFieldFlag);
    transfer.Transfer(m_ClearedOnClone, "m_ClearedOnClone", kClearOnCloneFieldFlag);
    transfer.Transfer(m_ClearedUnlessMapped, "m_ClearedUnlessMapped", kClearWhenNotRemappedFieldFlag);
    transfer.Transfer(m_Lazy, "m_Lazy", kStrongPPtrFieldFlag);
}

IMPLEMENT_OBJECT_CLASS(TestNode)
IMPLEMENT_OBJECT_SERIALIZE(TestNode)

struct ObjectDeleter
{
    // Objects made by ProduceObject go back through DestroySingleObject, so the handle must not
    // fall back to a plain delete.
    void operator()(Object* object) const { DestroySingleObject(object); }
};
typedef std::unique_ptr<TestNode, ObjectDeleter> NodeHandle;

NodeHandle MakeNode()
{
    // Runs before every production, since the class must be registered before an object of it is
    // made; repeated calls must therefore be harmless.
    TestNode::RegisterClass();
    return NodeHandle(static_cast<TestNode*>(ProduceObject<TestNode>(&GetDefaultAllocator(), ObjectCreationMode::Registered)));
}

// File IDs are instance ID / 1000, path IDs the rest; IDs in `inFiles` belong to a file.
class FakePersistentManager : public PersistentManager
{
public:
    // Installs itself as the global manager, and the destructor puts back null, not an earlier
    // manager. Keep only one alive at a time, and declare it before the nodes of a test so that
    // they are destroyed while it is still installed.
    FakePersistentManager() { SetPersistentManager(this); }
    ~FakePersistentManager() override { SetPersistentManager(nullptr); }

    // Loading finds nothing, so the tests using this manager work with IDs alone and an ID needs
    // no object behind it.
    Object* LoadObject(std::int32_t) override { return nullptr; }
    Object* ReadObjectOnLoadThread(std::int32_t) override { return nullptr; }
    bool CanLoadObject(std::int32_t instanceID) override { return inFiles.count(instanceID) != 0; }
    void DetachObjectFromFile(std::int32_t, int) override {}
    std::int32_t LocalFileIDToInstanceID(std::int32_t fileID, std::int32_t pathID) override
    {
        return fileID * 1000 + pathID;
    }
    bool InstanceIDToLocalFileID(std::int32_t instanceID, std::int32_t& fileID, std::int32_t& pathID) override
    {
        // 3012 splits into file 3 and path 12, and LocalFileIDToInstanceID joins them again as 3 *
        // 1000 + 12. A null ID sets both parts to 0 and returns false.
        fileID = instanceID / 1000;
        pathID = instanceID % 1000;
        return instanceID != 0;
    }

    std::set<std::int32_t> inFiles;
};

// Holds the two pointer kinds side by side, so one buffer shows that they share a stored form of
// two 32-bit words each.
struct Pointers
{
    PPtr<Object> pointer;
    LazyObjectPtr<Object> lazy;
    DECLARE_SERIALIZE(Pointers)
};
template <class TransferFunction>
void Pointers::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(pointer, "pointer");
    transfer.Transfer(lazy, "lazy");
}
} // namespace

TEST(TransferUtility, CopySerializedDataMakesAFreshCopy)
{
    NodeHandle source = MakeNode();
    NodeHandle target = MakeNode();
    NodeHandle destination = MakeNode();
    source->m_Value = 42;
    source->m_Label = "copied label";
    source->m_Next = target.get();
    // Gives the destination a state that the copy must replace: hide flags 13 have to become 0,
    // and the cleared dirty bits have to be set again.
    destination->SetHideFlags(13);
    destination->ClearDirtyBits(Object::kDirtyMask);

    const std::string text = CaptureOutput([&] { CopySerializedData(*source, *destination); });
    EXPECT_EQ(text, "");
    EXPECT_EQ(destination->m_Value, 42);
    EXPECT_EQ(destination->m_Label, "copied label");
    // The reference is copied by ID, so both objects name the same target and the target is not
    // duplicated.
    EXPECT_EQ(destination->m_Next.GetInstanceID(), target->GetInstanceID());
    EXPECT_EQ(destination->GetHideFlags(), 0);
    // Exactly one awake call, with mode value 4; a second call or another mode would change the
    // vector.
    EXPECT_EQ(destination->awakeModes, std::vector<int>({4}));
    EXPECT_EQ(destination->GetFlagWord() & Object::kDirtyMask, Object::kDirtyMask);
}

TEST(TransferUtility, RemapObjectPPtrsAppliesTheFirstRuleThatHolds)
{
    FakePersistentManager manager;
    manager.inFiles = {5002};
    struct Case
    {
        const char* what;
        std::uint32_t options;
        // A pointer to member lets each row pick the field, and with it the flag, that the case is
        // about.
        PPtr<Object> TestNode::*field;
        std::int32_t before;
        std::int32_t after;
    };
    // The rows follow the order of the rules. Clearing with option 0x4 comes first, so -20 becomes
    // 0 although the map holds it; without the option the same field is mapped to -200. A keep
    // flag also wins over the map. Options 6 is 0x2 and 0x4 together. In the last two rows the ID
    // is not in the map, and only its presence in a file decides between 5002 kept and 5004
    // cleared.
    const Case cases[] = {
        {"flag 0x4 with option 0x4", 6, &TestNode::m_ClearedOnClone, -20, 0},
        {"flag 0x4 without option 0x4", 0, &TestNode::m_ClearedOnClone, -20, -200},
        {"flag 0x2 keeps even a mapped ID", 6, &TestNode::m_Kept, -20, -20},
        {"mapped", 6, &TestNode::m_Weak, -20, -200},
        {"flag 0x80 unmapped", 6, &TestNode::m_ClearedUnlessMapped, -30, 0},
        {"flag 0x80 mapped", 6, &TestNode::m_ClearedUnlessMapped, -20, -200},
        {"unmapped", 6, &TestNode::m_Weak, -30, -30},
        {"option 0x1, in no file", 1, &TestNode::m_Weak, 5004, 0},
        {"option 0x1, in a file", 1, &TestNode::m_Weak, 5002, 5002},
    };
    // Only -20 has an entry; -30 stands for an unmapped ID.
    const std::map<std::int32_t, std::int32_t> remap = {{-20, -200}};
    for (const Case& c : cases)
    {
        // A fresh node for each row leaves its other pointers null, so no earlier result can leak
        // into the next case.
        NodeHandle node = MakeNode();
        ((*node).*c.field).SetInstanceID(c.before);
        RemapObjectPPtrs(*node, remap, c.options);
        EXPECT_EQ(((*node).*c.field).GetInstanceID(), c.after) << c.what;
    }

    // Lazy slots take the result in their ID form.
    NodeHandle node = MakeNode();
    node->m_Lazy.SetInstanceID(-20);
    RemapObjectPPtrs(*node, remap, 0);
    EXPECT_FALSE(node->m_Lazy.IsResolved());
    EXPECT_EQ(node->m_Lazy.GetInstanceID(), -200);
}

TEST(TransferUtility, CollectsStrongReferencesOfALongChainOnce)
{
    // Long enough that a walk using a stack frame per link would risk running out of stack.
    const int kChainLength = 100000;
    std::vector<NodeHandle> chain;
    for (int i = 0; i < kChainLength; ++i)
        chain.push_back(MakeNode());
    // Stops one short of the end, so the last node has no successor until the cycle is closed
    // below. Even links use m_Next (0 to 1) and odd ones m_Lazy (1 to 2), so missing either kind
    // ends the walk early.
    for (int i = 0; i + 1 < kChainLength; ++i)
    {
        // Alternate the two strong pointer kinds along the chain.
        if (i % 2 == 0)
            chain[i]->m_Next = chain[i + 1].get();
        else
            chain[i]->m_Lazy.SetObject(chain[i + 1].get());
    }
    // A cycle back to the start, and an object reached only through a weak pointer.
    chain.back()->m_Next = chain.front().get();
    NodeHandle weaklyHeld = MakeNode();
    chain[10]->m_Weak = weaklyHeld.get();
    NodeHandle unrelated = MakeNode();

    std::set<Object*> collected;
    // Seeds the set to show that the call adds to it and doesn't clear it. The expected size is
    // therefore the 100000 chain nodes plus this one, and the weakly held node must not raise it.
    collected.insert(unrelated.get());
    CollectPPtrReferencesRecursive(*chain.front(), collected);
    EXPECT_EQ(collected.size(), static_cast<std::size_t>(kChainLength) + 1);
    EXPECT_EQ(collected.count(chain.back().get()), 1u);
    EXPECT_EQ(collected.count(weaklyHeld.get()), 0u);
}

TEST(TransferUtility, BuildTypeTreeRootsTheObjectUnderItsClassName)
{
    NodeHandle node = MakeNode();
    TypeTree tree;
    BuildTypeTree(*node, tree, 0);
    EXPECT_EQ(tree.m_Name, "Base");
    EXPECT_EQ(tree.typeName, "TestNode");
    const TypeTree* value = FindTypeTreeNode(tree, "m_Value");
    ASSERT_NE(value, nullptr);
    // Measured from the live object, because offsetof is not guaranteed for a class with virtual
    // functions.
    EXPECT_EQ(value->byteOffset,
              static_cast<std::int32_t>(reinterpret_cast<char*>(&node->m_Value) - reinterpret_cast<char*>(node.get())));
    const TypeTree* lazy = FindTypeTreeNode(tree, "m_Lazy");
    ASSERT_NE(lazy, nullptr);
    // A lazy pointer appears in the tree like a plain one, so the stored form doesn't reveal which
    // kind the class uses.
    EXPECT_EQ(lazy->typeName, "PPtr<Object>");
    EXPECT_EQ(lazy->fieldFlags, static_cast<std::uint32_t>(kStrongPPtrFieldFlag));
    // The child inherits the strong flag from the pointer field and adds the hide flag, which the
    // pointer node itself does not carry.
    EXPECT_EQ(FindTypeTreeNode(tree, "m_Lazy.m_PathID")->fieldFlags,
              static_cast<std::uint32_t>(kStrongPPtrFieldFlag | kHideInEditorFieldFlag));

    // The converting reader reads the object back through the same root.
    node->m_Value = 7;
    node->m_Label = "safe";
    std::vector<std::uint8_t> bytes;
    // The fields change after the tree was built, which is fine because the tree holds the layout
    // and not the values; even the string length is free to vary.
    WriteObjectToBuffer(*node, bytes);
    NodeHandle read = MakeNode();
    VectorCache cache(bytes);
    SafeBinaryRead reader;
    reader.Init(cache, tree, 0, static_cast<std::int64_t>(bytes.size()), 0);
    read->VirtualTransfer(reader);
    EXPECT_EQ(reader.GetCachedReader().End(), static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(read->m_Value, 7);
    EXPECT_EQ(read->m_Label, "safe");
}

TEST(TransferUtility, PointersTranslateThroughThePersistentManager)
{
    FakePersistentManager manager;
    NodeHandle target = MakeNode();
    Pointers written;
    // No objects exist for these IDs. The file form needs only the manager's arithmetic: 3012 is
    // stored as 3 and 12, and 2006 as 2 and 6.
    written.pointer.SetInstanceID(3012);
    written.lazy.SetInstanceID(2006);

    const Bytes inFile = WriteNative(written, kReadWriteFromSerializedFile);
    const Bytes expected = {3, 0, 0, 0, 12, 0, 0, 0, 2, 0, 0, 0, 6, 0, 0, 0};
    EXPECT_EQ(inFile, expected);
    Pointers read;
    ReadStreamed<FastBinaryRead>(inFile, read, kReadWriteFromSerializedFile);
    EXPECT_EQ(read.pointer.GetInstanceID(), 3012);
    // Reading leaves the ID encoded in the slot instead of looking up the object.
    EXPECT_EQ(read.lazy.GetSlotValue(), EncodeLazyInstanceID(2006));
    Pointers safe;
    ReadSafe(TreeOf(written), inFile, safe, kReadWriteFromSerializedFile);
    EXPECT_EQ(safe.pointer.GetInstanceID(), 3012);
    EXPECT_EQ(safe.lazy.GetInstanceID(), 2006);

    // Without the option the instance ID itself is stored, followed by 0.
    Pointers plain;
    // Here the slot holds an object, not an ID, and writing must turn it into the object's
    // instance ID.
    plain.lazy.SetObject(target.get());
    const Bytes plainBytes = WriteNative(plain);
    // Two pointers of two words make 16 bytes, which fill this array exactly.
    std::int32_t words[4];
    std::memcpy(words, plainBytes.data(), sizeof(words));
    EXPECT_EQ(words[0], 0);
    EXPECT_EQ(words[2], target->GetInstanceID());
    EXPECT_EQ(words[3], 0);
    Pointers plainRead;
    // A non-null start value shows that a stored null overwrites the field instead of being
    // skipped.
    plainRead.pointer.SetInstanceID(77);
    ReadStreamed<FastBinaryRead>(plainBytes, plainRead);
    EXPECT_EQ(plainRead.pointer.GetInstanceID(), 0);
    EXPECT_EQ(plainRead.lazy.GetSlotValue(), EncodeLazyInstanceID(target->GetInstanceID()));

    // A null reference read into a lazy slot leaves the null ID form.
    Pointers empty;
    Pointers nullRead;
    ReadStreamed<FastBinaryRead>(WriteNative(empty, kReadWriteFromSerializedFile), nullRead,
                                 kReadWriteFromSerializedFile);
    // The null ID form is 1, not 0, so a slot that was read differs from one holding a null object
    // pointer.
    EXPECT_EQ(nullRead.lazy.GetSlotValue(), 1u);
}
