// Curve utilities: frame rounding, keys made between keys, cropping and looping, rotation
// continuity and the merge of single-component curves. Expected values come from the
// Hermite formulas worked by hand or from curves whose segments are straight lines.

#include "Runtime/Animation/AnimationCurveUtility.h"
#include "Tests/Runtime/Animation/CurveTestValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// A straight line of slope 30 per second through keys at the given frames (rate 30):
// every value is the frame number, so made keys are easy to predict.
AnimationCurve FrameLine(std::initializer_list<int> frames)
{
    AnimationCurve curve;
    for (int frame : frames)
        curve.AddKey(Keyframe(frame / 30.0f, static_cast<float>(frame), 30.0f, 30.0f));
    return curve;
}

std::vector<float> KeyTimes(const AnimationCurve& curve)
{
    std::vector<float> times;
    for (const Keyframe& key : curve.GetKeys())
        times.push_back(key.time);
    return times;
}

Quaternionf Quat(float x, float y, float z, float w)
{
    return Quaternionf{x, y, z, w};
}
} // namespace

TEST(CurveUtility, TimeToFrameRoundsHalvesAwayFromZeroAndSaturates)
{
    struct Case
    {
        float time;
        float rate;
        int frame;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.5f, 1.0f, 1},       {-0.5f, 1.0f, -1},     {1.49f, 1.0f, 1},      {0.25f, 30.0f, 8},
        {-0.25f, 30.0f, -8},   {10.0f / 30.0f, 30.0f, 10},
        // Beyond the int range the frame saturates instead of overflowing.
        {1e12f, 1.0f, std::numeric_limits<int>::max()}, {-1e12f, 60.0f, std::numeric_limits<int>::min()},
        {kInf, 30.0f, std::numeric_limits<int>::max()},  {nan, 30.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeToFrame(c.time, c.rate), c.frame) << c.time << " at " << c.rate;
}

TEST(CurveUtility, HermiteDerivativeFollowsTheBasisDerivatives)
{
    // (6s^2-6s) p0 + (3s^2-4s+1) m0 + (3s^2-2s) m1 + (6s-6s^2) p1 at s = 0.5.
    EXPECT_FLOAT_EQ(HermiteDerivative(0.5f, 1.0f, 2.0f, 3.0f, 5.0f), -1.5f - 0.5f - 0.75f + 7.5f);
    EXPECT_FLOAT_EQ(HermiteDerivative(0.0f, 1.0f, 2.0f, 3.0f, 5.0f), 2.0f);
    EXPECT_FLOAT_EQ(HermiteDerivative(1.0f, 1.0f, 2.0f, 3.0f, 5.0f), 3.0f);
    const Vector3f d = HermiteDerivative(1.0f, Vector3f(0, 0, 0), Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(0, 0, 0));
    EXPECT_EQ(d, Vector3f(4, 5, 6));
}

TEST(CurveUtility, MakeKeyBetweenCases)
{
    const Keyframe left(1.0f, 2.0f, 0.0f, 0.0f);
    const Keyframe right(3.0f, 6.0f, 0.0f, 0.0f);

    // Outside the segment: the end key moved, flat.
    EXPECT_EQ(MakeKeyBetween(left, right, 0.5f), Keyframe(0.5f, 2.0f, 0.0f, 0.0f));
    EXPECT_EQ(MakeKeyBetween(left, right, 3.5f), Keyframe(3.5f, 6.0f, 0.0f, 0.0f));

    // Middle of a flat-ended segment: value (p0 + p1) / 2, slope 1.5 dy / dx.
    const Keyframe middle = MakeKeyBetween(left, right, 2.0f);
    EXPECT_FLOAT_EQ(middle.value, 4.0f);
    EXPECT_FLOAT_EQ(middle.inSlope, 1.5f * 4.0f / 2.0f);
    EXPECT_EQ(middle.inSlope, middle.outSlope);

    // Keys too close to divide by give the steep slope.
    const Keyframe close = MakeKeyBetween(Keyframe(1.0f, 0.0f), Keyframe(1.0f + 1e-7f, 1.0f), 1.0f);
    EXPECT_EQ(close.inSlope, 5729578.0f);
    EXPECT_EQ(close.outSlope, 5729578.0f);

    // A stepped segment holds its left value and keeps the step in its slopes.
    const Keyframe stepped = MakeKeyBetween(Keyframe(0.0f, 1.0f, 0.0f, kInf), Keyframe(1.0f, 9.0f), 0.5f);
    EXPECT_EQ(stepped.value, 1.0f);
    EXPECT_EQ(stepped.outSlope, kInf);

    // Per component for vectors: only y steps.
    const KeyframeTpl<Vector3f> vectorKey =
        MakeKeyBetween(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, kInf, 0)),
                       KeyframeTpl<Vector3f>(1.0f, Vector3f(2, 2, 2)), 0.5f);
    EXPECT_EQ(vectorKey.value, Vector3f(1, 0, 1));
    EXPECT_EQ(vectorKey.outSlope.y, kInf);
    EXPECT_FLOAT_EQ(vectorKey.outSlope.x, 3.0f);

    // Keys sharing a time: a time on them gives the left key's value, not NaN.
    const Keyframe same = MakeKeyBetween(Keyframe(1.0f, 4.0f), Keyframe(1.0f, 8.0f), 1.0f);
    EXPECT_EQ(same.value, 4.0f);
}

TEST(CurveUtility, KeyAtTimeOutsideTheKeysTakesTheNearerEnd)
{
    const AnimationCurve curve = FrameLine({0, 30});
    EXPECT_EQ(curve.KeyAtTime(-1.0f), Keyframe(-1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(curve.KeyAtTime(1.0f), curve.GetKey(1));
    EXPECT_EQ(curve.KeyAtTime(2.0f), Keyframe(2.0f, 30.0f, 0.0f, 0.0f));
    EXPECT_EQ(AnimationCurve().KeyAtTime(0.5f), Keyframe(0.5f, 0.0f));
    const Keyframe inside = curve.KeyAtTime(0.5f);
    EXPECT_FLOAT_EQ(inside.value, 15.0f);
    EXPECT_FLOAT_EQ(inside.inSlope, 30.0f);
}

TEST(CurveUtility, FindKeyAtOrNearFrame)
{
    const AnimationCurve curve = FrameLine({0, 15, 30});
    struct Case
    {
        int frame;
        int atOrAfter;
        int atOrBefore;
    };
    const Case cases[] = {{-5, 0, -1}, {0, 0, 0}, {10, 1, 0}, {15, 1, 1}, {29, 2, 1}, {30, 2, 2}, {31, -1, 2}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(curve.FindKeyAtOrAfterFrame(c.frame, 30.0f), c.atOrAfter) << c.frame;
        EXPECT_EQ(curve.FindKeyAtOrBeforeFrame(c.frame, 30.0f), c.atOrBefore) << c.frame;
    }
}

TEST(CurveUtility, CropMakesKeysAtTheCutsAndStartsAtZero)
{
    AnimationCurve curve = FrameLine({0, 15, 30});
    curve.CropToFrameRange(10, 20, 30.0f);
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(KeyTimes(curve), (std::vector<float>{0.0f, 15.0f / 30.0f - 10.0f / 30.0f, 20.0f / 30.0f - 10.0f / 30.0f}));
    EXPECT_FLOAT_EQ(curve.GetKey(0).value, 10.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(0).outSlope, 30.0f);
    EXPECT_EQ(curve.GetKey(1).value, 15.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(2).value, 20.0f);
    EXPECT_EQ(curve.GetCache().time, kInf);
}

TEST(CurveUtility, CropCases)
{
    struct Case
    {
        const char* name;
        std::vector<int> frames;
        int first;
        int last;
        std::vector<float> values;
    };
    const Case cases[] = {
        {"clamped ends coincide", {0, 15, 30}, 40, 50, {}},
        {"one key", {5}, 0, 10, {}},
        {"keys on every frame stay as they are", {0, 1, 2, 3, 4}, 1, 3, {1, 2, 3}},
        {"range wider than the keys", {0, 15, 30}, -100, 100, {0, 15, 30}},
        // Frame arithmetic at the ends of the int range neither overflows nor loses keys.
        {"whole int range", {0, 15, 30}, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), {0, 15, 30}},
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve;
        for (int frame : c.frames)
            curve.AddKey(Keyframe(frame / 30.0f, static_cast<float>(frame), 30.0f, 30.0f));
        curve.CropToFrameRange(c.first, c.last, 30.0f);
        std::vector<float> values;
        for (const Keyframe& key : curve.GetKeys())
            values.push_back(key.value);
        EXPECT_EQ(values, c.values) << c.name;
        if (!curve.GetKeys().empty())
        {
            EXPECT_EQ(curve.GetKey(0).time, 0.0f) << c.name;
        }
    }
}

TEST(CurveUtility, CropOfKeysFarBeyondTheFrameRangeStaysDefined)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(-1e30f, 1.0f));
    curve.AddKey(Keyframe(0.0f, 2.0f));
    curve.AddKey(Keyframe(1e30f, 3.0f));
    // The outer keys' frames lie beyond the int range.
    curve.CropToFrameRange(-10, 10, 60.0f);
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(0).time, 0.0f);
    EXPECT_EQ(curve.GetKey(1), Keyframe(10.0f / 60.0f, 2.0f));
    EXPECT_FLOAT_EQ(curve.GetKey(2).time, 20.0f / 60.0f);
    for (const Keyframe& key : curve.GetKeys())
        EXPECT_TRUE(std::isfinite(key.value));
}

TEST(CurveUtility, LoopKeyGoesOneFrameAfterTheRangeUnlessTaken)
{
    AnimationCurve curve = FrameLine({0, 15, 30});
    curve.CropToFrameRange(10, 20, 30.0f);
    curve.AppendLoopKey(20 - 10 + 1, 30.0f);
    ASSERT_EQ(curve.GetKeyCount(), 4);
    EXPECT_EQ(curve.GetKey(3).time, 11.0f / 30.0f);
    EXPECT_EQ(curve.GetKey(3).value, curve.GetKey(0).value);
    // Smoothed across the seam: the last key's neighbours are the one before it and key 1.
    const float slopeBefore = (curve.GetKey(3).value - curve.GetKey(2).value) / (curve.GetKey(3).time - curve.GetKey(2).time);
    const float slopeAfter = (curve.GetKey(1).value - curve.GetKey(3).value) / (curve.GetKey(1).time - curve.GetKey(3).time);
    EXPECT_FLOAT_EQ(curve.GetKey(3).inSlope, 0.5f * slopeBefore + 0.5f * slopeAfter);

    AnimationCurve taken = FrameLine({0, 10});
    taken.AppendLoopKey(10, 30.0f);
    EXPECT_EQ(taken.GetKeyCount(), 2);

    AnimationCurve single = FrameLine({3});
    single.AppendLoopKey(10, 30.0f);
    EXPECT_EQ(single.GetKeyCount(), 1);

    // A frame count beyond the int range (from a crop over the whole range) is a plain time.
    AnimationCurve wide = FrameLine({0, 10});
    wide.AppendLoopKey(std::int64_t{1} << 32, 30.0f);
    EXPECT_EQ(wide.GetKey(2).time, 4294967296.0f / 30.0f);
}

TEST(CurveUtility, SmoothTangentsLoopedTakesTheFarEndsAsNeighbours)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 0.0f));
    curve.AddKey(Keyframe(1.0f, 4.0f));
    curve.AddKey(Keyframe(2.0f, 2.0f));
    curve.SmoothTangentsLooped(0, 0.0f);
    // Previous is key n - 2 (time 1): (0 - 4) / (0 - 1) = 4; next is key 1: 4 / 1.
    EXPECT_FLOAT_EQ(curve.GetKey(0).outSlope, 4.0f);
    curve.SmoothTangentsLooped(2, 0.5f);
    // Previous (2 - 4) / 1 = -2; next is key 1: (4 - 2) / (1 - 2) = -2.
    EXPECT_FLOAT_EQ(curve.GetKey(2).inSlope, -2.0f);
}

TEST(CurveUtility, QuaternionContinuityComparesTheFirstKeyWithTheLast)
{
    const Quaternionf q = Quat(0.0f, 0.6f, 0.0f, 0.8f);
    const Quaternionf minusQ = Quat(0.0f, -0.6f, 0.0f, -0.8f);
    struct Case
    {
        std::vector<Quaternionf> given;
        std::vector<Quaternionf> expected;
    };
    const Case cases[] = {
        {{q, minusQ, q}, {q, q, q}},
        {{q, q, minusQ}, {minusQ, minusQ, minusQ}},
    };
    for (const Case& c : cases)
    {
        AnimationCurveQuat curve;
        for (std::size_t i = 0; i < c.given.size(); ++i)
            curve.AddKey(KeyframeTpl<Quaternionf>(static_cast<float>(i), c.given[i]));
        curve.EnsureQuaternionContinuity();
        for (std::size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ(curve.GetKey(static_cast<int>(i)).value, c.expected[i]) << i;
            // Smoothed afterwards: equal values give flat slopes.
            EXPECT_EQ(curve.GetKey(static_cast<int>(i)).inSlope, Quat(0, 0, 0, 0)) << i;
        }
    }
}

TEST(CurveUtility, MatchLoopEndRotationFlipsTheLastKeyOntoItsNeighboursSide)
{
    const Quaternionf q = Quat(0.6f, 0.0f, 0.0f, 0.8f);
    AnimationCurveQuat curve;
    curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, q));
    curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, q));
    curve.AddKey(KeyframeTpl<Quaternionf>(2.0f, Quat(-0.6f, 0.0f, 0.0f, -0.8f)));
    curve.MatchLoopEndRotation();
    EXPECT_EQ(curve.GetKey(2).value, q);
}

TEST(CurveUtility, MergingTwoComponentsKeepsTheUnionOfKeyTimes)
{
    AnimationCurve x;
    x.AddKey(Keyframe(0.0f, 0.0f, 0.0f, 0.0f));
    x.AddKey(Keyframe(2.0f, 4.0f, 0.0f, 0.0f));
    x.SetPostWrapMode(kWrapModeLoop);
    AnimationCurve y;
    y.AddKey(Keyframe(0.001f, 10.0f, 0.0f, 0.0f));
    y.AddKey(Keyframe(1.0f, 20.0f, 1.0f, 1.0f));
    y.AddKey(Keyframe(3.0f, 40.0f, 0.0f, 0.0f));
    y.SetPreWrapMode(kWrapModePingPong);

    AnimationCurveVec3 position;
    MergeComponentCurve(x, 0, position);
    ASSERT_EQ(position.GetKeyCount(), 2);
    EXPECT_EQ(position.GetKey(1).value, Vector3f(4, 0, 0));
    EXPECT_EQ(position.GetPostInfinity(), kInfinityRepeat);

    MergeComponentCurve(y, 1, position);
    // 0.001 is within 0.002 of 0: the keys are at 0, 1, 2, 3.
    EXPECT_EQ(position.GetKeyCount(), 4);
    std::vector<float> times;
    for (const KeyframeTpl<Vector3f>& key : position.GetKeys())
        times.push_back(key.time);
    EXPECT_EQ(times, (std::vector<float>{0.0f, 1.0f, 2.0f, 3.0f}));

    // Component 0 keeps the values that the inserted keys were made with: at 1 the middle
    // of x's flat-ended segment; past x's last key, its value.
    EXPECT_FLOAT_EQ(position.GetKey(1).value.x, 2.0f);
    EXPECT_FLOAT_EQ(position.GetKey(1).inSlope.x, 3.0f);
    EXPECT_EQ(position.GetKey(3).value.x, 4.0f);
    // Component 1 from y at every key: its keys where they lie, made keys elsewhere.
    EXPECT_EQ(position.GetKey(0).value.y, 10.0f);
    EXPECT_EQ(position.GetKey(1).value.y, 20.0f);
    EXPECT_EQ(position.GetKey(1).outSlope.y, 1.0f);
    EXPECT_EQ(position.GetKey(2).value.y, y.KeyAtTime(2.0f).value);
    EXPECT_EQ(position.GetKey(3).value.y, 40.0f);
    EXPECT_EQ(position.GetKey(2).value.z, 0.0f);
    // Only component 0 brings its modes.
    EXPECT_EQ(position.GetPreInfinity(), kInfinityClamp);
    EXPECT_EQ(position.GetCache().time, kInf);
}

TEST(CurveUtility, MergingAFlatCurveSetsAConstantComponent)
{
    AnimationCurveQuat rotation;
    rotation.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quat(0, 0, 0, 1)));
    rotation.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quat(0, 0, 0, 1)));
    AnimationCurve single;
    single.AddKey(Keyframe(0.5f, 0.25f, 7.0f, 7.0f));
    MergeComponentCurve(single, 3, rotation);
    ASSERT_EQ(rotation.GetKeyCount(), 3);
    for (const KeyframeTpl<Quaternionf>& key : rotation.GetKeys())
    {
        EXPECT_EQ(key.value.w, 0.25f);
        EXPECT_EQ(key.inSlope.w, 0.0f);
    }
    MergeComponentCurve(AnimationCurve(), 2, rotation);
    EXPECT_EQ(rotation.GetKey(1).value.z, 0.0f);
}
