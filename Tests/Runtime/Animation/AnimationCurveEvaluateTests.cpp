// Curve evaluation against hand-computed Hermite values, the wrap modes on both sides,
// stepped segments, and the segment cache.

#include "Runtime/Animation/AnimationCurve.h"
#include "Tests/Runtime/Animation/CurveTestValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace
{
// Keys go in one at a time through AddKey, so they may be listed in any order. A key whose time is
// already taken is dropped without a sign here, because the -1 that AddKey returns for it is
// ignored. Tests that need two keys at one time write to GetKeysForEditing instead.
AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys, int preInfinity = kInfinityClamp,
                         int postInfinity = kInfinityClamp)
{
    AnimationCurve curve;
    for (const Keyframe& key : keys)
        curve.AddKey(key);
    curve.SetPreInfinity(preInfinity);
    curve.SetPostInfinity(postInfinity);
    return curve;
}

// Keys (0, 0) and (1, 1) with flat slopes: value(s) = 3s² - 2s³ on [0, 1].
AnimationCurve UnitRamp(int preInfinity, int postInfinity)
{
    return MakeCurve({Keyframe(0, 0), Keyframe(1, 1)}, preInfinity, postInfinity);
}

// One evaluation: preInfinity governs times before the first key, postInfinity times after the
// last.
struct WrapCase
{
    int preInfinity;
    int postInfinity;
    float time;
    float expected;
};
} // namespace

TEST(AnimationCurveEvaluate, UnitRampMatchesHandComputedValuesInEveryWrapMode)
{
    // All expected values come from three points of the ramp. At s = 0.25 it is 3 * 0.0625 - 2 *
    // 0.015625 = 0.15625, at 0.5 it is 0.5, and at 0.75 it is 0.84375. Time 1.25 therefore tells
    // the modes apart: repeat folds it to 0.25 and gives 0.15625, ping-pong mirrors it to 0.75 and
    // gives 0.84375, and clamp gives 1.
    const WrapCase cases[] = {
        {kInfinityClamp, kInfinityClamp, 0.5f, 0.5f},
        {kInfinityClamp, kInfinityClamp, 0.25f, 0.15625f},
        {kInfinityClamp, kInfinityClamp, 0.0f, 0.0f},
        {kInfinityClamp, kInfinityClamp, 1.0f, 1.0f},
        {kInfinityClamp, kInfinityClamp, 2.0f, 1.0f},
        {kInfinityClamp, kInfinityClamp, -5.0f, 0.0f},
        {kInfinityRepeat, kInfinityRepeat, 1.25f, 0.15625f},
        {kInfinityRepeat, kInfinityRepeat, 3.5f, 0.5f},
        {kInfinityRepeat, kInfinityRepeat, -0.75f, 0.15625f},
        {kInfinityRepeat, kInfinityRepeat, -0.5f, 0.5f},
        {kInfinityPingPong, kInfinityPingPong, 1.25f, 0.84375f},
        {kInfinityPingPong, kInfinityPingPong, 2.25f, 0.15625f},
        {kInfinityPingPong, kInfinityPingPong, -0.25f, 0.15625f},
        // Each side follows its own mode.
        {kInfinityClamp, kInfinityRepeat, -0.75f, 0.0f},
        {kInfinityClamp, kInfinityRepeat, 1.25f, 0.15625f},
        {kInfinityRepeat, kInfinityClamp, 1.25f, 1.0f},
        {kInfinityPingPong, kInfinityClamp, -0.75f, 0.84375f},
    };
    for (const WrapCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pre " << c.preInfinity << " post " << c.postInfinity << " t " << c.time);
        // Built anew for each case, so no segment cached for an earlier time or mode can answer
        // this one.
        AnimationCurve curve = UnitRamp(c.preInfinity, c.postInfinity);
        EXPECT_NEAR(curve.EvaluateUncached(c.time), c.expected, 1e-6f);
        EXPECT_NEAR(curve.Evaluate(c.time), c.expected, 1e-6f);
        // Again, now possibly answered from the cache.
        EXPECT_NEAR(curve.Evaluate(c.time), c.expected, 1e-6f);
    }
}

TEST(AnimationCurveEvaluate, SlopesShapeTheSegment)
{
    // Leaving key 0 with slope 2 towards a flat key at the same value: 0.25 at the middle,
    // 0.28125 at a quarter.
    AnimationCurve leaving = MakeCurve({Keyframe(0, 0, 0, 2), Keyframe(1, 0, 0, 0)});
    // Arriving at key 1 with slope 1 over a 2-second segment: -0.25 at the middle.
    AnimationCurve arriving = MakeCurve({Keyframe(0, 0, 0, 0), Keyframe(2, 0, 1, 0)});
    for (bool cached : {false, true})
    {
        SCOPED_TRACE(cached ? "cached" : "uncached");
        // The curve is taken by reference so that the cache filled by one call is still there for
        // the next one on the same curve.
        auto evaluate = [cached](AnimationCurve& curve, float t) {
            return cached ? curve.Evaluate(t) : curve.EvaluateUncached(t);
        };
        // Slope 2 is weighted by s³ - 2s² + s, which is 0.125 at s = 0.5 and 0.140625 at s = 0.25.
        EXPECT_NEAR(evaluate(leaving, 0.5f), 0.25f, 1e-6f);
        EXPECT_NEAR(evaluate(leaving, 0.25f), 0.28125f, 1e-6f);
        // The in slope is weighted by s³ - s², which is -0.125 at the middle, and then scaled by
        // the segment length: -0.125 * 2 * 1 = -0.25. Leaving out the length would give -0.125.
        EXPECT_NEAR(evaluate(arriving, 1.0f), -0.25f, 1e-6f);
    }
}

TEST(AnimationCurveEvaluate, CachedCubicAndHermiteFormAgreeEverywhere)
{
    const int modes[] = {kInfinityClamp, kInfinityRepeat, kInfinityPingPong};
    for (int mode : modes)
    {
        // Segments of unequal length, with values and slopes of both signs, so an error in any one
        // term of the cubic is unlikely to cancel out.
        AnimationCurve curve = MakeCurve({Keyframe(-1, 2, 0.5f, -3), Keyframe(0.5f, -1, 4, 1),
                                          Keyframe(1, 0.25f, -2, 2), Keyframe(3, 5, 0, 0.75f)},
                                         mode, mode);
        // The keys span -1 to 3, so this range runs more than one whole span past each end. The
        // small step puts many samples in a row into one segment, which means the cached cubic is
        // reused and not only rebuilt.
        for (float t = -6.0f; t <= 9.0f; t += 0.037f)
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " t " << t);
            const float expected = curve.EvaluateUncached(t);
            // The two forms round differently, so the tolerance grows with the size of the value.
            // Below a magnitude of 1 it stays at 2e-4, since a purely relative bound would shrink
            // to nothing where the curve crosses zero.
            EXPECT_NEAR(curve.Evaluate(t), expected, 2e-4f * std::max(1.0f, std::fabs(expected)));
        }
    }
}

TEST(AnimationCurveEvaluate, PositiveInfiniteSlopeHoldsTheLeftValue)
{
    // Either end of a segment can make it a step: here the out slope of the left key does, and in
    // inStep the in slope of the right key.
    AnimationCurve outStep = MakeCurve({Keyframe(0, 1, 0, kInf), Keyframe(1, 3), Keyframe(2, 0)});
    AnimationCurve inStep = MakeCurve({Keyframe(0, 1), Keyframe(1, 3, kInf, 0)});
    for (bool cached : {false, true})
    {
        SCOPED_TRACE(cached ? "cached" : "uncached");
        auto evaluate = [cached](AnimationCurve& curve, float t) {
            return cached ? curve.Evaluate(t) : curve.EvaluateUncached(t);
        };
        // Compared exactly, because a held segment gives the left key's value itself. The second
        // sample, at 0.999, shows that nothing blends in just before the next key.
        EXPECT_EQ(evaluate(outStep, 0.5f), 1.0f);
        EXPECT_EQ(evaluate(outStep, 0.999f), 1.0f);
        // The hold ends at the very time of the next key, which already gives its own value.
        EXPECT_EQ(evaluate(outStep, 1.0f), 3.0f);
        // The following segment has finite slopes and is a normal flat-ended ramp from 3 to 0, so
        // the step does not spread beyond its own segment.
        EXPECT_NEAR(evaluate(outStep, 1.5f), 1.5f, 1e-6f);
        EXPECT_EQ(evaluate(inStep, 0.5f), 1.0f);
    }
}

TEST(AnimationCurveEvaluate, NegativeInfinityAndNaNSlopesDoNotStep)
{
    const float slopes[] = {-kInf, std::numeric_limits<float>::quiet_NaN()};
    for (float slope : slopes)
    {
        AnimationCurve curve = MakeCurve({Keyframe(0, 1, 0, slope), Keyframe(1, 3)});
        // Only the hold is ruled out. A result that is not finite passes as well, since NaN
        // compares unequal to every number.
        EXPECT_NE(curve.EvaluateUncached(0.5f), 1.0f) << slope;
        EXPECT_NE(curve.Evaluate(0.5f), 1.0f) << slope;
    }
}

TEST(AnimationCurveEvaluate, VectorStepsPerComponentAndQuaternionStepsWhole)
{
    AnimationCurveVec3 vector;
    // Only the y slope is infinite, so y holds 0 while x and z reach the middle of their ramps: 2
    // / 2 = 1 and 6 / 2 = 3.
    vector.AddKey(KeyframeTpl<Vector3f>(0, {0, 0, 0}, {0, 0, 0}, {0, kInf, 0}));
    vector.AddKey(KeyframeTpl<Vector3f>(1, {2, 4, 6}));
    const Vector3f expectedVector{1, 0, 3};
    EXPECT_EQ(vector.EvaluateUncached(0.5f), expectedVector);
    EXPECT_EQ(vector.Evaluate(0.5f), expectedVector);

    const Quaternionf start{0, 0, 0, 1};
    const Quaternionf flat{0, 0, 0, 0};
    AnimationCurveQuat stepped;
    // One infinite component, z, is enough to hold the whole quaternion, w included. Stepping each
    // component alone would mix held and moving parts into a value that belongs to neither key.
    stepped.AddKey(KeyframeTpl<Quaternionf>(0, start, flat, {0, 0, kInf, 0}));
    stepped.AddKey(KeyframeTpl<Quaternionf>(1, {1, 1, 1, 0}, flat, flat));
    EXPECT_EQ(stepped.EvaluateUncached(0.5f), start);
    EXPECT_EQ(stepped.Evaluate(0.5f), start);

    // The same rotation without the step moves every component.
    AnimationCurveQuat smooth;
    smooth.AddKey(KeyframeTpl<Quaternionf>(0, start, flat, flat));
    smooth.AddKey(KeyframeTpl<Quaternionf>(1, {1, 1, 1, 0}, flat, flat));
    const Quaternionf middle{0.5f, 0.5f, 0.5f, 0.5f};
    // Each component runs between 0 and 1 and meets the others at 0.5. This middle already has
    // length 1, so the expected value is the same with or without normalising the result.
    EXPECT_EQ(smooth.Evaluate(0.5f), middle);
}

TEST(AnimationCurveEvaluate, CloseKeysUseTheMinimumSegmentLengthInTheCache)
{
    // 0.00005 s apart: the cached cubic is built over 0.0001 s, so halfway through the keys
    // it is a quarter of the way along a unit ramp; the Hermite form uses the real span.
    AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(0.00005f, 1)});
    // 0.000025 / 0.0001 = 0.25 of the ramp gives 0.15625, while 0.000025 / 0.00005 = 0.5 gives
    // 0.5. For keys this close the two evaluation paths differ by design of this test, so they
    // must not be compared with each other.
    EXPECT_NEAR(curve.Evaluate(0.000025f), 0.15625f, 1e-4f);
    EXPECT_NEAR(curve.EvaluateUncached(0.000025f), 0.5f, 1e-4f);
}

TEST(AnimationCurveEvaluate, KeysAtOneTimeGiveTheLeftValueAndStayFinite)
{
    // Only readers and whole-list replacement store equal times.
    const int modes[] = {kInfinityClamp, kInfinityRepeat, kInfinityPingPong};
    for (int mode : modes)
    {
        SCOPED_TRACE(mode);
        AnimationCurve curve;
        // Assigned directly because AddKey refuses a time that is taken. Writing through this
        // reference does not reset the cache, which does no harm here as nothing has been
        // evaluated yet.
        curve.GetKeysForEditing() = {Keyframe(1, 2), Keyframe(1, 5)};
        curve.SetPreInfinity(mode);
        curve.SetPostInfinity(mode);
        EXPECT_EQ(curve.EvaluateUncached(1.0f), 2.0f);
        // Both times lie outside a span of zero length, where a plain division by the span would
        // give NaN or infinity.
        for (float t : {-3.0f, 3.0f})
        {
            const float value = curve.Evaluate(t);
            // For the cached path only a finite answer is required; the exact left value is pinned
            // for the uncached path alone.
            EXPECT_TRUE(std::isfinite(value)) << t;
            EXPECT_EQ(curve.EvaluateUncached(t), 2.0f) << t;
        }
    }
}

TEST(AnimationCurveEvaluate, TimeWrapping)
{
    struct Case
    {
        float time;
        float length;
        float repeat;
        float pingPong;
    };
    // Negative times fold upwards for repeat: -0.25 over 1 becomes 0.75, while ping-pong mirrors
    // it to 0.25. At -1 they part again, 0 against 1, because ping-pong has a period of twice the
    // length. A length of zero gives 0 for both.
    const Case cases[] = {
        {-0.5f, 1, 0.5f, 0.5f}, {1.5f, 1, 0.5f, 0.5f},   {2.5f, 1, 0.5f, 0.5f},  {0.25f, 1, 0.25f, 0.25f},
        {2.25f, 1, 0.25f, 0.25f}, {-0.25f, 1, 0.75f, 0.25f}, {-1, 1, 0, 1},       {0, 1, 0, 0},
        {3, 2, 1, 1},             {5, 0, 0, 0},              {-5, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(RepeatTime(c.time, c.length), c.repeat, 1e-6f) << c.time << " over " << c.length;
        EXPECT_NEAR(PingPongTime(c.time, c.length), c.pingPong, 1e-6f) << c.time << " over " << c.length;
    }
}

TEST(AnimationCurveEvaluate, EmptyAndSingleKeyCurvesLeaveTheCacheAlone)
{
    AnimationCurve empty;
    EXPECT_EQ(empty.Evaluate(3.0f), 0.0f);
    // A start time of kInf marks the cache as holding nothing, as no finite time can lie at or
    // after it.
    EXPECT_EQ(empty.GetCache().time, kInf);

    AnimationCurveQuat emptyRotation;
    const Quaternionf zero{0, 0, 0, 0};
    // With no keys the answer is all zeros, not the identity rotation.
    EXPECT_EQ(emptyRotation.Evaluate(1.0f), zero);

    // Slopes of 1 and two different wrap modes are set on purpose: with a single key none of them
    // may change the answer.
    AnimationCurve single = MakeCurve({Keyframe(2, 7, 1, 1)}, kInfinityRepeat, kInfinityPingPong);
    for (float t : {-100.0f, 2.0f, 2.5f, 100.0f})
        EXPECT_EQ(single.Evaluate(t), 7.0f) << t;
    EXPECT_EQ(single.GetCache().time, kInf);
}

TEST(AnimationCurveEvaluate, CacheServesItsSegmentUntilInvalidated)
{
    AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 0)});
    const float before = curve.Evaluate(0.5f);
    EXPECT_EQ(curve.GetCache().index, 0);
    EXPECT_EQ(curve.GetCache().time, 0.0f);
    EXPECT_EQ(curve.GetCache().timeEnd, 1.0f);

    // Changed behind the curve's back: the cache still answers with the old segment.
    AnimationCurve original = curve;
    // GetKeysForEditing gives direct access and does not reset the cache, so whoever edits through
    // it must call InvalidateCache afterwards. The copy taken above has its own keys and keeps
    // giving the old values to compare with.
    curve.GetKeysForEditing()[1].value = 10.0f;
    // 0.6 lies in the cached range from 0 to 1 but was not asked for before, so the answer comes
    // from the stored cubic and not from a remembered result.
    EXPECT_EQ(curve.Evaluate(0.6f), original.Evaluate(0.6f));
    EXPECT_EQ(curve.Evaluate(0.5f), before);

    curve.InvalidateCache();
    EXPECT_EQ(curve.GetCache().time, kInf);
    EXPECT_EQ(curve.GetCache().index, 0);
    // Key 1 now counts: halfway from 0 to 10 is 5.
    EXPECT_NEAR(curve.Evaluate(0.5f), 5.0f, 1e-5f);

    curve.Evaluate(1.5f);
    EXPECT_EQ(curve.GetCache().index, 1);
    EXPECT_EQ(curve.GetCache().time, 1.0f);
    EXPECT_EQ(curve.GetCache().timeEnd, 2.0f);
}

TEST(AnimationCurveEvaluate, EveryChangeForgetsTheCache)
{
    struct Change
    {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*apply)(AnimationCurve&);
    };
    // An AddKey that is refused, here because time 1 is taken, still has to reset the cache
    // although the keys stay as they were.
    const Change changes[] = {
        {"AddKey", [](AnimationCurve& c) { c.AddKey(Keyframe(5, 1)); }},
        {"refused AddKey", [](AnimationCurve& c) { c.AddKey(Keyframe(1, 1)); }},
        {"AddKeySmoothed", [](AnimationCurve& c) { c.AddKeySmoothed(0.5f, 1); }},
        {"RemoveKey",
         [](AnimationCurve& c) {
             // RemoveKey takes iterators into the curve's own container. Fetching them does not
             // reset the cache, so the reset seen below comes from RemoveKey.
             AnimationCurve::KeyframeContainer& keys = c.GetKeysForEditing();
             c.RemoveKey(keys.begin(), keys.begin() + 1);
         }},
        {"MoveKey", [](AnimationCurve& c) { c.MoveKey(1, Keyframe(1.5f, 3)); }},
        {"SmoothTangents", [](AnimationCurve& c) { c.SmoothTangents(1, 0); }},
        {"SetPreWrapMode", [](AnimationCurve& c) { c.SetPreWrapMode(kWrapModeLoop); }},
        {"SetPostWrapMode", [](AnimationCurve& c) { c.SetPostWrapMode(kWrapModePingPong); }},
        {"SwapKeys", [](AnimationCurve& c) {
             AnimationCurve::KeyframeContainer keys{Keyframe(0, 4), Keyframe(3, 4)};
             c.SwapKeys(keys);
         }},
    };
    for (const Change& change : changes)
    {
        AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 0)});
        // The second segment is cached so that both fields differ from the reset state. After 0.5
        // the index would be 0 already, and a missing index reset would go unseen.
        curve.Evaluate(1.5f);
        ASSERT_EQ(curve.GetCache().index, 1);
        change.apply(curve);
        EXPECT_EQ(curve.GetCache().time, kInf) << change.name;
        EXPECT_EQ(curve.GetCache().index, 0) << change.name;
    }
}

TEST(AnimationCurveEvaluate, ClampedTailsAreCachedAndTheHeadRefillsAfterAThousandSeconds)
{
    AnimationCurve curve = MakeCurve({Keyframe(0, 3), Keyframe(1, 8)});
    EXPECT_EQ(curve.Evaluate(5.0f), 8.0f);
    // The tail entry runs from the last key to infinity, so one fill serves every later time.
    EXPECT_EQ(curve.GetCache().time, 1.0f);
    EXPECT_EQ(curve.GetCache().timeEnd, kInf);

    EXPECT_EQ(curve.Evaluate(-5.0f), 3.0f);
    // The head has no such open end: its entry starts 1000 seconds before the time asked for, -5 -
    // 1000 = -1005, and stops at the first key.
    EXPECT_EQ(curve.GetCache().time, -1005.0f);
    EXPECT_EQ(curve.GetCache().timeEnd, 0.0f);
    EXPECT_EQ(curve.Evaluate(-500.0f), 3.0f);
    // -500 lies within the entry, so it is not refilled; a refill would have moved the start to
    // -1500. The next call, at -2000, is below -1005 and does move it, to -3000.
    EXPECT_EQ(curve.GetCache().time, -1005.0f);
    EXPECT_EQ(curve.Evaluate(-2000.0f), 3.0f);
    EXPECT_EQ(curve.GetCache().time, -3000.0f);
}

TEST(AnimationCurveEvaluate, RepeatIsCachedInUnwrappedTimeAndPingPongNever)
{
    AnimationCurve repeat =
        MakeCurve({Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 0)}, kInfinityRepeat, kInfinityRepeat);
    EXPECT_NEAR(repeat.Evaluate(2.5f), 0.5f, 1e-6f);
    EXPECT_EQ(repeat.GetCache().index, 0);
    // 2.5 folds to 0.5 in segment 0, but the entry is stored shifted by one whole span of 2, as 2
    // to 3. Later calls can then be matched by their raw time, with no folding first.
    EXPECT_EQ(repeat.GetCache().time, 2.0f);
    EXPECT_EQ(repeat.GetCache().timeEnd, 3.0f);
    EXPECT_NEAR(repeat.Evaluate(3.5f), 0.5f, 1e-6f);
    EXPECT_EQ(repeat.GetCache().index, 1);
    EXPECT_EQ(repeat.GetCache().time, 3.0f);
    EXPECT_NEAR(repeat.Evaluate(-1.5f), 0.5f, 1e-6f);
    // -1.5 also folds to 0.5, and the shift is now one span back: 0 - 2 = -2.
    EXPECT_EQ(repeat.GetCache().time, -2.0f);

    AnimationCurve pingPong =
        MakeCurve({Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 0)}, kInfinityPingPong, kInfinityPingPong);
    EXPECT_NEAR(pingPong.Evaluate(2.5f), 0.5f, 1e-6f);
    EXPECT_NEAR(pingPong.Evaluate(-0.5f), 0.5f, 1e-6f);
    // Every second pass of ping-pong runs backwards, which a shift in time alone cannot express.
    // The cache stays empty even after two evaluations.
    EXPECT_EQ(pingPong.GetCache().time, kInf);
}

TEST(AnimationCurveEvaluate, UnknownStoredInfinityActsAsUncachedRepeat)
{
    // 3 is none of the modes the other tests use. Time 1.25 shows that it repeats, as ping-pong
    // would give 0.84375 and clamp 1.
    AnimationCurve curve = UnitRamp(3, 3);
    EXPECT_NEAR(curve.Evaluate(1.25f), 0.15625f, 1e-6f);
    EXPECT_NEAR(curve.Evaluate(-0.75f), 0.15625f, 1e-6f);
    EXPECT_EQ(curve.GetCache().time, kInf);
    // Reading the mode back reports clamping although evaluation repeats, while the range below is
    // unbounded on both sides. Callers cannot tell from the wrap mode alone how such a curve
    // behaves.
    EXPECT_EQ(curve.GetPreWrapMode(), kWrapModeClampForever);
    EXPECT_EQ(curve.GetPostWrapMode(), kWrapModeClampForever);
    EXPECT_EQ(curve.GetRangeWithWrap().first, -kInf);
    EXPECT_EQ(curve.GetRangeWithWrap().second, kInf);
}

TEST(AnimationCurveEvaluate, NeighbourSearchFindsTheSegmentFromAnyStart)
{
    // value = time on ten linear keys, so every answer shows the segment that gave it.
    AnimationCurve curve;
    for (int i = 0; i < 10; ++i)
        curve.AddKey(Keyframe(static_cast<float>(i), static_cast<float>(i), 1, 1));
    std::vector<float> times;
    // Three orders of access follow: forwards in small steps, backwards in steps that do not match
    // the first run, and jumps across several segments. One curve serves them all, so each search
    // starts from the segment left by the previous time.
    for (float t = 0.0f; t < 9.0f; t += 0.05f)
        times.push_back(t);
    for (float t = 8.97f; t > 0.0f; t -= 0.11f)
        times.push_back(t);
    for (float t : {8.5f, 0.2f, 5.5f, 5.4f, 4.9f, 2.1f, 8.99f, 3.0f, 2.0f, 7.0f})
        times.push_back(t);
    for (float t : times)
    {
        EXPECT_NEAR(curve.Evaluate(t), t, 1e-4f) << t;
        // A neighbouring segment carried on past its end would lie on the same straight line, so
        // the index is checked as well as the value. A time exactly on a key, such as 3, belongs
        // to the segment that starts there.
        EXPECT_EQ(curve.GetCache().index, static_cast<int>(std::floor(t))) << t;
        EXPECT_NEAR(curve.EvaluateUncached(t), t, 1e-4f) << t;
    }
}

TEST(AnimationCurveEvaluate, TimesWrappedAHairBeforeTheFirstKeyUseTheFirstSegment)
{
    // Folding these times lands a rounding error below the first key.
    AnimationCurve repeat = UnitRamp(kInfinityRepeat, kInfinityRepeat);
    AnimationCurve pingPong = UnitRamp(kInfinityPingPong, kInfinityPingPong);
    // Confirms the premise first: if the folded time were not below 0, the calls below would never
    // reach a time before the first key.
    EXPECT_LT(RepeatTime(-1.0000001f, 1.0f), 0.0f);
    EXPECT_NEAR(repeat.Evaluate(-1.0000001f), 0.0f, 1e-5f);
    EXPECT_NEAR(repeat.EvaluateUncached(-1.0000001f), 0.0f, 1e-5f);
    EXPECT_NEAR(pingPong.Evaluate(-2.0000002f), 0.0f, 1e-5f);
}
