// The stored form of clips: the type tree field by field as the file format fixes it,
// round trips through the writer and every reader in both byte orders, data files with
// and without type trees, older layouts, compressed data, the pointer remap, and the
// repair of keys that evaluation could not order.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Serialize/TransferFunctions/PPtrRemapTransfer.h"
#include "Runtime/Utilities/SharedArrayBlock.h"
#include "Tests/Runtime/Animation/ClipTestSupport.h"
#include "Tests/Runtime/Animation/CurveTestValues.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tools/DataWriter/Animation/ClipDescription.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/StoredTypeTreeWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace clip_test;

namespace
{
// The expected tree, written out from the file format's tables: each node with its
// name, type name, the field flags it is declared with, whether an align marks it, and
// its class version.
struct ExpectedNode
{
    std::string name;
    std::string type;
    // Holds just what this node adds itself. ExpectTreeMatches ORs in the flags of the nodes
    // around it, so a child must not repeat a flag that its parent already sets.
    std::uint32_t flags = 0;
    // Compared in both directions and never inherited: a node left false here fails the test if
    // the real tree marks it.
    bool aligned = false;
    // Nearly all nodes keep version 1; the curves (2) and the clip itself (3) set their own.
    int version = 1;
    std::vector<ExpectedNode> children;
};

ExpectedNode Leaf(const char* name, const char* type, std::uint32_t flags = 0)
{
    return ExpectedNode{name, type, flags, false, 1, {}};
}

ExpectedNode Aligned(ExpectedNode node)
{
    node.aligned = true;
    return node;
}

// An array has the same two children however many elements are stored: the count, then one
// prototype element. The element's own name is overwritten with "data", so callers can pass a node
// built under another name. The align mark goes on the "Array" node, not on the field that holds
// it.
ExpectedNode ArrayOf(ExpectedNode element, bool alignedArray = false)
{
    element.name = "data";
    return ExpectedNode{"Array", "Array", 0, alignedArray, 1, {Leaf("size", "SInt32"), element}};
}

// The flags go on the outer field node and the align mark on the "Array" inside it. For example,
// Container("m_Curve", "set", key, 1) gives m_Curve with flag 1, an unmarked Array below it, then
// size and data.
ExpectedNode Container(const char* name, const char* type, ExpectedNode element, std::uint32_t flags = 0,
                       bool alignedArray = false)
{
    return ExpectedNode{name, type, flags, false, 1, {ArrayOf(std::move(element), alignedArray)}};
}

// A "string" field: its align runs inside the field and marks the "Array" child.
ExpectedNode String(const char* name)
{
    return Container(name, "string", Leaf("data", "char"), 0, true);
}

// A float is a bare leaf without the 0x2000 flag, while vectors and quaternions carry the flag on
// the node above their components. ExpectTreeMatches takes that flag off before it descends, so x,
// y, z and w are expected without it.
ExpectedNode Value(const char* name, const char* type)
{
    if (std::string(type) == "float")
        return Leaf(name, "float");
    ExpectedNode node{name, type, 0x2000, false, 1, {Leaf("x", "float"), Leaf("y", "float"), Leaf("z", "float")}};
    if (std::string(type) == "Quaternionf")
        node.children.push_back(Leaf("w", "float"));
    return node;
}

// The three curve kinds differ in nothing but the type of the value and of the two slopes, so one
// builder serves them all. The class version 2 is the one OldClipCurve also declares, which keeps
// old and current curves comparable.
ExpectedNode Curve(const char* valueType)
{
    ExpectedNode key{"data", "Keyframe", 0, false, 1,
                     {Leaf("time", "float"), Value("value", valueType), Value("inSlope", valueType),
                      Value("outSlope", valueType)}};
    return ExpectedNode{"curve", "AnimationCurve", 0, false, 2,
                        {Container("m_Curve", "set", key, 1), Leaf("m_PreInfinity", "int", 1),
                         Leaf("m_PostInfinity", "int", 1)}};
}

ExpectedNode PPtrNode(const char* name, const char* type)
{
    return ExpectedNode{name, type, 0, false, 1, {Leaf("m_FileID", "SInt32", 1), Leaf("m_PathID", "SInt32", 1)}};
}

// The three packed vectors of a compressed curve differ in their optional fields: times have a bit
// size but no range or start, values have neither, slopes have both.
ExpectedNode PackedBitVector(const char* name, bool withRangeAndStart, bool withBitSize)
{
    ExpectedNode node{name, "PackedBitVector", 0, false, 1, {Leaf("m_NumItems", "UInt32")}};
    if (withRangeAndStart)
    {
        node.children.push_back(Leaf("m_Range", "float"));
        node.children.push_back(Leaf("m_Start", "float"));
    }
    // The order of the pushes matters, because the align mark goes to whichever child is last.
    // Without a bit size that is m_Data itself, which is then marked in addition to the "Array"
    // inside it; with one, it is m_BitSize.
    node.children.push_back(Container("m_Data", "vector", Leaf("data", "UInt8"), 0, true));
    if (withBitSize)
        node.children.push_back(Leaf("m_BitSize", "UInt8"));
    // The trailing align marks the last field.
    node.children.back().aligned = true;
    return node;
}

// Children stand in stored order, and ExpectTreeMatches compares them position by position, so
// moving a field here changes the layout the test demands. The plain and the compressed rotation
// list are both part of the tree whatever the clip's flag says.
ExpectedNode ExpectedClipTree()
{
    const ExpectedNode quaternionCurve{"data", "QuaternionCurve", 0, false, 1, {Curve("Quaternionf"), String("path")}};
    const ExpectedNode vector3Curve{"data", "Vector3Curve", 0, false, 1, {Curve("Vector3f"), String("path")}};
    const ExpectedNode floatCurve{"data", "FloatCurve", 0, false, 1,
                                  {Curve("float"), String("attribute"), String("path"), Leaf("classID", "int"),
                                   PPtrNode("script", "PPtr<MonoScript>")}};
    const ExpectedNode compressedCurve{"data", "CompressedAnimationCurve", 0, false, 1,
                                       {String("m_Path"), PackedBitVector("m_Times", false, true),
                                        PackedBitVector("m_Values", false, false),
                                        PackedBitVector("m_Slopes", true, true), Leaf("m_PreInfinity", "int"),
                                        Leaf("m_PostInfinity", "int")}};
    const ExpectedNode event{"data", "AnimationEvent", 0, false, 1,
                             {Leaf("time", "float"), String("functionName"), String("data"),
                              PPtrNode("objectReferenceParameter", "PPtr<Object>"), Leaf("floatParameter", "float"),
                              Leaf("messageOptions", "int")}};
    // The name ends up marked twice: on its "Array" child by String and on the field node itself
    // by the lines below.
    ExpectedNode name = String("m_Name");
    name.flags = 1;
    // The object base aligns after its name as well.
    name.aligned = true;
    // The bool takes one byte and is marked aligned, so the lists after it start on a four-byte
    // boundary. The tests that patch stored bytes count on this padding.
    return ExpectedNode{"Base", "AnimationClip", 0, false, 3,
                        {name, Aligned(Leaf("m_Compressed", "bool", 0x10)),
                         Container("m_RotationCurves", "vector", quaternionCurve, 1),
                         Container("m_CompressedRotationCurves", "vector", compressedCurve, 1),
                         Container("m_PositionCurves", "vector", vector3Curve, 1),
                         Container("m_ScaleCurves", "vector", vector3Curve, 1),
                         Container("m_FloatCurves", "vector", floatCurve, 1), Leaf("m_SampleRate", "float"),
                         Leaf("m_WrapMode", "int"), Container("m_Events", "vector", event, 1)}};
}

// Field flags accumulate down the tree (a field inherits the flags of the fields around it).
void ExpectTreeMatches(const TypeTree& actual, const ExpectedNode& expected, std::uint32_t inherited,
                       const std::string& where)
{
    // Builds a path for the failure messages, such as "plain/Base/m_RotationCurves/Array", since
    // the recursion would otherwise not tell which of many nodes called "data" is wrong.
    const std::string at = where + "/" + expected.name;
    EXPECT_EQ(actual.m_Name, expected.name) << at;
    EXPECT_EQ(actual.typeName, expected.type) << at;
    EXPECT_EQ(actual.version, expected.version) << at;
    // Flag 1 on a list is thus expected on everything below it as well, down to the characters of
    // a path. The recursive call passes these flags on without 0x2000, the one checked flag that
    // stays on its own node.
    const std::uint32_t flags = inherited | expected.flags;
    // Differences in flags outside this mask go unnoticed, apart from the align flag, which has
    // its own check because it is not inherited.
    const std::uint32_t checked = 0x1 | 0x10 | 0x2000;
    EXPECT_EQ(actual.fieldFlags & checked, flags & checked) << at;
    EXPECT_EQ((actual.fieldFlags & kAlignBytesFieldFlag) != 0, expected.aligned) << at;
    // Must be an ASSERT: the loop below advances both child lists in step and would run past the
    // end of the shorter one. It leaves just this call, so the siblings further up are still
    // compared.
    ASSERT_EQ(actual.children.size(), expected.children.size()) << at;
    auto child = actual.children.begin();
    for (const ExpectedNode& expectedChild : expected.children)
        ExpectTreeMatches(*child++, expectedChild, flags & ~0x2000u, at);
}

// Gives the tree a reader would get from a file instead of the one built in memory. Writing and
// reading must be told the same version and the same last argument. A failed read is an EXPECT
// because gtest's ASSERT macros cannot be used in a function that returns a value.
TypeTree StoredAndReadBack(const TypeTree& tree)
{
    std::vector<std::uint8_t> stored;
    WriteStoredTypeTree(tree, stored, kCurrentSerializedFileVersion, false);
    TypeTree read;
    const std::uint8_t* cursor = stored.data();
    EXPECT_TRUE(TypeTree::Read(read, cursor, stored.data() + stored.size(), kCurrentSerializedFileVersion, false));
    return read;
}

// One record of every kind with distinct values, pointers given as instance IDs.
void FillSampleClip(AnimationClip& clip)
{
    // The length of this name is relied on elsewhere: a four-byte count and four characters put
    // the compression flag at byte 8 of the stored clip, which two tests patch directly. A name of
    // another length would move it.
    clip.SetName("Wave");
    clip.SetSampleRate(24.0f);
    clip.SetWrapMode(kWrapModePingPong);

    // Each list gets exactly one record, and tests reach it as index 0. The infinite component in
    // the first key's out-slope checks that non-finite slopes survive storage; they are legal,
    // unlike non-finite times.
    QuaternionCurve rotation;
    rotation.path = "Body/Arm";
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf{0, 0, 0, 1}, Quaternionf{1, 2, 3, 4},
                                                   Quaternionf{5, 6, 7, kInf}));
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.5f, Quaternionf{0, 0.6f, 0, 0.8f}));
    rotation.curve.SetPreInfinity(kInfinityRepeat);
    clip.GetRotationCurves().push_back(rotation);

    Vector3Curve position;
    position.path = "Body";
    // A key before zero is kept as it is in an uncompressed clip; the test on the shared block
    // later expects this key to stay first.
    position.curve.AddKey(KeyframeTpl<Vector3f>(-0.25f, Vector3f(1, 2, 3), Vector3f(-1, 0, 1), Vector3f(2, 2, 2)));
    clip.GetPositionCurves().push_back(position);
    Vector3Curve scale;
    // The empty path is a case of its own: the string is stored as a bare count, and the repair
    // test looks for it as '' in the warning.
    scale.path = "";
    scale.curve.AddKey(KeyframeTpl<Vector3f>(2.0f, Vector3f(1, 1, 1)));
    scale.curve.SetPostInfinity(kInfinityPingPong);
    clip.GetScaleCurves().push_back(scale);

    FloatCurve intensity;
    intensity.path = "Lamp";
    intensity.attribute = "m_Intensity";
    intensity.classID = 108;
    intensity.script.SetInstanceID(1234);
    intensity.curve = LinearCurve(0.0f, 0.5f, 1.5f, 8.0f);
    clip.GetFloatCurves().push_back(intensity);

    AnimationEvent later;
    later.time = 1.0f;
    later.functionName = "Footstep";
    later.data = "left";
    later.objectReferenceParameter.SetInstanceID(5678);
    later.floatParameter = 0.75f;
    later.messageOptions = 1;
    // Copied from the other event, so both point to object 5678. The remap test therefore expects
    // that ID twice.
    AnimationEvent earlier = later;
    earlier.time = 0.25f;
    earlier.functionName = "Wave";
    // Stored as given: an unsorted list stays unsorted.
    clip.GetEventsForEditing() = {later, earlier};
}

// Keys are compared for exact equality, so a clip whose rotations went through the lossy codec
// must be compared with an expected clip built with the same rounding, not with its source. The
// size checks are ASSERTs because the loops index both lists; a failure ends this helper but not
// the calling test.
void ExpectSameClip(AnimationClip& read, AnimationClip& written)
{
    EXPECT_STREQ(read.GetName(), written.GetName());
    EXPECT_EQ(read.GetSampleRate(), written.GetSampleRate());
    EXPECT_EQ(read.GetWrapMode(), written.GetWrapMode());
    EXPECT_EQ(read.GetCompressed(), written.GetCompressed());
    ASSERT_EQ(read.GetRotationCurves().size(), written.GetRotationCurves().size());
    for (std::size_t i = 0; i < read.GetRotationCurves().size(); ++i)
    {
        const QuaternionCurve& a = read.GetRotationCurves()[i];
        const QuaternionCurve& b = written.GetRotationCurves()[i];
        EXPECT_EQ(a.path, b.path);
        EXPECT_EQ(a.curve.GetKeys(), b.curve.GetKeys());
        EXPECT_EQ(a.curve.GetPreInfinity(), b.curve.GetPreInfinity());
        // Checked on the read curve alone: whatever the written clip was used for before, the
        // cache of a freshly read curve must stand at infinite time.
        EXPECT_EQ(a.curve.GetCache().time, kInf);
    }
    // Position and scale lists have the same type, so one loop body covers both. The pairs hold
    // pointers, so the lists are not copied, and both pairs need the same type for the braced list
    // to be deduced.
    for (auto lists : {std::pair{&read.GetPositionCurves(), &written.GetPositionCurves()},
                       std::pair{&read.GetScaleCurves(), &written.GetScaleCurves()}})
    {
        ASSERT_EQ(lists.first->size(), lists.second->size());
        for (std::size_t i = 0; i < lists.first->size(); ++i)
        {
            EXPECT_EQ((*lists.first)[i].path, (*lists.second)[i].path);
            EXPECT_EQ((*lists.first)[i].curve.GetKeys(), (*lists.second)[i].curve.GetKeys());
            EXPECT_EQ((*lists.first)[i].curve.GetPostInfinity(), (*lists.second)[i].curve.GetPostInfinity());
        }
    }
    ASSERT_EQ(read.GetFloatCurves().size(), written.GetFloatCurves().size());
    for (std::size_t i = 0; i < read.GetFloatCurves().size(); ++i)
    {
        const FloatCurve& a = read.GetFloatCurves()[i];
        const FloatCurve& b = written.GetFloatCurves()[i];
        EXPECT_EQ(a.path, b.path);
        EXPECT_EQ(a.attribute, b.attribute);
        EXPECT_EQ(a.classID, b.classID);
        EXPECT_EQ(a.script, b.script);
        EXPECT_EQ(a.curve.GetKeys(), b.curve.GetKeys());
    }
    ASSERT_EQ(read.GetEvents().size(), written.GetEvents().size());
    for (std::size_t i = 0; i < read.GetEvents().size(); ++i)
    {
        const AnimationEvent& a = read.GetEvents()[i];
        const AnimationEvent& b = written.GetEvents()[i];
        EXPECT_EQ(a.time, b.time);
        EXPECT_EQ(a.functionName, b.functionName);
        EXPECT_EQ(a.data, b.data);
        EXPECT_EQ(a.objectReferenceParameter, b.objectReferenceParameter);
        EXPECT_EQ(a.floatParameter, b.floatParameter);
        EXPECT_EQ(a.messageOptions, b.messageOptions);
    }
}

// A clip as older versions stored it: the compression flag under its old name, keys
// of time and value only, and no scale curves, float curves, wrap mode or events.
struct OldClipKeyframe
{
    // The type names in these old structs are those of the current tree, so the old data differs
    // from today's in missing and renamed fields and not in the types of the fields it shares.
    float time = 0.0f;
    Quaternionf value{0, 0, 0, 1};
    static const char* GetTypeString() { return "Keyframe"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
    }
};

struct OldClipCurve
{
    std::vector<OldClipKeyframe> keys;
    static const char* GetTypeString() { return "AnimationCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Declares the same version as the current curve. What is old about this curve is its
        // content: there are no infinity modes after the keys.
        transfer.SetClassVersion(2);
        transfer.TransferWithTypeString(keys, "m_Curve", "set", 1);
    }
};

struct OldClipRotationCurve
{
    OldClipCurve curve;
    std::string path;
    static const char* GetTypeString() { return "QuaternionCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};

// Unlike the current clip, which has class version 3, this one sets no version of its own. Its
// Transfer serves both for building the tree (TreeOf) and for writing the bytes (WriteNative), so
// the two cannot disagree.
struct OldClip
{
    std::string name;
    bool useCompression = false;
    std::vector<OldClipRotationCurve> rotations;
    float sampleRate = 0.0f;
    static const char* GetTypeString() { return "AnimationClip"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name", 1);
        // The two aligns sit where the current layout has them. The second pads the one-byte flag,
        // so that the count of the rotation list starts on a four-byte boundary.
        transfer.Align();
        transfer.Transfer(useCompression, "m_UseCompression");
        transfer.Align();
        transfer.Transfer(rotations, "m_RotationCurves", 1);
        transfer.Transfer(sampleRate, "m_SampleRate");
    }
};
} // namespace

TEST(AnimationClipTransfer, TypeTreeIsTheStoredLayout)
{
    // The expected tree is the same on both passes: setting the flag changes which list holds the
    // rotations, not the layout.
    for (bool compressed : {false, true})
    {
        ObjectHandle<AnimationClip> clip = CreateClip();
        clip->SetCompressed(compressed);
        const TypeTree tree = ObjectTreeOf(*clip);
        ExpectTreeMatches(tree, ExpectedClipTree(), 0, compressed ? "compressed" : "plain");
        EXPECT_TRUE(TypeTreesMatch(StoredAndReadBack(tree), tree));
    }
}

TEST(AnimationClipTransfer, EveryReaderReadsWhatTheWriterWrote)
{
    ObjectHandle<AnimationClip> written = CreateClip();
    FillSampleClip(*written);
    const TypeTree tree = ObjectTreeOf(*written);
    const Bytes native = WriteObjectNative(*written);
    // The tree tells the swap where each field begins and how wide it is; without it, characters
    // and packed bytes could not be told from numbers. Reversing bytes inside fields changes no
    // size, which the next assertion confirms.
    const Bytes bigEndian = SwapStoredBytes(tree, native);
    ASSERT_EQ(bigEndian.size(), native.size());
    const TypeTree stored = StoredAndReadBack(tree);

    {
        ObjectHandle<AnimationClip> read = CreateClip();
        // The streamed readers return how many bytes they consumed. Comparing that with the full
        // size catches a reader that gets plausible values but stops early or runs past the end.
        EXPECT_EQ(ReadObjectStreamed<FastBinaryRead>(native, *read), static_cast<std::int64_t>(native.size()));
        ExpectSameClip(*read, *written);
    }
    {
        ObjectHandle<AnimationClip> read = CreateClip();
        EXPECT_EQ(ReadObjectStreamed<FastBinaryReadSwapped>(bigEndian, *read), static_cast<std::int64_t>(native.size()));
        ExpectSameClip(*read, *written);
    }
    // The safe reader is given the stored tree along with the bytes, so it finds fields by their
    // description. It reports no byte count here, and the comparison of the clips is the whole
    // check.
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "safe, big-endian" : "safe, native");
        ObjectHandle<AnimationClip> read = CreateClip();
        ReadObjectSafe(stored, swapped ? bigEndian : native, *read, swapped ? kSwapEndianess : 0u);
        ExpectSameClip(*read, *written);
    }
}

TEST(AnimationClipTransfer, DataFilesInBothByteOrdersWithAndWithoutTypeTrees)
{
    ObjectHandle<AnimationClip> written = CreateClip();
    FillSampleClip(*written);
    // Pointers between files need the persistent manager; here they stay null.
    written->GetFloatCurves()[0].script = PPtr<Object>();
    // The source clip itself is cleared, not a copy, because the callback below compares every
    // clip it is handed with this same object.
    for (AnimationEvent& event : written->GetEventsForEditing())
        event.objectReferenceParameter = PPtr<Object>();

    settings_test::ExpectEveryStoredForm<AnimationClip>(*written,
                                                        [&](AnimationClip& read) { ExpectSameClip(read, *written); });
}

TEST(AnimationClipTransfer, OlderDataKeepsTheFieldsItLacks)
{
    AnimationClip::InitializeClass();
    OldClip old;
    old.name = "Old";
    // Left false so that the keys come from the plain rotation list; the next test covers the flag
    // when it is set.
    old.useCompression = false;
    old.sampleRate = 30.0f;
    OldClipRotationCurve rotation;
    rotation.path = "Spine";
    rotation.curve.keys = {{0.0f, Quaternionf{0, 0, 0, 1}}, {1.0f, Quaternionf{0, 1, 0, 0}}};
    old.rotations.push_back(rotation);
    // The tree is stored in the file next to the data, and that is how the reader can know which
    // fields are absent.
    const TypeTree oldTree = TreeOf(old);
    const Bytes native = WriteNative(old);

    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "native");
        TemporaryFolder folder;
        DataFolderWriter writer;
        SerializedFileWriterSettings settings;
        settings.bigEndian = bigEndian;
        // The object's bytes are handed over in native order on both passes, together with their
        // tree; the byte order of the file is purely a matter of the writer settings. The ID 7 is
        // the one the read below asks for.
        writer.AddFile("mainData", settings).AddObjectData(7, AnimationClip::kClassID, oldTree, native);
        std::string error;
        ASSERT_TRUE(writer.Write(folder.Path(), error)) << error;
        ObjectHandle<AnimationClip> read = settings_test::ReadStoredObject<AnimationClip>(folder / "mainData", 7);
        ASSERT_NE(read, nullptr);
        EXPECT_STREQ(read->GetName(), "Old");
        EXPECT_EQ(read->GetSampleRate(), 30.0f);
        // Fields the data lacks keep the constructor's values.
        EXPECT_EQ(read->GetWrapMode(), kWrapModeDefault);
        EXPECT_TRUE(read->GetEvents().empty());
        ASSERT_EQ(read->GetRotationCurves().size(), 1u);
        const AnimationCurveQuat& curve = read->GetRotationCurves()[0].curve;
        EXPECT_EQ(read->GetRotationCurves()[0].path, "Spine");
        ASSERT_EQ(curve.GetKeyCount(), 2);
        EXPECT_EQ(curve.GetKey(1).value, (Quaternionf{0, 1, 0, 0}));
        // The old keys have no slopes, so they must come out as zeros and not as leftover memory.
        EXPECT_EQ(curve.GetKey(1).inSlope, (Quaternionf{0, 0, 0, 0}));
        EXPECT_EQ(curve.GetPostInfinity(), kInfinityClamp);
    }
}

TEST(AnimationClipTransfer, TheOldNameOfTheCompressionFlagIsRead)
{
    AnimationClip::InitializeClass();
    OldClip old;
    old.name = "Old";
    old.useCompression = true;
    const TypeTree oldTree = StoredAndReadBack(TreeOf(old));
    ObjectHandle<AnimationClip> read = CreateClip();
    // This needs the safe reader: the renamed field can only be recognised by its name in the old
    // tree, and the streamed readers are given no tree.
    ReadObjectSafe(oldTree, WriteNative(old), *read, 0);
    EXPECT_TRUE(read->GetCompressed());
}

TEST(AnimationClipTransfer, ADamagedCompressedRecordCostsOnlyItsOwnKeys)
{
    // The current layout with the flag set and one compressed record of two times but one
    // value: the reader stays in step through the packed vectors to reach the lists after
    // them, and the record's curve is left without keys under its path.
    ObjectHandle<AnimationClip> plain = CreateClip();
    // The plain rotation list is emptied before writing, so that it shrinks to a bare count of
    // zero. The byte offsets used below hold only for that case.
    FillSampleClip(*plain);
    plain->GetRotationCurves().clear();
    const TypeTree tree = ObjectTreeOf(*plain);
    Bytes native = WriteObjectNative(*plain);

    // Rebuild the bytes with the flag set and a compressed record in place of the empty list.
    CompressedAnimationCurve record;
    record.m_Path = "Arm";
    // Two times of 5 bits make 10 bits, which fit in the two bytes given. The damage lies in the
    // counts: one value cannot serve two times. The slopes do not fit either, as three items of 3
    // bits need 9 bits and there is a single byte.
    record.m_Times.m_NumItems = 2;
    record.m_Times.m_BitSize = 5;
    record.m_Times.m_Data.bytes = {0x41, 0x02};
    record.m_Values.m_NumItems = 1;
    record.m_Values.m_Data.bytes = {1, 2, 3, 4};
    record.m_Slopes.m_NumItems = 3;
    record.m_Slopes.m_Data.bytes = {9};
    record.m_Slopes.m_BitSize = 3;
    std::vector<CompressedAnimationCurve> records{record};
    // Writing the vector, not the lone record, puts the element count in front, so these bytes can
    // replace the zero count of the empty list as they stand.
    const Bytes recordBytes = WriteNative(records);
    // Name "Wave" (4 + 4 bytes), flag and padding (4), empty rotation list (4), empty
    // compressed list (4).
    ASSERT_EQ(native[8], 0);
    // Set by hand in the bytes because a clip with the flag set would have its rotations
    // compressed by the writer, which would produce a well-formed record.
    native[8] = 1;
    // The offset is the sum of what comes before: 8 for the name, 4 for the flag with its padding
    // and 4 for the empty plain list.
    const std::size_t compressedAt = 16;
    // Starts at -1 so that the zero checked below can only come from the stored bytes. This guards
    // the offset: if the layout shifts, the test stops here instead of splicing into the wrong
    // place.
    std::int32_t emptyCount = -1;
    std::memcpy(&emptyCount, native.data() + compressedAt, 4);
    ASSERT_EQ(emptyCount, 0);
    native.erase(native.begin() + compressedAt, native.begin() + compressedAt + 4);
    native.insert(native.begin() + compressedAt, recordBytes.begin(), recordBytes.end());
    // Swapped after the splice, so that the new record is covered too. The tree still fits,
    // because it describes element types and not how many elements there are.
    const Bytes bigEndian = SwapStoredBytes(tree, native);

    for (int reader = 0; reader < 3; ++reader)
    {
        SCOPED_TRACE(reader);
        ObjectHandle<AnimationClip> read = CreateClip();
        ReportRecorder reports;
        if (reader == 0)
            EXPECT_EQ(ReadObjectStreamed<FastBinaryRead>(native, *read), static_cast<std::int64_t>(native.size()));
        else if (reader == 1)
            EXPECT_EQ(ReadObjectStreamed<FastBinaryReadSwapped>(bigEndian, *read), static_cast<std::int64_t>(native.size()));
        else
            ReadObjectSafe(StoredAndReadBack(tree), native, *read, 0);
        EXPECT_TRUE(read->GetCompressed());
        // The recorder is created anew for each reader, so each of them must report the record
        // exactly once.
        ASSERT_EQ(reports.Get().size(), 1u);
        EXPECT_EQ(reports.Get()[0].mode & kLogModeError, kLogModeError);
        EXPECT_NE(reports.Get()[0].message.find("'Arm'"), std::string::npos) << reports.Get()[0].message;
        // The source clip doubles as the expected result: flag set, and one curve under "Arm"
        // without keys. Its bytes were taken earlier, so changing it does not affect what the
        // readers get, and it is put back at the end of each pass.
        plain->SetCompressed(true);
        plain->GetRotationCurves() = {QuaternionCurve{"Arm", AnimationCurveQuat()}};
        ExpectSameClip(*read, *plain);
        plain->GetRotationCurves().clear();
        plain->SetCompressed(false);
    }
}

namespace
{
// What the rotation codec gives back for a rotation: the largest component dropped (and
// rebuilt from the others), the next one kept in 9 bits and the other two in 10, each of
// them over -1..1 and truncated.
Quaternionf ThroughRotationCodec(const Quaternionf& q)
{
    // For example, {0, 0.6, 0, 0.8} drops w. The zeros come back slightly negative, x as 255 /
    // 255.5 - 1 = -0.00196 and z as 511 / 511.5 - 1 = -0.00098, y becomes 818 / 511.5 - 1 =
    // 0.5992, and w is rebuilt as about 0.8006.
    const float in[4] = {q.x, q.y, q.z, q.w};
    int largest = 0;
    // The comparison is strict, so on a tie the first component is dropped. {0.5, -0.5, 0.5, 0.5}
    // drops x, and using >= instead would drop w and change the expected bits.
    for (int c = 1; c < 4; ++c)
        if (std::fabs(in[c]) > std::fabs(in[largest]))
            largest = c;
    float out[4] = {};
    float sum = 0.0f;
    for (int c = 0; c < 4; ++c)
    {
        if (c == largest)
            continue;
        // The component after the dropped one, wrapping from w to x, gets the coarser scale. With
        // x dropped, y = -0.5 becomes 0.25 * 511 = 127.75, cut to 127, and returns as -0.5029; z =
        // 0.5 becomes 767 of 1023 and returns as 0.4995.
        const std::uint32_t steps = c == (largest + 1) % 4 ? 511u : 1023u;
        // The float and double steps here are deliberate parts of the calculation: results are
        // compared exactly, and another order or precision could round or truncate to a
        // neighbouring step.
        const double unit = std::clamp((in[c] + 1.0f) * 0.5f, 0.0f, 1.0f);
        const auto quantised = static_cast<std::uint32_t>(unit * steps);
        out[c] = static_cast<float>(quantised) / (static_cast<float>(steps) * 0.5f) - 1.0f;
        sum += out[c] * out[c];
    }
    // In a unit quaternion the largest component is at least 0.5 in size, so the other squares add
    // up to about 0.75 at most and the root stays real. The sign is taken from the input, so q
    // does not come back as -q.
    out[largest] = std::copysign(std::sqrt(1.0f - sum), in[largest]);
    return Quaternionf{out[0], out[1], out[2], out[3]};
}

// What the slope codec gives back for one float of a list: 6 bits over the list's range.
float ThroughSlopeCodec(float value, float start, float range)
{
    // The range must not be zero. With start -2 and range 4, the ends -2 and 2 come back exactly,
    // while 0.5 gives 0.625 * 63 = 39.375, cut to 39, and returns as 39 / 15.75 - 2 = 0.476.
    const float t = std::clamp((value - start) * (1.0f / range), 0.0f, 1.0f);
    const auto quantised = static_cast<std::uint32_t>(static_cast<double>(t) * 63.0);
    return static_cast<float>(quantised) / ((1.0f / range) * 63.0f) + start;
}
} // namespace

TEST(AnimationClipTransfer, ACompressedClipStoresItsRotationsThroughTheCodecAndEveryReaderRebuildsThem)
{
    ObjectHandle<AnimationClip> written = CreateClip();
    FillSampleClip(*written);
    // All three have unit length, and each has another component dropped by the codec: w, then x
    // on a four-way tie, then z with a negative x beside it.
    const Quaternionf values[] = {{0, 0.6f, 0, 0.8f}, {0.5f, -0.5f, 0.5f, 0.5f}, {-0.28f, 0, 0.96f, 0}};
    // The extremes are the 2 in the second slope and the -2 in the third, which give the start -2
    // and the range 4 used for the expected values below.
    const Quaternionf slopes[] = {{0.5f, -1, 0, 0.25f}, {2, 0, -0.75f, 1}, {0, 0, 0, -2}};
    // Path and infinity modes of the sample record are kept. Its keys have to go, because one of
    // them has an infinite slope and no finite range could cover it.
    QuaternionCurve& rotation = written->GetRotationCurves()[0];
    rotation.curve.GetKeysForEditing().clear();
    for (int i = 0; i < 3; ++i)
        rotation.curve.GetKeysForEditing().push_back(
            KeyframeTpl<Quaternionf>(std::array{0.0f, 0.29f, 1.0f}[i], values[i], slopes[i], slopes[i]));
    written->SetCompressed(true);
    const TypeTree tree = ObjectTreeOf(*written);
    const Bytes native = WriteObjectNative(*written);
    EXPECT_TRUE(written->GetCompressed());
    // Also shows that writing leaves the clip's own curves alone: had the first write put rounded
    // keys back, the second could have rounded them again.
    EXPECT_EQ(WriteObjectNative(*written), native) << "every write compresses afresh";

    // Times in truncated hundredths (0.29 s is 28 of them); the in-slopes, equal to the
    // out-slopes, are stored once, over the range -2..2 of all twelve floats.
    ObjectHandle<AnimationClip> expected = CreateClip();
    FillSampleClip(*expected);
    expected->SetCompressed(true);
    AnimationCurveQuat::KeyframeContainer& keys = expected->GetRotationCurves()[0].curve.GetKeysForEditing();
    keys.clear();
    for (int i = 0; i < 3; ++i)
    {
        // Reads the four components through a pointer to x, which relies on x, y, z and w lying
        // next to each other in that order.
        const float* s = &slopes[i].x;
        const Quaternionf slope{ThroughSlopeCodec(s[0], -2, 4), ThroughSlopeCodec(s[1], -2, 4),
                                ThroughSlopeCodec(s[2], -2, 4), ThroughSlopeCodec(s[3], -2, 4)};
        // The float 0.29 lies just below 0.29, so a hundred times it falls short of 29 and
        // truncates to 28. The expected time is built as 28 * 0.01f, in floats, to match the
        // reader exactly.
        keys.push_back(KeyframeTpl<Quaternionf>(static_cast<float>(std::array{0, 28, 100}[i]) * 0.01f,
                                                ThroughRotationCodec(values[i]), slope, slope));
    }

    const Bytes bigEndian = SwapStoredBytes(tree, native);
    for (int reader = 0; reader < 3; ++reader)
    {
        SCOPED_TRACE(reader);
        ObjectHandle<AnimationClip> read = CreateClip();
        if (reader == 0)
            EXPECT_EQ(ReadObjectStreamed<FastBinaryRead>(native, *read), static_cast<std::int64_t>(native.size()));
        else if (reader == 1)
            EXPECT_EQ(ReadObjectStreamed<FastBinaryReadSwapped>(bigEndian, *read),
                      static_cast<std::int64_t>(native.size()));
        else
            ReadObjectSafe(StoredAndReadBack(tree), native, *read, 0);
        ExpectSameClip(*read, *expected);
    }

    // Read as a plain clip (flag byte after the name "Wave" cleared), the plain rotation
    // list is empty and the compressed one is dropped.
    Bytes asPlain = native;
    ASSERT_EQ(asPlain[8], 1);
    // With the flag cleared, the bytes still contain the compressed list. The reader has to step
    // over it to stay in place for the lists that follow.
    asPlain[8] = 0;
    ObjectHandle<AnimationClip> plain = CreateClip();
    ReadObjectStreamed<FastBinaryRead>(asPlain, *plain);
    EXPECT_FALSE(plain->GetCompressed());
    EXPECT_TRUE(plain->GetRotationCurves().empty());
    // The position curve is stored after the compressed list, so finding it shows that the dropped
    // list was read through to its end.
    EXPECT_EQ(plain->GetPositionCurves().size(), 1u);
}

TEST(AnimationClipTransfer, CompressingNegativeTimesLogsOnceAndShiftsTheCurvesToZero)
{
    ObjectHandle<AnimationClip> written = CreateClip("Early");
    written->SetCompressed(true);
    for (float first : {-0.5f, -0.25f})
    {
        QuaternionCurve record;
        // The threshold just tells the two passes apart: -0.5 becomes "A" and -0.25 becomes "B".
        record.path = first < -0.3f ? "A" : "B";
        record.curve.AddKey(KeyframeTpl<Quaternionf>(first, Quaternionf{0, 0, 0, 1}));
        record.curve.AddKey(KeyframeTpl<Quaternionf>(0.5f, Quaternionf{0, 0, 0, 1}));
        written->GetRotationCurves().push_back(record);
    }
    ReportRecorder reports;
    const Bytes native = WriteObjectNative(*written);
    // Two curves start before zero, yet one message is expected: it is given per clip and write,
    // not per curve.
    ASSERT_EQ(reports.Get().size(), 1u);
    EXPECT_EQ(reports.Get()[0].message,
              "Animation Clip Early contains negative time keys. This may cause your animation to look wrong, as "
              "negative time keys are not supported in compressed animation clips!");
    // The mask leaves the three severity bits, so this demands a plain log entry that is neither a
    // warning nor an error.
    EXPECT_EQ(reports.Get()[0].mode & (kLogModeLog | kLogModeError | kLogModeWarning), kLogModeLog);
    EXPECT_EQ(reports.Get()[0].context, written.get());

    ObjectHandle<AnimationClip> read = CreateClip();
    ReadObjectStreamed<FastBinaryRead>(native, *read);
    ASSERT_EQ(read->GetRotationCurves().size(), 2u);
    // Each curve is shifted by its own first key, not by the earliest key of the clip: A ends at
    // 0.5 + 0.5 = 1.0 and B at 0.5 + 0.25 = 0.75. The timing between the two curves therefore
    // changes.
    const struct
    {
        std::size_t curve;
        float lastTime;
    } cases[] = {{0, 1.0f}, {1, 0.75f}};
    for (const auto& c : cases)
    {
        const AnimationCurveQuat& curve = read->GetRotationCurves()[c.curve].curve;
        ASSERT_EQ(curve.GetKeyCount(), 2);
        EXPECT_EQ(curve.GetKey(0).time, 0.0f);
        // The time comes back as a number of hundredths times 0.01f, so it need not be the exact
        // float; the zero above is exact.
        EXPECT_FLOAT_EQ(curve.GetKey(1).time, c.lastTime);
    }
}

TEST(AnimationClipTransfer, RemapVisitsOnlyTheScriptAndTheEventObject)
{
    struct Recorder : PPtrRemapFunctor
    {
        std::vector<std::pair<std::int32_t, std::uint32_t>> visits;
        std::int32_t Remap(std::int32_t instanceID, std::uint32_t fieldFlags) override
        {
            visits.push_back({instanceID, fieldFlags});
            // Returning a different ID lets the test see that the result is written back into the
            // clip, and not merely that the pointer was visited.
            return instanceID + 1;
        }
    } recorder;
    ObjectHandle<AnimationClip> clip = CreateClip();
    FillSampleClip(*clip);
    PPtrRemapTransfer remap(recorder, true);
    clip->VirtualTransfer(remap);
    // One script and two events. The order is that of the stored fields, with float curves before
    // events.
    ASSERT_EQ(recorder.visits.size(), 3u);
    EXPECT_EQ(recorder.visits[0].first, 1234);
    EXPECT_EQ(recorder.visits[1].first, 5678);
    EXPECT_EQ(recorder.visits[2].first, 5678);
    for (const auto& visit : recorder.visits)
        EXPECT_EQ(visit.second & kHideInEditorFieldFlag, kHideInEditorFieldFlag);
    EXPECT_EQ(clip->GetFloatCurves()[0].script.GetInstanceID(), 1235);
    // This is the second event, which shares its object with the first. Each pointer is remapped
    // on its own, so the shared ID goes up by one and not by two.
    EXPECT_EQ(clip->GetEvents()[1].objectReferenceParameter.GetInstanceID(), 5679);
}

TEST(AnimationClipTransfer, KeysEvaluationCannotOrderAreRepairedAfterReading)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ObjectHandle<AnimationClip> written = CreateClip("Broken");
    FillSampleClip(*written);
    // Set again because FillSampleClip renames the clip to "Wave". The warnings take the name from
    // the stored bytes, so it must be right before the write.
    written->SetName("Broken");
    AnimationCurve& floats = written->GetFloatCurves()[0].curve;
    // Assigned straight to the key array, since this is a way to get unordered and non-finite
    // times into a curve. This one needs both repairs: two times to drop, and a 2 ahead of the 1s
    // to sort.
    floats.GetKeysForEditing() = {Keyframe(2.0f, 2.0f), Keyframe(nan, 9.0f), Keyframe(1.0f, 1.0f),
                                  Keyframe(kInf, 9.0f), Keyframe(1.0f, 1.5f)};
    // A key at 3 goes in front of the existing one at 2. All times are finite, so this curve needs
    // sorting alone.
    KeyframeTpl<Vector3f> late(3.0f, Vector3f(3, 3, 3));
    written->GetScaleCurves()[0].curve.GetKeysForEditing().insert(
        written->GetScaleCurves()[0].curve.GetKeysForEditing().begin(), late);
    const Bytes native = WriteObjectNative(*written);

    ReportRecorder reports;
    ObjectHandle<AnimationClip> read = CreateClip();
    ReadObjectStreamed<FastBinaryRead>(native, *read);
    // Non-finite times dropped, the rest sorted stably (the two keys at 1 keep their order).
    EXPECT_EQ(read->GetFloatCurves()[0].curve.GetKeys(),
              (AnimationCurve::KeyframeContainer{Keyframe(1.0f, 1.0f), Keyframe(1.0f, 1.5f), Keyframe(2.0f, 2.0f)}));
    EXPECT_EQ(read->GetScaleCurves()[0].curve.GetKey(0).time, 2.0f);
    // One warning per repair and curve, naming the clip and the path; events stay unsorted.
    ASSERT_EQ(reports.Get().size(), 3u);
    for (const LoggedReport& report : reports.Get())
    {
        EXPECT_NE(report.message.find("Broken"), std::string::npos);
        EXPECT_EQ(LogKindFromMode(report.mode), kLogKindWarning);
    }
    // Lists in stored order: the scale curve (path "") before the float curve.
    EXPECT_NE(reports.Get()[0].message.find("''"), std::string::npos);
    EXPECT_NE(reports.Get()[1].message.find("'Lamp'"), std::string::npos);
    EXPECT_NE(reports.Get()[2].message.find("'Lamp'"), std::string::npos);
    EXPECT_EQ(read->GetEvents()[0].time, 1.0f);

    // Well-formed clips read without a report.
    ObjectHandle<AnimationClip> good = CreateClip();
    FillSampleClip(*good);
    // Created before the clip is written as well as read, so a report from either step would show
    // up here.
    ReportRecorder quiet;
    ObjectHandle<AnimationClip> goodRead = CreateClip();
    ReadObjectStreamed<FastBinaryRead>(WriteObjectNative(*good), *goodRead);
    EXPECT_TRUE(quiet.Get().empty());
}

// The native fast reader puts every key array of a clip in one shared block. Editing a
// curve afterwards must move its keys out of the block, copies and moved curves must
// keep their keys, and every array and the block must be freed exactly once (the
// sanitizers check that part), also when a curve outlives its clip.
TEST(AnimationClipTransfer, AClipReadInOneBlockKeepsItsKeysThroughEditsAndFreesThemOnce)
{
    ObjectHandle<AnimationClip> written = CreateClip();
    FillSampleClip(*written);
    // Adds curves of 5, 6 and 7 keys behind the sample's "Lamp" record, so Bone0, Bone1 and Bone2
    // are at indices 1, 2 and 3. The values are c * 10 + k, which makes a key that ended up in the
    // wrong curve visible.
    for (int c = 0; c < 3; ++c)
    {
        FloatCurve record;
        record.path = "Bone" + std::to_string(c);
        record.attribute = "m_Value";
        record.classID = 108;
        for (int k = 0; k < 5 + c; ++k)
            record.curve.AddKey(Keyframe(0.25f * static_cast<float>(k), static_cast<float>(c * 10 + k), 1.0f, -1.0f));
        written->GetFloatCurves().push_back(record);
    }
    const Bytes native = WriteObjectNative(*written);
    // Asks the key array's allocator for its block; null means the array is on the heap. The
    // checks below use this to follow where each curve's keys live.
    auto blockOf = [](const auto& curve) { return curve.GetKeys().get_allocator().GetBlock(); };

    // Declared outside the scope of the clip so that it is destroyed after it, with keys still in
    // the clip's block at that moment.
    AnimationCurve outlivesItsClip;
    {
        ObjectHandle<AnimationClip> read = CreateClip();
        // A second read into the same clip gives the first block back.
        for (int pass = 0; pass < 2; ++pass)
            ReadObjectStreamed<FastBinaryRead>(native, *read);
        ExpectSameClip(*read, *written);
        AnimationClip::FloatCurves& floats = read->GetFloatCurves();
        SharedArrayBlock* block = blockOf(floats[0].curve);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(blockOf(read->GetRotationCurves()[0].curve), block);
        EXPECT_EQ(blockOf(read->GetPositionCurves()[0].curve), block);
        EXPECT_EQ(blockOf(read->GetScaleCurves()[0].curve), block);
        for (const FloatCurve& record : floats)
        {
            EXPECT_EQ(blockOf(record.curve), block);
            EXPECT_TRUE(block->Contains(record.curve.GetKeys().data()));
        }

        // A key added to a curve whose array is full moves the array to the heap.
        const Keyframe added(5.0f, 7.0f);
        // The new time 5 lies after the curve's last key at 1, so the key goes to index 5, behind
        // the existing five.
        ASSERT_EQ(floats[1].curve.AddKey(added), 5);
        EXPECT_EQ(blockOf(floats[1].curve), nullptr);
        AnimationCurve::KeyframeContainer expected = written->GetFloatCurves()[1].curve.GetKeys();
        expected.push_back(added);
        EXPECT_EQ(floats[1].curve.GetKeys(), expected);

        // A copy starts on the heap; the original stays in the block.
        const AnimationCurve copy = floats[2].curve;
        EXPECT_EQ(blockOf(copy), nullptr);
        EXPECT_EQ(copy.GetKeys(), written->GetFloatCurves()[2].curve.GetKeys());
        EXPECT_EQ(blockOf(floats[2].curve), block);

        // Growing the list moves the records, whose arrays stay where they are.
        const Keyframe* before = floats[3].curve.GetKeys().data();
        // One more than the capacity forces the list to reallocate, so its records are certain to
        // be moved. A record that was copied instead would show another data pointer below.
        floats.resize(floats.capacity() + 1);
        EXPECT_EQ(floats[3].curve.GetKeys().data(), before);

        // A component set on a read position curve merges into its keys: the union of the
        // key times, the new component's values at its own keys.
        read->SetCurve("Body", 4, PPtr<Object>(), "m_LocalPosition.y", &copy);
        const AnimationCurveVec3& position = read->GetPositionCurves()[0].curve;
        // The position curve had one key at -0.25 and the copy has six from 0 to 1.25, none at the
        // same time, which makes seven. Index 2 of the result is therefore index 1 of the copy:
        // time 0.25, value 11.
        ASSERT_EQ(position.GetKeyCount(), 1 + copy.GetKeyCount());
        EXPECT_EQ(position.GetKey(0).time, -0.25f);
        EXPECT_EQ(position.GetKey(0).value.x, 1.0f);
        EXPECT_EQ(position.GetKey(2).time, copy.GetKey(1).time);
        EXPECT_EQ(position.GetKey(2).value.y, copy.GetKey(1).value);

        // Moving hands over the array itself, so the curve outside now has its keys in the block
        // of a clip that is about to go.
        outlivesItsClip = std::move(floats[3].curve);
        EXPECT_EQ(blockOf(outlivesItsClip), block);
    }
    // The block lives on for the curve that still uses it.
    EXPECT_EQ(outlivesItsClip.GetKeys(), written->GetFloatCurves()[3].curve.GetKeys());
    // Works as an edit after the clip is gone: the seven old keys must be copied out of the block
    // to the heap, with the new one last at index 7.
    EXPECT_EQ(outlivesItsClip.AddKey(Keyframe(9.0f, 1.0f)), 7);
    EXPECT_EQ(outlivesItsClip.GetKey(5), written->GetFloatCurves()[3].curve.GetKey(5));
    EXPECT_EQ(blockOf(outlivesItsClip), nullptr);

    // The reader that swaps bytes fills arrays key by key, without a block.
    ObjectHandle<AnimationClip> swapped = CreateClip();
    // The swapped bytes come from the same clip, so the result must match although its arrays are
    // allocated in a different way.
    ReadObjectStreamed<FastBinaryReadSwapped>(SwapStoredBytes(ObjectTreeOf(*written), native), *swapped);
    ExpectSameClip(*swapped, *written);
    EXPECT_EQ(blockOf(swapped->GetFloatCurves()[0].curve), nullptr);
}

TEST(AnimationClipTransfer, TheDataWriterWritesClipsFromTheirJsonDescription)
{
    // Fields left out of the description, among them the compression flag and the rotation, scale
    // and float lists, are still part of the stored layout and have to be filled in by the writer.
    const nlohmann::ordered_json description = nlohmann::ordered_json::parse(R"({"files": {"mainData": {
        "bigEndian": true,
        "objects": [{"pathID": 2, "class": "AnimationClip", "values": {
            "m_Name": "Spin", "m_SampleRate": 30, "m_WrapMode": 2,
            "m_PositionCurves": {"Array": [{"curve": {"m_Curve": {"Array": [
                    {"time": 0, "value": {"x": 0, "y": 1, "z": 0}, "inSlope": {"x": 0, "y": 0, "z": 0},
                     "outSlope": {"x": 0, "y": 0, "z": 0}},
                    {"time": 2, "value": {"x": 4, "y": 1, "z": 0}, "inSlope": {"x": 0, "y": 0, "z": 0},
                     "outSlope": {"x": 0, "y": 0, "z": 0}}]},
                "m_PreInfinity": 2, "m_PostInfinity": 1}, "path": "Tower"}]},
            "m_Events": {"Array": [{"time": 2.5, "functionName": "Ping", "data": "", "objectReferenceParameter":
                {"m_FileID": 0, "m_PathID": 0}, "floatParameter": 0.5, "messageOptions": 0}]}}}]}}})");
    TemporaryFolder folder;
    std::string error;
    ASSERT_TRUE(WriteDataFolderFromJson(description, folder.Path(), error)) << error;
    ObjectHandle<AnimationClip> read = settings_test::ReadStoredObject<AnimationClip>(folder / "mainData", 2);
    ASSERT_NE(read, nullptr);
    read->AwakeAfterLoad(AwakeMode::FromFile);
    EXPECT_STREQ(read->GetName(), "Spin");
    EXPECT_EQ(read->GetSampleRate(), 30.0f);
    EXPECT_EQ(read->GetWrapMode(), kWrapModeLoop);
    ASSERT_EQ(read->GetPositionCurves().size(), 1u);
    EXPECT_EQ(read->GetPositionCurves()[0].path, "Tower");
    // Time 1 is halfway between the keys at 0 and 2, and all slopes are zero, so the curve passes
    // through the mean: x = (0 + 4) / 2 = 2, with y unchanged at 1.
    EXPECT_EQ(read->GetPositionCurves()[0].curve.Evaluate(1.0f), Vector3f(2, 1, 0));
    // The event at 2.5 comes after the last key at 2 and stretches the range to its own time.
    EXPECT_EQ(read->GetRange(), AnimationClip::Range(0.0f, 2.5f));
    // The clip loops, so with wrapping taken into account it has no end.
    EXPECT_EQ(read->GetRangeWithWrap(), AnimationClip::Range(0.0f, kInf));
}

TEST(AnimationClipTransfer, TheDataWriterStoresAClipDescribedCompressedThroughTheEngineCodec)
{
    // Described plainly with the flag set, beside another clip.
    const nlohmann::ordered_json description = nlohmann::ordered_json::parse(R"({"files": {"mainData": {
        "objects": [{"pathID": 2, "class": "AnimationClip", "values": {"m_Name": "Other"}},
                    {"pathID": 3, "class": "AnimationClip", "values": {
            "m_Name": "Turn", "m_Compressed": true,
            "m_RotationCurves": {"Array": [{"curve": {"m_Curve": {"Array": [
                    {"time": 0, "value": {"x": 0, "y": 0.6, "z": 0, "w": 0.8},
                     "inSlope": {"x": 0.5, "y": 0, "z": 0, "w": 0}, "outSlope": {"x": 0.5, "y": 0, "z": 0, "w": 0}},
                    {"time": 0.29, "value": {"x": 0, "y": 0, "z": 0, "w": 1},
                     "inSlope": {"x": 0, "y": 0, "z": -1, "w": 0}, "outSlope": {"x": 0, "y": 0, "z": -1, "w": 0}}]},
                "m_PreInfinity": 2, "m_PostInfinity": 2}, "path": "Head"}]},
            "m_Events": {"Array": [{"time": 0.1, "functionName": "Nod", "data": "", "objectReferenceParameter":
                {"m_FileID": 0, "m_PathID": 2}, "floatParameter": 0, "messageOptions": 0}]}}}]}}})");
    // Called before the folder is written, because the description below sets the compression
    // flag; the test above, with a plain clip, does without it.
    RegisterClipDescription();
    TemporaryFolder folder;
    std::string error;
    ASSERT_TRUE(WriteDataFolderFromJson(description, folder.Path(), error)) << error;
    // The clip is the second object in the file, so this also checks that it is found behind
    // another one. Its event refers to the first object by path ID 2.
    ObjectHandle<AnimationClip> read = settings_test::ReadStoredObject<AnimationClip>(folder / "mainData", 3);
    ASSERT_NE(read, nullptr);

    // The same clip compressed by the engine in memory and read back.
    ObjectHandle<AnimationClip> engine = CreateClip();
    QuaternionCurve rotation;
    rotation.path = "Head";
    // Has to repeat the numbers of the description exactly, since the two clips are compared key
    // by key without tolerance.
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf{0, 0.6f, 0, 0.8f}, Quaternionf{0.5f, 0, 0, 0},
                                                   Quaternionf{0.5f, 0, 0, 0}));
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.29f, Quaternionf{0, 0, 0, 1}, Quaternionf{0, 0, -1, 0},
                                                   Quaternionf{0, 0, -1, 0}));
    engine->GetRotationCurves().push_back(rotation);
    engine->SetCompressed(true);
    ObjectHandle<AnimationClip> expected = CreateClip();
    // The expected keys come from the engine's own write and read, so this test proves that both
    // routes agree. Whether the rounding itself is right is the matter of the codec test above.
    ReadObjectStreamed<FastBinaryRead>(WriteObjectNative(*engine), *expected);

    EXPECT_TRUE(read->GetCompressed());
    ASSERT_EQ(read->GetRotationCurves().size(), 1u);
    EXPECT_EQ(read->GetRotationCurves()[0].path, "Head");
    EXPECT_EQ(read->GetRotationCurves()[0].curve.GetKeys(), expected->GetRotationCurves()[0].curve.GetKeys());
    // The time 0.29 became 28 whole hundredths. This shows that the keys really went through
    // compression, as a plainly stored clip would return 0.29.
    EXPECT_FLOAT_EQ(read->GetRotationCurves()[0].curve.GetKey(1).time, 0.28f);
    // Events are stored after the rotation lists, so they would be misread if the compressed
    // records had the wrong length.
    ASSERT_EQ(read->GetEvents().size(), 1u);
    EXPECT_EQ(read->GetEvents()[0].functionName, "Nod");
}
