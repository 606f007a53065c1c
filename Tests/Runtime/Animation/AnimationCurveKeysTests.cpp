// Key operations: ordered insertion and its refusals, moving, removing and smoothing
// keys, segment searches, ranges and the mapping between wrap modes and infinity modes.

#include "Runtime/Animation/AnimationCurve.h"
#include "Tests/Runtime/Animation/CurveTestValues.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <vector>

namespace
{
// Each value is ten times its time and the slopes are zero, so a key can still be recognised after
// others have moved around it.
AnimationCurve CurveAtTimes(std::initializer_list<float> times)
{
    AnimationCurve curve;
    for (float time : times)
        curve.AddKey(Keyframe(time, time * 10.0f));
    return curve;
}

std::vector<float> TimesOf(const AnimationCurve& curve)
{
    std::vector<float> times;
    for (const Keyframe& key : curve.GetKeys())
        times.push_back(key.time);
    return times;
}
} // namespace

TEST(AnimationCurveKeys, AddKeyKeepsTimeOrderAndRefusesATakenTime)
{
    AnimationCurve curve;
    // The index returned is the key's place after insertion: time 2 enters an empty curve at 0,
    // time 0 then goes in before it, and time 1 lands between the two.
    EXPECT_EQ(curve.AddKey(Keyframe(2, 20)), 0);
    EXPECT_EQ(curve.AddKey(Keyframe(0, 0)), 0);
    EXPECT_EQ(curve.AddKey(Keyframe(1, 10)), 1);
    EXPECT_EQ(curve.AddKey(Keyframe(3, 30)), 3);
    EXPECT_EQ(TimesOf(curve), (std::vector<float>{0, 1, 2, 3}));

    EXPECT_EQ(curve.AddKey(Keyframe(1, 99, 5, 5)), -1);
    EXPECT_EQ(TimesOf(curve), (std::vector<float>{0, 1, 2, 3}));
    // The whole key is compared, as a refusal must leave the value and slopes of the existing key
    // alone and not only its time.
    EXPECT_EQ(curve.GetKey(1), Keyframe(1, 10));
}

TEST(AnimationCurveKeys, AddKeySmoothedSmoothsTheNewKeyAndItsNeighbours)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(0, 0));
    curve.AddKey(Keyframe(2, 4));
    EXPECT_EQ(curve.AddKeySmoothed(1, 1), 1);
    // First key: (1 - 0) / 1; middle: the mean of 1 and 3; last: (4 - 1) / 1.
    const float expectedSlopes[] = {1, 2, 3};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(curve.GetKey(i).inSlope, expectedSlopes[i]) << i;
        EXPECT_FLOAT_EQ(curve.GetKey(i).outSlope, expectedSlopes[i]) << i;
    }
    // The refusal leaves the key at time 1 with its old value.
    EXPECT_EQ(curve.AddKeySmoothed(1, 50), -1);
    EXPECT_EQ(curve.GetKey(1).value, 1.0f);

    AnimationCurve empty;
    EXPECT_EQ(empty.AddKeySmoothed(3, 7), 0);
    // With no neighbour on either side there is nothing to take a slope from, so both stay 0.
    EXPECT_EQ(empty.GetKey(0), Keyframe(3, 7, 0, 0));
}

TEST(AnimationCurveKeys, MoveKeyReordersAndKeepsTheOldTimeNextToANeighbour)
{
    struct Case
    {
        int index;
        float newTime;
        int expectedIndex;
        std::vector<float> expectedTimes;
    };
    // The expected index is the key's place once the list is in order again: moving key 0 to 1.5
    // passes key 1 and gives 1. The distance check looks at the neighbours of the new place, not
    // of the old one, so moving key 0 to 2 is refused because of key 2. It works from both sides,
    // as -0.000005 is too close to key 0 from below.
    const Case cases[] = {
        {0, 1.5f, 1, {1, 1.5f, 2}},
        {2, -1, 0, {-1, 0, 1}},
        {1, 5, 2, {0, 2, 5}},
        // Within 0.00001 of a neighbour: the key stays at its old time.
        {0, 1.000005f, 0, {0, 1, 2}},
        {0, 2, 0, {0, 1, 2}},
        {1, -0.000005f, 1, {0, 1, 2}},
        {2, 1.000001f, 2, {0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "key " << c.index << " to " << c.newTime);
        AnimationCurve curve = CurveAtTimes({0, 1, 2});
        // The result has to be used for later access, since the old index may now name a different
        // key.
        const int moved = curve.MoveKey(c.index, Keyframe(c.newTime, -7, 1, 2));
        EXPECT_EQ(moved, c.expectedIndex);
        EXPECT_EQ(TimesOf(curve), c.expectedTimes);
        // The key's other fields come from the new key either way.
        EXPECT_EQ(curve.GetKey(moved).value, -7.0f);
        EXPECT_EQ(curve.GetKey(moved).outSlope, 2.0f);
    }

    AnimationCurve single = CurveAtTimes({4});
    // A lone key has no neighbour to collide with and takes the new time.
    EXPECT_EQ(single.MoveKey(0, Keyframe(9, 1)), 0);
    EXPECT_EQ(TimesOf(single), (std::vector<float>{9}));
}

TEST(AnimationCurveKeys, RemoveKeyErasesARange)
{
    AnimationCurve curve = CurveAtTimes({0, 1, 2, 3, 4});
    AnimationCurve::KeyframeContainer& keys = curve.GetKeysForEditing();
    // The end is exclusive: positions 1 and 2 go, and time 3 stays.
    curve.RemoveKey(keys.begin() + 1, keys.begin() + 3);
    EXPECT_EQ(TimesOf(curve), (std::vector<float>{0, 3, 4}));
    // Iterators are fetched again because erasing invalidates those at and after the erased place.
    // The reference to the container itself stays valid.
    curve.RemoveKey(keys.begin() + 2, keys.end());
    EXPECT_EQ(TimesOf(curve), (std::vector<float>{0, 3}));
}

TEST(AnimationCurveKeys, SmoothTangentsWeighsTheNeighbouringSegments)
{
    // Slope 1 into key 1, slope 3 out of it.
    struct Case
    {
        float weight;
        float expected;
    };
    // The slope is in * (1 + w) / 2 + out * (1 - w) / 2. With 1 and 3, weight 0 gives the mean 2,
    // weight 1 only the incoming slope, weight -1 only the outgoing one, and 0.5 gives 0.75 + 0.75
    // = 1.5.
    const Case cases[] = {{0, 2}, {1, 1}, {-1, 3}, {0.5f, 1.5f}};
    for (const Case& c : cases)
    {
        AnimationCurve curve;
        curve.AddKey(Keyframe(0, 0));
        curve.AddKey(Keyframe(1, 1));
        curve.AddKey(Keyframe(2, 4));
        curve.SmoothTangents(1, c.weight);
        EXPECT_FLOAT_EQ(curve.GetKey(1).inSlope, c.expected) << c.weight;
        EXPECT_FLOAT_EQ(curve.GetKey(1).outSlope, c.expected) << c.weight;
        // The ends are not touched.
        EXPECT_EQ(curve.GetKey(0).outSlope, 0.0f);
        EXPECT_EQ(curve.GetKey(2).inSlope, 0.0f);
    }

    // A neighbour closer than 0.00001 contributes nothing.
    AnimationCurve close;
    close.AddKey(Keyframe(0, 0));
    close.AddKey(Keyframe(0.000005f, 1));
    close.AddKey(Keyframe(1, 3));
    close.SmoothTangents(1, 0);
    // The previous segment counts as slope 0 but keeps its half of the weight: (0 + 2) / 2 = 1.
    // Dividing by its real length would have added a slope of 200000.
    EXPECT_NEAR(close.GetKey(1).outSlope, 1.0f, 1e-4f);

    AnimationCurve lone = CurveAtTimes({1});
    lone.SmoothTangents(0, 0);
    // Without neighbours the key is left exactly as it was.
    EXPECT_EQ(lone.GetKey(0), Keyframe(1, 10));
}

TEST(AnimationCurveKeys, QuaternionSmoothTangentsUsesAllFourComponents)
{
    AnimationCurveQuat curve;
    curve.AddKey(KeyframeTpl<Quaternionf>(0, {0, 0, 0, 1}));
    curve.AddKey(KeyframeTpl<Quaternionf>(1, {1, 0, 0, 0}));
    curve.AddKey(KeyframeTpl<Quaternionf>(3, {1, 2, 0, 0}));
    // The second segment lasts 2 seconds, so its difference (0, 2, 0, 0) is halved before the two
    // slopes are averaged.
    curve.SmoothTangents(1, 0);
    // Previous segment: (1, 0, 0, -1) per second; next: (0, 1, 0, 0) per second.
    const Quaternionf expected{0.5f, 0.5f, 0, -0.5f};
    EXPECT_EQ(curve.GetKey(1).inSlope, expected);
    EXPECT_EQ(curve.GetKey(1).outSlope, expected);
    // An end key has one segment only and takes that slope in full, with no halving for the
    // missing side.
    curve.SmoothTangents(0, 0);
    const Quaternionf first{1, 0, 0, -1};
    EXPECT_EQ(curve.GetKey(0).outSlope, first);
}

TEST(AnimationCurveKeys, FindSegmentAnswersOnlyInsideTheOpenRange)
{
    const AnimationCurve curve = CurveAtTimes({0, 1, 2, 3});
    struct Case
    {
        float time;
        int expected;
    };
    // Both ends are excluded: the times of the first and the last key give -1, just like times
    // outside. A time on an inner key belongs to the segment on its left, so 1 gives 0 and 2 gives
    // 1.
    const Case cases[] = {{-1, -1}, {0, -1}, {0.5f, 0}, {1, 0}, {1.5f, 1}, {2, 1}, {2.9f, 2}, {3, -1}, {7, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(curve.FindSegment(c.time), c.expected) << c.time;
    EXPECT_EQ(AnimationCurve().FindSegment(0), -1);
}

TEST(AnimationCurveKeys, FindSegmentWithHintSearchesNeighboursThenEverything)
{
    AnimationCurve curve;
    for (int i = 0; i < 10; ++i)
        curve.AddKey(Keyframe(static_cast<float>(i), 0));
    struct Case
    {
        int hint;
        float time;
        int expected;
    };
    // Ten keys make segments 0 to 8. Times outside the keys give the nearest end segment, 0 for -2
    // and 8 for 9.5, where FindSegment would answer -1. The hint need not be valid: -1 and 20
    // still lead to the right segment. A time on a key gives the segment on its left, as 4 gives
    // 3.
    const Case cases[] = {
        {2, 3.5f, 3}, {5, 3.5f, 3}, {8, 9.5f, 8}, {-1, 3.5f, 3}, {1, 8.5f, 8},
        {6, 0.5f, 0}, {0, -2, 0},   {4, 4, 3},    {20, 6.5f, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(curve.FindSegmentWithHint(c.hint, c.time), c.expected) << c.hint << " " << c.time;
}

TEST(AnimationCurveKeys, RangesWithAndWithoutWrapping)
{
    AnimationCurve empty;
    // An empty curve has a reversed range, the start above the end. Merging it into another range
    // with min and max leaves that other range unchanged.
    EXPECT_EQ(empty.GetRange(), std::make_pair(kInf, -kInf));
    EXPECT_EQ(empty.GetRangeWithWrap(), std::make_pair(kInf, -kInf));

    AnimationCurve curve = CurveAtTimes({-1, 4});
    EXPECT_EQ(curve.GetRange(), std::make_pair(-1.0f, 4.0f));
    EXPECT_EQ(curve.GetRangeWithWrap(), std::make_pair(-1.0f, 4.0f));
    curve.SetPreInfinity(kInfinityRepeat);
    // Only the side whose mode is not clamp opens to infinity; the other keeps the time of its end
    // key.
    EXPECT_EQ(curve.GetRangeWithWrap(), std::make_pair(-kInf, 4.0f));
    curve.SetPreInfinity(kInfinityClamp);
    curve.SetPostInfinity(kInfinityPingPong);
    EXPECT_EQ(curve.GetRangeWithWrap(), std::make_pair(-1.0f, kInf));
}

TEST(AnimationCurveKeys, WrapModesMapOntoInfinityModes)
{
    struct Case
    {
        // An int and not a WrapMode, so that a number outside the modes, 99, can be passed too.
        int wrapMode;
        int storedInfinity;
        WrapMode readBack;
    };
    // Default, once and the unknown 99 are all stored as clamp and read back as clamp forever, so
    // setting a mode and reading it back does not always return the same one.
    const Case cases[] = {
        {kWrapModeDefault, kInfinityClamp, kWrapModeClampForever},
        {kWrapModeOnce, kInfinityClamp, kWrapModeClampForever},
        {kWrapModeLoop, kInfinityRepeat, kWrapModeLoop},
        {kWrapModePingPong, kInfinityPingPong, kWrapModePingPong},
        {kWrapModeClampForever, kInfinityClamp, kWrapModeClampForever},
        {99, kInfinityClamp, kWrapModeClampForever},
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve;
        // Starts the pre side from a mode other than the one under test, so a setter that silently
        // ignored the value would be noticed. This matters most for the cases that end in clamp.
        curve.SetPreWrapMode(kWrapModeLoop == c.wrapMode ? kWrapModePingPong : kWrapModeLoop);
        curve.SetPreWrapMode(c.wrapMode);
        curve.SetPostWrapMode(c.wrapMode);
        EXPECT_EQ(curve.GetPreInfinity(), c.storedInfinity) << c.wrapMode;
        EXPECT_EQ(curve.GetPostInfinity(), c.storedInfinity) << c.wrapMode;
        EXPECT_EQ(curve.GetPreWrapMode(), c.readBack) << c.wrapMode;
        EXPECT_EQ(curve.GetPostWrapMode(), c.readBack) << c.wrapMode;
    }
}

TEST(AnimationCurveKeys, SwapKeysExchangesTheStorage)
{
    AnimationCurve curve = CurveAtTimes({0, 1});
    AnimationCurve::KeyframeContainer other{Keyframe(5, 1), Keyframe(6, 2), Keyframe(7, 3)};
    curve.SwapKeys(other);
    EXPECT_EQ(TimesOf(curve), (std::vector<float>{5, 6, 7}));
    ASSERT_EQ(other.size(), 2u);
    // The container passed in now holds the curve's former keys, with the 1 * 10 value that
    // CurveAtTimes gave them.
    EXPECT_EQ(other[1], Keyframe(1, 10));
}

// Float keys have a trivial default constructor so key arrays copy as one block; every
// other way of making a key must still start its unset parts at zero, for every value type
// (a quaternion key's zero is all zeros, not the identity).
template <class T>
class NewKeyframe : public testing::Test
{
};
using KeyValueTypes = testing::Types<float, Vector3f, Quaternionf>;
TYPED_TEST_SUITE(NewKeyframe, KeyValueTypes);

TYPED_TEST(NewKeyframe, UnsetPartsAreZero)
{
    typedef KeyframeTpl<TypeParam> Key;
    const TypeParam zero = ZeroCurveValue<TypeParam>();
    TypeParam value = zero;
    // Sets only the first float, which gives a value other than zero for all three types without
    // needing a constructor for each.
    reinterpret_cast<float*>(&value)[0] = 5.0f;
    // A curve's own key storage: it can leave keys unset for a reader, but a plain resize
    // still zeroes them.
    typename AnimationCurveTpl<TypeParam>::KeyframeContainer grown;
    // Growth through resize has to give keys that are fully zeroed, even though the float key's
    // default constructor sets nothing.
    grown.resize(3);
    const Key valueInitialised{};
    const Key fromTimeAndValue(2.0f, value);
    // The key made from a time and a value is left out of this loop, as only its slopes were
    // unset. It joins the others in the slope check below.
    for (const Key& key : {valueInitialised, Key(), grown[2]})
    {
        EXPECT_EQ(key.time, 0.0f);
        EXPECT_TRUE(key.value == zero);
    }
    EXPECT_EQ(fromTimeAndValue.time, 2.0f);
    EXPECT_TRUE(fromTimeAndValue.value == value);
    for (const Key& key : {valueInitialised, Key(), grown[2], fromTimeAndValue})
    {
        EXPECT_TRUE(key.inSlope == zero);
        EXPECT_TRUE(key.outSlope == zero);
    }
}
