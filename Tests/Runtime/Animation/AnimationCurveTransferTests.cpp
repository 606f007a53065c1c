// The stored form of curves of all three value types: their type tree, their bytes, and
// round trips through the writer, both fast readers and the converting reader, each read
// leaving the curve with nothing cached.

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tools/DataWriter/StoredTypeTreeWriter.h"
#include "Tests/Runtime/Animation/CurveTestValues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
// Declared without a body, so only the three specializations below can be used; a call with
// another value type fails at link time.
template <class T>
T SampleValue(float seed);
template <>
float SampleValue(float seed)
{
    return seed;
}
template <>
Vector3f SampleValue(float seed)
{
    // Seed 1.25 gives (1.25, -2.5, 1.75), so components that change places are noticed. An
    // infinite seed gives infinities of either sign but no NaN, which would never compare equal.
    return {seed, -2.0f * seed, seed + 0.5f};
}
template <>
Quaternionf SampleValue(float seed)
{
    // Seed 1.25 gives (1.25, 0.625, -1.25, 2.25). This is generally not of unit length; the tests
    // compare stored numbers, not rotations.
    return {seed, 0.5f * seed, -seed, 1.0f + seed};
}

// The pointer only selects the overload and is never dereferenced, so callers can pass a null T*.
const char* ValueTypeName(float*)
{
    return "float";
}
const char* ValueTypeName(Vector3f*)
{
    return "Vector3f";
}
const char* ValueTypeName(Quaternionf*)
{
    return "Quaternionf";
}

// Three keys with distinct bit patterns everywhere, a stepped slope and unusual modes,
// so lost fields, swapped bytes and dropped modes all show.
template <class T>
AnimationCurveTpl<T> SampleCurve()
{
    AnimationCurveTpl<T> curve;
    curve.AddKey(KeyframeTpl<T>(-1.5f, SampleValue<T>(1.25f), SampleValue<T>(0.125f), SampleValue<T>(-2.0f)));
    curve.AddKey(KeyframeTpl<T>(0.75f, SampleValue<T>(-3.5f), SampleValue<T>(7.0f), SampleValue<T>(kInf)));
    curve.AddKey(KeyframeTpl<T>(3.0f, SampleValue<T>(1e-3f), SampleValue<T>(-0.0625f), SampleValue<T>(2.5f)));
    curve.SetPreInfinity(kInfinityRepeat);
    curve.SetPostInfinity(kInfinityPingPong);
    return curve;
}

// A curve whose cache holds a segment, to see the reader forget it.
template <class T>
AnimationCurveTpl<T> CachedDestination()
{
    AnimationCurveTpl<T> curve;
    // Two keys against the three of SampleCurve: a reader that appended to the old keys, or left
    // them in place, would fail the key comparison.
    curve.AddKey(KeyframeTpl<T>(0.0f, SampleValue<T>(1.0f)));
    curve.AddKey(KeyframeTpl<T>(1.0f, SampleValue<T>(2.0f)));
    // The result is dropped; the call is made to fill the cache with the segment from 0 to 1.
    curve.Evaluate(0.5f);
    return curve;
}

// Call this before evaluating the curve that was read, because an evaluation fills the cache
// again. Time kInf with index 0 is the state of an empty cache.
template <class T>
void ExpectSameCurve(const AnimationCurveTpl<T>& read, const AnimationCurveTpl<T>& expected)
{
    EXPECT_TRUE(read.GetKeys() == expected.GetKeys());
    EXPECT_EQ(read.GetPreInfinity(), expected.GetPreInfinity());
    EXPECT_EQ(read.GetPostInfinity(), expected.GetPostInfinity());
    EXPECT_EQ(read.GetCache().time, kInf);
    EXPECT_EQ(read.GetCache().index, 0);
}

// The index is not checked, so it must be below the number of children. The result refers into the
// node, which has to outlive it.
const TypeTree& Child(const TypeTree& node, std::size_t index)
{
    auto it = node.children.begin();
    std::advance(it, index);
    return *it;
}

// The tree as a data file stores it and the reader takes it back.
TypeTree ThroughStoredForm(const TypeTree& tree)
{
    std::vector<std::uint8_t> stored;
    WriteStoredTypeTree(tree, stored, kCurrentSerializedFileVersion, false);
    TypeTree read;
    const std::uint8_t* cursor = stored.data();
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. After a failed read the caller still gets the tree, and its own checks go on.
    EXPECT_TRUE(TypeTree::Read(read, cursor, stored.data() + stored.size(), kCurrentSerializedFileVersion, false));
    return read;
}

// An older layout: keys of time and value only, and no post-infinity field.
struct OldKey
{
    float time = 0.0f;
    float value = 0.0f;
    // The same type name as today's key, so the converting reader meets a familiar type that
    // merely has fewer fields.
    static const char* GetTypeString() { return "Keyframe"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
    }
};

struct OldCurve
{
    std::vector<OldKey> keys;
    int preInfinity = 0;
    static const char* GetTypeString() { return "AnimationCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The same version that the current curve's tree carries, so the two layouts differ in
        // their fields and not in their version number.
        transfer.SetClassVersion(2);
        transfer.TransferWithTypeString(keys, "m_Curve", "set", kHideInEditorFieldFlag);
        transfer.Transfer(preInfinity, "m_PreInfinity", kHideInEditorFieldFlag);
    }
};
} // namespace

// Holds no state; it exists so that each typed test runs once per type in CurveValueTypes.
template <class T>
class AnimationCurveTransfer : public testing::Test
{
};

using CurveValueTypes = testing::Types<float, Vector3f, Quaternionf>;
TYPED_TEST_SUITE(AnimationCurveTransfer, CurveValueTypes);

TYPED_TEST(AnimationCurveTransfer, TypeTreeNamesEveryField)
{
    typedef TypeParam T;
    const TypeTree tree = TreeOf<AnimationCurveTpl<T>>();
    EXPECT_EQ(tree.typeName, "AnimationCurve");
    EXPECT_EQ(tree.version, 2);
    // Fatal, because the loop below indexes three children without a range check.
    ASSERT_EQ(tree.children.size(), 3u);
    const char* names[] = {"m_Curve", "m_PreInfinity", "m_PostInfinity"};
    const char* typeNames[] = {"set", "int", "int"};
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Child(tree, i).m_Name, names[i]);
        EXPECT_EQ(Child(tree, i).typeName, typeNames[i]);
        EXPECT_EQ(Child(tree, i).fieldFlags & kHideInEditorFieldFlag, kHideInEditorFieldFlag);
    }

    // Two levels down: the first child of the curve is the "set", whose first child is the array
    // with its "size" and "data" nodes.
    const TypeTree& array = Child(Child(tree, 0), 0);
    EXPECT_EQ(array.typeName, "Array");
    ASSERT_EQ(array.children.size(), 2u);
    EXPECT_EQ(Child(array, 0).m_Name, "size");
    const TypeTree& key = Child(array, 1);
    EXPECT_EQ(key.m_Name, "data");
    EXPECT_EQ(key.typeName, "Keyframe");
    // Equality with sizeof means that a key is stored without gaps, 16 bytes for a float curve.
    // Comparing and copying keys as one run of bytes depends on it.
    EXPECT_EQ(key.byteCount, static_cast<std::int32_t>(sizeof(KeyframeTpl<T>)));
    const char* keyFields[] = {"time", "value", "inSlope", "outSlope"};
    ASSERT_EQ(key.children.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
    {
        const TypeTree& field = Child(key, i);
        EXPECT_EQ(field.m_Name, keyFields[i]);
        EXPECT_EQ(field.typeName, i == 0 ? "float" : ValueTypeName(static_cast<T*>(nullptr)));
        // Field 0 is the time, a plain float for all curves. The other three carry the flag only
        // when T is a vector or quaternion.
        const bool valueType = i != 0 && !std::is_same_v<T, float>;
        EXPECT_EQ((field.fieldFlags & kValueTypeFieldFlag) != 0, valueType) << keyFields[i];
    }
}

TYPED_TEST(AnimationCurveTransfer, EveryBackEndReadsWhatTheWriterWrote)
{
    typedef TypeParam T;
    AnimationCurveTpl<T> written = SampleCurve<T>();
    const TypeTree tree = TreeOf<AnimationCurveTpl<T>>();
    const Bytes native = WriteNative(written);

    // Count, the keys as consecutive floats, both modes.
    const std::size_t keyBytes = 3 * sizeof(KeyframeTpl<T>);
    // For float keys this is 4 + 3 * 16 + 8 = 60 bytes. It is fatal because the copies below read
    // at these offsets.
    ASSERT_EQ(native.size(), 4 + keyBytes + 8);
    std::int32_t count = 0;
    std::memcpy(&count, native.data(), 4);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::memcmp(native.data() + 4, written.GetKeys().data(), keyBytes), 0);
    std::int32_t modes[2];
    std::memcpy(modes, native.data() + 4 + keyBytes, 8);
    EXPECT_EQ(modes[0], kInfinityRepeat);
    EXPECT_EQ(modes[1], kInfinityPingPong);

    // Swapping needs the tree, since the raw bytes do not tell where one field ends and the next
    // begins.
    const Bytes bigEndian = SwapStoredBytes(tree, native);
    ASSERT_EQ(bigEndian.size(), native.size());
    // The count 3 is now stored as 00 00 00 03, its low byte last. This presumes that the machine
    // running the test is little-endian.
    EXPECT_EQ(bigEndian[3], 3);
    // The first key's time, -1.5, as a big-endian float.
    EXPECT_EQ(bigEndian[4], 0xBF);
    EXPECT_EQ(bigEndian[5], 0xC0);

    AnimationCurveTpl<T> fast = CachedDestination<T>();
    // The returned count must equal the stored size, so a reader that stops short of the last mode
    // or runs past it is noticed.
    EXPECT_EQ(ReadStreamed<FastBinaryRead>(native, fast), static_cast<std::int64_t>(native.size()));
    ExpectSameCurve(fast, written);

    AnimationCurveTpl<T> fastSwapped = CachedDestination<T>();
    EXPECT_EQ(ReadStreamed<FastBinaryReadSwapped>(bigEndian, fastSwapped), static_cast<std::int64_t>(native.size()));
    ExpectSameCurve(fastSwapped, written);

    // The converting reader gets the tree after a trip through its stored form, as it would from a
    // data file, so the match is checked before the tree is used.
    const TypeTree stored = ThroughStoredForm(tree);
    EXPECT_TRUE(TypeTreesMatch(stored, tree));
    AnimationCurveTpl<T> safe = CachedDestination<T>();
    ReadSafe(stored, native, safe);
    ExpectSameCurve(safe, written);

    AnimationCurveTpl<T> safeSwapped = CachedDestination<T>();
    ReadSafe(stored, bigEndian, safeSwapped, kSwapEndianess);
    ExpectSameCurve(safeSwapped, written);
}

TYPED_TEST(AnimationCurveTransfer, CurveWithoutKeysRoundTrips)
{
    typedef TypeParam T;
    AnimationCurveTpl<T> written;
    const Bytes native = WriteNative(written);
    // A zero count and two modes of 4 bytes each: 4 + 0 + 8. The destination starts with two keys,
    // which the read has to remove.
    EXPECT_EQ(native.size(), 12u);
    AnimationCurveTpl<T> read = CachedDestination<T>();
    ReadStreamed<FastBinaryRead>(native, read);
    ExpectSameCurve(read, written);
}

// Not a typed test, because OldKey stores its value as a float and so fits only the float curve.
TEST(AnimationCurveTransfer, SafeReaderTakesKeysOfAnOlderLayoutFieldByField)
{
    OldCurve old;
    old.keys = {{0.5f, 2.0f}, {1.5f, -4.0f}};
    old.preInfinity = kInfinityPingPong;
    const TypeTree oldTree = ThroughStoredForm(TreeOf<OldCurve>());
    const Bytes native = WriteNative(old);
    const Bytes bigEndian = SwapStoredBytes(oldTree, native);

    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "big-endian" : "native");
        AnimationCurve curve = CachedDestination<float>();
        // Differs from the ping-pong mode stored as pre-infinity, so a reader that put that value
        // into both fields would be caught.
        curve.SetPostInfinity(kInfinityRepeat);
        // Evaluated again after the mode change, so the cache is filled when the read begins,
        // whatever the setter did to it.
        curve.Evaluate(0.5f);
        ReadSafe(oldTree, swapped ? bigEndian : native, curve, swapped ? kSwapEndianess : 0u);
        ASSERT_EQ(curve.GetKeyCount(), 2);
        // Slopes the data lacks stay as new keys have them.
        EXPECT_EQ(curve.GetKey(0), Keyframe(0.5f, 2.0f, 0, 0));
        EXPECT_EQ(curve.GetKey(1), Keyframe(1.5f, -4.0f, 0, 0));
        EXPECT_EQ(curve.GetPreInfinity(), kInfinityPingPong);
        // A mode the data lacks keeps the value the curve had.
        EXPECT_EQ(curve.GetPostInfinity(), kInfinityRepeat);
        EXPECT_EQ(curve.GetCache().time, kInf);
        // Halfway between 2 and -4 with flat slopes is (2 - 4) / 2 = -1. It comes after the cache
        // check because evaluating fills the cache.
        EXPECT_FLOAT_EQ(curve.Evaluate(1.0f), -1.0f);
    }
}

// Whether the keys arrived in time order is noted by every reader, the native fast reader
// while it takes the stored run; key counts cover a whole number of eight-key steps, steps
// with a remainder and curves shorter than one step, defects every position in them.
TYPED_TEST(AnimationCurveTransfer, EveryReaderNotesWhetherTheKeysArrivedInTimeOrder)
{
    typedef TypeParam T;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        std::string name;
        std::vector<float> times;
        bool ordered;
    };
    // Each key count adds 2 * count + 3 cases: two ordered ones, count - 1 swaps, count NaNs and
    // two infinities. Nine keys give 21.
    std::vector<Case> cases;
    for (const int count : {1, 2, 8, 9, 16, 17, 23})
    {
        // Quarter steps from -1 are exact in a float, so the times rise strictly; nine keys end at
        // 1.
        std::vector<float> ascending;
        for (int i = 0; i < count; ++i)
            ascending.push_back(0.25f * static_cast<float>(i) - 1.0f);
        const std::string size = std::to_string(count) + " keys";
        cases.push_back({size + " ascending", ascending, true});
        // Equal times count as ordered: a key may share its predecessor's time but not precede it.
        std::vector<float> flat(ascending.size(), 2.0f);
        cases.push_back({size + " at one time", flat, true});
        for (int at = 0; at < count; ++at)
        {
            const std::string where = size + ", key " + std::to_string(at);
            // The last key has no successor to change places with, so a curve of one key gets no
            // swapped case.
            if (at + 1 < count)
            {
                std::vector<float> swapped = ascending;
                std::swap(swapped[static_cast<std::size_t>(at)], swapped[static_cast<std::size_t>(at) + 1]);
                cases.push_back({where + " after its successor", swapped, false});
            }
            std::vector<float> withNan = ascending;
            // A NaN makes even a single key unordered, so the check cannot rest on comparing
            // neighbours alone.
            withNan[static_cast<std::size_t>(at)] = nan;
            cases.push_back({where + " NaN", withNan, false});
        }
        // Infinite ends would pass a plain comparison of neighbours, yet they must be reported as
        // unordered: the times have to be finite too.
        std::vector<float> infiniteEnd = ascending;
        infiniteEnd.back() = kInf;
        cases.push_back({size + " ending at infinity", infiniteEnd, false});
        std::vector<float> infiniteStart = ascending;
        infiniteStart.front() = -kInf;
        cases.push_back({size + " starting at minus infinity", infiniteStart, false});
    }

    // Built once outside the loop, as the layout depends on T and not on the keys.
    const TypeTree stored = ThroughStoredForm(TreeOf<AnimationCurveTpl<T>>());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationCurveTpl<T> written;
        // Keys are pushed straight into the array so that the chosen order, defects included,
        // reaches the stream. Using the index as seed gives each key its own value, which shows a
        // misplaced key.
        for (std::size_t i = 0; i < c.times.size(); ++i)
            written.GetKeysForEditing().push_back(KeyframeTpl<T>(c.times[i], SampleValue<T>(static_cast<float>(i))));
        const Bytes native = WriteNative(written);

        AnimationCurveTpl<T> fast;
        ReadStreamed<FastBinaryRead>(native, fast);
        // What the read noted and what the curve answers about its keys must agree, for ordered
        // and unordered times alike.
        EXPECT_EQ(fast.KeysWereReadInTimeOrder(), c.ordered);
        EXPECT_EQ(fast.KeysAreInTimeOrder(), c.ordered);
        // The order is checked while the keys are copied: every byte must still arrive,
        // NaN times included.
        ASSERT_EQ(fast.GetKeyCount(), written.GetKeyCount());
        // Compared as bytes because a NaN time is unequal to itself, so comparing the keys by
        // value would fail even after a perfect copy.
        EXPECT_EQ(std::memcmp(fast.GetKeys().data(), written.GetKeys().data(), c.times.size() * sizeof(KeyframeTpl<T>)),
                  0);

        AnimationCurveTpl<T> swapped;
        ReadStreamed<FastBinaryReadSwapped>(SwapStoredBytes(stored, native), swapped);
        EXPECT_EQ(swapped.KeysWereReadInTimeOrder(), c.ordered);

        AnimationCurveTpl<T> safe;
        ReadSafe(stored, native, safe);
        EXPECT_EQ(safe.KeysWereReadInTimeOrder(), c.ordered);
    }
}
