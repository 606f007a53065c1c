/*
 * Builds, crops, loops and merges whole key lists using frame arithmetic and cubic Hermite
 * segments. MakeKeyBetween is the shared step: KeyAtTime calls it for times inside the key range,
 * and MergeComponentCurve calls it wherever one curve lacks a key that the other has.
 * CropToFrameRange picks its limits with the two frame searches, builds a new list beside the old
 * one and swaps it in last. The looping and rotation functions settle key values first and derive
 * slopes from them afterwards, because the smoothing reads neighbouring values.
 */
#include "Runtime/Animation/AnimationCurveUtility.h"

#include "Runtime/Animation/CurveMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace curve_math;

namespace
{
// The smallest key spacing whose slope is still divided out; closer keys get this slope.
constexpr float kMinimumSlopeSpacing = 1.7453293e-7f;
// The reciprocal of kMinimumSlopeSpacing: a rise of one unit over that spacing.
constexpr float kSteepSlope = 5729578.0f;
// Key times closer than this count as one when curves are merged.
constexpr float kMergeTimeTolerance = 0.002f;

// Stands for the constant stretch beyond an end key: the value stays and both slopes become zero,
// which also clears a step mark carried by the key.
template <class T>
KeyframeTpl<T> FlatKeyAt(const KeyframeTpl<T>& key, float time)
{
    KeyframeTpl<T> result = key;
    result.time = time;
    result.inSlope = ZeroCurveValue<T>();
    result.outSlope = ZeroCurveValue<T>();
    return result;
}

// Works per component, so a vector can step in x and stay smooth in y. One infinite slope facing
// into the segment is enough to mark the result as stepped.
template <class T>
void ApplySteppedToSlope(T& slope, const KeyframeTpl<T>& left, const KeyframeTpl<T>& right)
{
    typedef CurveComponents<T> C;
    for (int i = 0; i < C::kCount; ++i)
    {
        if (IsStepSlope(C::Get(left.outSlope, i)) || IsStepSlope(C::Get(right.inSlope, i)))
            C::Get(slope, i) = std::numeric_limits<float>::infinity();
    }
}

// The conversion to float is exact up to 2^24 frames; larger counts may round.
float FrameTime(std::int64_t frame, float sampleRate)
{
    return static_cast<float>(frame) / sampleRate;
}
} // namespace

int TimeToFrame(float time, float sampleRate)
{
    const float x = time * sampleRate;
    // NaN has to leave here: it would pass both range tests below, and converting it to int is
    // undefined.
    if (std::isnan(x))
        return 0;
    // Truncation drops towards zero, so the half is added on the side away from zero: 2.5 gives 3,
    // and -2.5 gives -trunc(3.0) = -3.
    const float rounded = x > 0.0f ? std::trunc(x + 0.5f) : -std::trunc(0.5f - x);
    // 2^31 is the first float past the int range; -2^31 itself is an int.
    if (rounded >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    if (rounded <= -2147483648.0f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(rounded);
}

// At s = 0 only m0 is left and at s = 1 only m1, so the end tangents come back exactly. The
// weights of p0 and p1 are opposite, so equal end values with zero tangents give a zero
// derivative.
template <class T>
T HermiteDerivative(float s, const T& p0, const T& m0, const T& m1, const T& p1)
{
    const float s2 = s * s;
    return p0 * (6.0f * s2 - 6.0f * s) + m0 * (3.0f * s2 - 4.0f * s + 1.0f) + m1 * (3.0f * s2 - 2.0f * s) +
           p1 * (6.0f * s - 6.0f * s2);
}

template <class T>
KeyframeTpl<T> MakeKeyBetween(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float time)
{
    const float dx = right.time - left.time;
    // Keys sharing one time leave no segment; a time on them is the left key itself.
    const float u = dx == 0.0f && time == left.time ? 0.0f : (time - left.time) / dx;
    // When dx is 0 and time differs from it, u is minus or plus infinity and leaves through one of
    // these two exits. The small margin keeps a time that rounding pushed just past an end on the
    // segment.
    if (u < -0.00001f)
        return FlatKeyAt(left, time);
    if (u > 1.00001f)
        return FlatKeyAt(right, time);

    // The Hermite form runs over 0 to 1, so slopes per second are multiplied by dx going in and
    // the derivative is divided by dx coming out. Flat keys at 1 s and 3 s with values 0 and 4
    // give, at 2 s, u = 0.5, a derivative of 4 * 1.5 = 6 and a slope of 3.
    const T m0 = left.outSlope * dx;
    const T m1 = right.inSlope * dx;
    T slope = ZeroCurveValue<T>();
    if (dx > kMinimumSlopeSpacing)
        slope = HermiteDerivative(u, left.value, m0, m1, right.value) / dx;
    else
    {
        for (int i = 0; i < CurveComponents<T>::kCount; ++i)
            CurveComponents<T>::Get(slope, i) = kSteepSlope;
    }
    // Must come after both branches, since it overwrites whatever they computed from an infinite
    // slope, which can be NaN.
    ApplySteppedToSlope(slope, left, right);

    T value = HermiteInterpolate(u, left.value, m0, m1, right.value);
    ApplySteppedToValue(value, left, right);
    // The same slope arrives and leaves, so the new key adds no corner to a smooth segment.
    return KeyframeTpl<T>(time, value, slope, slope);
}

template <class T>
typename AnimationCurveTpl<T>::Keyframe AnimationCurveTpl<T>::KeyAtTime(float time) const
{
    const int segment = FindSegment(time);
    if (segment != -1)
        return MakeKeyBetween(m_Curve[static_cast<std::size_t>(segment)],
                              m_Curve[static_cast<std::size_t>(segment) + 1], time);
    // Outside the open key range no segment holds the time (frame rounding can put a cut
    // there): take the nearer end.
    if (m_Curve.empty())
        return Keyframe(time, ZeroCurveValue<T>());
    const Keyframe& end = time <= m_Curve.front().time ? m_Curve.front() : m_Curve.back();
    // A time exactly on an end key returns that key with its own two slopes, which the flat copy
    // would lose.
    if (time == end.time)
        return end;
    return FlatKeyAt(end, time);
}

template <class T>
int AnimationCurveTpl<T>::FindKeyAtOrAfterFrame(int frame, float sampleRate) const
{
    const int count = GetKeyCount();
    const float time = FrameTime(frame, sampleRate);
    const auto found = std::lower_bound(m_Curve.begin(), m_Curve.end(), time,
                                        [](const Keyframe& key, float t) { return key.time < t; });
    // Every key lies before the frame's time, yet the last may still round up to the frame: at 10
    // frames per second, a last key at 0.48 s counts as frame 5.
    if (found == m_Curve.end())
        return count > 0 && TimeToFrame(m_Curve.back().time, sampleRate) >= frame ? count - 1 : -1;
    const int i = static_cast<int>(found - m_Curve.begin());
    if (TimeToFrame(found->time, sampleRate) >= frame)
        return i;
    // With i = 0 there is no earlier key; the same key is tested again and the answer is -1.
    const int j = std::max(i - 1, 0);
    return TimeToFrame(m_Curve[static_cast<std::size_t>(j)].time, sampleRate) >= frame ? j : -1;
}

template <class T>
int AnimationCurveTpl<T>::FindKeyAtOrBeforeFrame(int frame, float sampleRate) const
{
    const int count = GetKeyCount();
    const float time = FrameTime(frame, sampleRate);
    const auto found = std::lower_bound(m_Curve.begin(), m_Curve.end(), time,
                                        [](const Keyframe& key, float t) { return key.time < t; });
    if (found == m_Curve.end())
        return count > 0 && frame >= TimeToFrame(m_Curve.back().time, sampleRate) ? count - 1 : -1;
    const int i = static_cast<int>(found - m_Curve.begin());
    // The found key is not before the frame's time but can still belong to the frame: at 10 frames
    // per second, a key at 0.54 s is the answer for frame 5. One at 0.6 s is frame 6, so the key
    // before it is tried.
    if (frame >= TimeToFrame(found->time, sampleRate))
        return i;
    const int j = std::max(i - 1, 0);
    return frame >= TimeToFrame(m_Curve[static_cast<std::size_t>(j)].time, sampleRate) ? j : -1;
}

template <class T>
void AnimationCurveTpl<T>::CropToFrameRange(int firstFrame, int lastFrame, float sampleRate)
{
    const int count = GetKeyCount();
    KeyframeContainer cropped;
    if (count < 2)
    {
        SwapKeys(cropped);
        return;
    }

    const int lo = TimeToFrame(m_Curve.front().time, sampleRate);
    const int hi = TimeToFrame(m_Curve.back().time, sampleRate);
    // Clamping to the curve's own frames means a range wholly before or after the curve collapses
    // to one frame and empties it.
    const int f0 = std::max(lo, std::min(firstFrame, hi));
    const int f1 = std::max(lo, std::min(lastFrame, hi));
    if (f0 == f1)
    {
        SwapKeys(cropped);
        return;
    }

    // A search that finds no key (possible only where rounding disagrees with the key
    // order) leaves that end to a made key and takes no inner keys from it.
    int i0 = FindKeyAtOrAfterFrame(f0, sampleRate);
    if (i0 == -1)
        i0 = count;
    const int i1 = FindKeyAtOrBeforeFrame(f1, sampleRate);
    auto frameOf = [&](int i) { return TimeToFrame(m_Curve[static_cast<std::size_t>(i)].time, sampleRate); };
    // An end that falls on an existing key reuses it, keeping its separate in and out slopes;
    // otherwise KeyAtTime makes one from the segment.
    const bool startIsKey = i0 < count && (i0 < 1 || frameOf(i0) == f0);
    const bool endIsKey = i1 >= 0 && frameOf(i1) == f1;

    // Up to i1 - i0 + 1 keys plus two ends. Keys at frames 0 and 10 cropped to 3..7 give i0 = 1
    // and i1 = 0, so the loop below adds nothing and both ends are made keys.
    cropped.reserve(static_cast<std::size_t>(std::max(i1 - i0, 0)) + 3);
    cropped.push_back(startIsKey ? m_Curve[static_cast<std::size_t>(i0)] : KeyAtTime(FrameTime(f0, sampleRate)));
    for (int i = i0; i <= i1; ++i)
    {
        // These keys are pushed as the ends outside the loop; without the skip they would appear
        // twice.
        if ((i == i0 && startIsKey) || (i == i1 && endIsKey))
            continue;
        cropped.push_back(m_Curve[static_cast<std::size_t>(i)]);
    }
    cropped.push_back(endIsKey ? m_Curve[static_cast<std::size_t>(i1)] : KeyAtTime(FrameTime(f1, sampleRate)));

    // The shift is the time of frame f0 rather than of the first kept key, so a made first key
    // lands on 0.
    const float shift = FrameTime(f0, sampleRate);
    for (Keyframe& key : cropped)
        key.time -= shift;
    SwapKeys(cropped);
}

template <class T>
void AnimationCurveTpl<T>::SmoothTangentsLooped(int index, float weight)
{
    const int count = GetKeyCount();
    if (count <= 1 || index < 0 || index >= count)
        return;
    // The first and last keys stand for the same point of the loop, so the neighbour across the
    // seam is one key further in: count - 2 before the first, 1 after the last.
    const int previous = index == 0 ? count - 2 : index - 1;
    const int next = index == count - 1 ? 1 : index + 1;
    const Keyframe& p = m_Curve[static_cast<std::size_t>(previous)];
    const Keyframe& n = m_Curve[static_cast<std::size_t>(next)];
    Keyframe& key = m_Curve[static_cast<std::size_t>(index)];
    // Across the seam the time differences keep their sign as they stand.
    const T slopePrevious = SafeDivide(key.value - p.value, key.time - p.time);
    const T slopeNext = SafeDivide(n.value - key.value, n.time - key.time);
    // Weight 0 averages both slopes, -1 takes only the next one and 1 only the previous one.
    const T slope = slopeNext * (1.0f - weight) * 0.5f + slopePrevious * (1.0f + weight) * 0.5f;
    key.inSlope = slope;
    key.outSlope = slope;
    InvalidateCache();
}

template <class T>
void AnimationCurveTpl<T>::AppendLoopKey(std::int64_t frameCount, float sampleRate)
{
    if (GetKeyCount() < 2)
        return;
    const Keyframe& first = m_Curve.front();
    // The new key is a complete temporary before AddKey runs, so first is not needed once the
    // insertion may have moved the storage.
    AddKey(Keyframe(FrameTime(frameCount, sampleRate), first.value, first.outSlope, first.outSlope));
    SmoothTangentsLooped(0, 0.0f);
    SmoothTangentsLooped(GetKeyCount() - 1, 0.0f);
}

template <class T>
void AnimationCurveTpl<T>::MatchLoopEndRotation()
    requires std::is_same_v<T, Quaternionf>
{
    const int count = GetKeyCount();
    if (count < 2)
        return;
    Quaternionf& last = m_Curve.back().value;
    // A quaternion and its negative are the same rotation; a negative dot product means
    // interpolating between them would take the long way round.
    if (Dot(last, m_Curve[static_cast<std::size_t>(count) - 2].value) < 0.0f)
        last = -last;
    SmoothTangentsLooped(count - 1, 0.0f);
}

template <class T>
void AnimationCurveTpl<T>::EnsureQuaternionContinuity()
    requires std::is_same_v<T, Quaternionf>
{
    const int count = GetKeyCount();
    if (count < 2)
        return;
    Quaternionf previous = m_Curve.back().value;
    for (Keyframe& key : m_Curve)
    {
        if (Dot(previous, key.value) < 0.0f)
            key.value = -key.value;
        // Remembers the value after any flip, so each key is compared with its predecessor's final
        // sign.
        previous = key.value;
    }
    // A separate pass, because a key's slopes also depend on the next key's value, which must have
    // its final sign.
    for (int i = 0; i < count; ++i)
        SmoothTangents(i, 0.0f);
}

template <class T>
void MergeComponentCurve(const AnimationCurve& source, int component, AnimationCurveTpl<T>& target)
{
    typedef CurveComponents<T> C;
    typedef KeyframeTpl<T> TargetKey;
    if (component == 0)
    {
        target.SetPreWrapMode(source.GetPreWrapMode());
        target.SetPostWrapMode(source.GetPostWrapMode());
    }

    typename AnimationCurveTpl<T>::KeyframeContainer& keys = target.GetKeysForEditing();
    if (keys.empty())
    {
        for (const Keyframe& key : source.GetKeys())
        {
            // Vector and rotation keys start as zeros, so the components not yet merged hold 0.
            TargetKey merged;
            merged.time = key.time;
            C::Get(merged.value, component) = key.value;
            C::Get(merged.inSlope, component) = key.inSlope;
            C::Get(merged.outSlope, component) = key.outSlope;
            keys.push_back(merged);
        }
        return;
    }

    // Give the target a key at every key time of the source, keeping its shape.
    int hint = 0;
    for (const Keyframe& key : source.GetKeys())
    {
        if (target.GetKeyCount() < 2)
        {
            // A single key is a constant, so repeating its value at the new time keeps the
            // target's shape. AddKey refuses a time already taken.
            TargetKey copy = target.GetKey(0);
            copy.time = key.time;
            target.AddKey(copy);
            hint = 0;
            continue;
        }
        const int segment = target.FindSegmentWithHint(hint, key.time);
        hint = segment;
        const TargetKey& left = target.GetKey(segment);
        const TargetKey& right = target.GetKey(segment + 1);
        if (std::fabs(key.time - left.time) >= kMergeTimeTolerance &&
            std::fabs(key.time - right.time) >= kMergeTimeTolerance)
        {
            target.AddKey(MakeKeyBetween(left, right, key.time));
            hint = 0;
        }
    }

    // Then the component at every target key, from the source curve.
    const int sourceCount = source.GetKeyCount();
    int sourceHint = 0;
    for (TargetKey& key : target.GetKeysForEditing())
    {
        // A float key declared this way is uninitialised; each branch below assigns it.
        Keyframe value;
        if (sourceCount < 2)
            value = Keyframe(key.time, sourceCount == 1 ? source.GetKey(0).value : 0.0f);
        else
        {
            const int segment = source.FindSegmentWithHint(sourceHint, key.time);
            sourceHint = segment;
            const Keyframe& left = source.GetKey(segment);
            const Keyframe& right = source.GetKey(segment + 1);
            // Taking a nearby source key whole preserves its separate in and out slopes, where a
            // made key would have just one. A target key at 1.0 s takes the source key at 1.001 s
            // this way.
            if (std::fabs(key.time - left.time) < kMergeTimeTolerance)
                value = left;
            else if (std::fabs(key.time - right.time) < kMergeTimeTolerance)
                value = right;
            else
                value = MakeKeyBetween(left, right, key.time);
        }
        // Touches neither the key's time nor its other components, so the key order holds
        // throughout the loop.
        C::Get(key.value, component) = value.value;
        C::Get(key.inSlope, component) = value.inSlope;
        C::Get(key.outSlope, component) = value.outSlope;
    }
    target.InvalidateCache();
}

// The templates are defined in this source file, so other files can link only to the
// instantiations listed here; a new utility or value type needs its own entry.
#define INSTANTIATE_CURVE_UTILITIES(T)                                                                        \
    template T HermiteDerivative(float, const T&, const T&, const T&, const T&);                              \
    template KeyframeTpl<T> MakeKeyBetween(const KeyframeTpl<T>&, const KeyframeTpl<T>&, float);              \
    template KeyframeTpl<T> AnimationCurveTpl<T>::KeyAtTime(float) const;                                     \
    template int AnimationCurveTpl<T>::FindKeyAtOrAfterFrame(int, float) const;                               \
    template int AnimationCurveTpl<T>::FindKeyAtOrBeforeFrame(int, float) const;                              \
    template void AnimationCurveTpl<T>::CropToFrameRange(int, int, float);                                    \
    template void AnimationCurveTpl<T>::AppendLoopKey(std::int64_t, float);                                   \
    template void AnimationCurveTpl<T>::SmoothTangentsLooped(int, float);

INSTANTIATE_CURVE_UTILITIES(float)
INSTANTIATE_CURVE_UTILITIES(Vector3f)
INSTANTIATE_CURVE_UTILITIES(Quaternionf)

template void AnimationCurveTpl<Quaternionf>::MatchLoopEndRotation();
// The two rotation members are constrained to Quaternionf and so stay out of the shared macro.
template void AnimationCurveTpl<Quaternionf>::EnsureQuaternionContinuity();
template void MergeComponentCurve(const AnimationCurve&, int, AnimationCurveVec3&);
template void MergeComponentCurve(const AnimationCurve&, int, AnimationCurveQuat&);
