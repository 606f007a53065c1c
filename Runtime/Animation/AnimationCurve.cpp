/*
 * Evaluates and edits curves of float, vector or rotation keys, whose keys must stay in ascending
 * time order for the segment searches to work. Evaluate answers from a cached cubic while the time
 * stays inside its window; otherwise it wraps the time, locates the two surrounding keys and
 * refills the cache, or goes through EvaluateUncached for ping-pong. Evaluate writes that cache
 * into the curve itself, so threads sharing one curve need their own synchronisation. The editing
 * methods drop the cache, since a stale one would go on answering for the old keys. The bulk
 * routines near the end check, and optionally copy, whole key arrays for time order.
 */
#include "Runtime/Animation/AnimationCurve.h"

#include "Runtime/Animation/CurveMath.h"
#include "Runtime/Animation/FloatKeyLanes.h"
#include "Runtime/Math/Scalar.h"
#include "Runtime/Utilities/ProcessorFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace curve_math;

namespace
{

// Folding happens relative to the first key, so a curve need not start at 0: with keys from 1 to
// 3, time 4 gives 1 + RepeatTime(3, 2) = 2.
float WrapRepeat(float time, float begin, float end)
{
    return begin + RepeatTime(time - begin, end - begin);
}

float WrapPingPong(float time, float begin, float end)
{
    return begin + PingPongTime(time - begin, end - begin);
}
} // namespace

// Maps time into one period starting at 0, for negative times too. With length 2, time 5 gives q =
// 2.5, k = 2 and a result of 1.
float RepeatTime(float time, float length)
{
    // Keys that all share one time leave no period to fold into: every time maps onto it.
    if (length == 0.0f)
        return 0.0f;
    const float q = time / length;
    // Truncation rounds toward zero, so negative quotients are first pushed down by almost one to
    // act as a floor. With length 2, time -0.5 gives q = -0.25, k = -1 and 1.5; time -2 gives k =
    // -1 and exactly 0, which subtracting a full 1 would turn into 2.
    const float k = q >= 0.0f ? std::trunc(q) : std::trunc(q - 0.999999f);
    return time - k * length;
}

// Folds over a double period and mirrors its second half. With length 2, time 3 stays 3 within the
// period of 4, r becomes 1 and the result is 1, on the way back down.
float PingPongTime(float time, float length)
{
    const float r = RepeatTime(time, length * 2.0f) - length;
    return length - std::fabs(r);
}

// Curves with no key or one key return before the cache is touched. Ping-pong times outside the
// keys take the uncached route, because FillCache can shift a segment in time but cannot run it
// backwards.
template <class T>
T AnimationCurveTpl<T>::Evaluate(float time)
{
    // The window is half open, so a time exactly on the right-hand key moves on to the next
    // segment. After InvalidateCache this test fails for every time.
    if (m_Cache.time <= time && time < m_Cache.timeEnd)
        return EvaluateFromCache(time);

    const int count = GetKeyCount();
    if (count == 0)
        return ZeroCurveValue<T>();
    if (count == 1)
        return m_Curve[0].value;

    const float begin = m_Curve.front().time;
    const float end = m_Curve.back().time;
    // The last key's time already counts as past the range. A repeating curve therefore yields its
    // first key's value there, while EvaluateUncached, which wraps only beyond the end, yields the
    // last key's value.
    if (time >= end)
    {
        if (m_PostInfinity == kInfinityClamp)
        {
            // With the three upper coefficients at zero the cubic is a constant, so one fill
            // serves every finite time from the last key onwards.
            m_Cache.time = end;
            m_Cache.timeEnd = kInfinity;
            m_Cache.coeff[0] = m_Cache.coeff[1] = m_Cache.coeff[2] = ZeroCurveValue<T>();
            m_Cache.coeff[3] = m_Curve.back().value;
        }
        else if (m_PostInfinity == kInfinityRepeat)
        {
            // Cached in unwrapped time, so later repetitions of the segment hit it too.
            const float wrapped = WrapRepeat(time, begin, end);
            const std::pair<int, int> segment = LocateSegment(wrapped);
            // The offset moves the segment's window to where the caller asked. With keys at 0, 1
            // and 2, time 5.5 wraps to 1.5, the offset is 4 and the window becomes 5 to 6; a time
            // in another repetition falls outside it and refills.
            FillCache(segment.first, segment.second, time - wrapped);
        }
        else
            return EvaluateUncached(time);
    }
    else if (time < begin)
    {
        if (m_PreInfinity == kInfinityClamp)
        {
            // The window reaches back 1000 from the requested time so that somewhat earlier times
            // hit it as well. It has to start at a finite time: EvaluateFromCache measures from
            // it, and an infinite distance times the zero coefficients would give NaN.
            m_Cache.time = time - 1000.0f;
            m_Cache.timeEnd = begin;
            m_Cache.coeff[0] = m_Cache.coeff[1] = m_Cache.coeff[2] = ZeroCurveValue<T>();
            m_Cache.coeff[3] = m_Curve.front().value;
        }
        else if (m_PreInfinity == kInfinityRepeat)
        {
            const float wrapped = WrapRepeat(time, begin, end);
            const std::pair<int, int> segment = LocateSegment(wrapped);
            FillCache(segment.first, segment.second, time - wrapped);
        }
        else
            return EvaluateUncached(time);
    }
    else
    {
        const std::pair<int, int> segment = LocateSegment(time);
        FillCache(segment.first, segment.second, 0.0f);
    }
    return EvaluateFromCache(time);
}

// Leaves the cache unchanged, though LocateSegment still reads its index as a starting hint. The
// keys' slopes are per unit of time, so they are multiplied by dx to fit the 0 to 1 parameter of
// the interpolation.
template <class T>
T AnimationCurveTpl<T>::EvaluateUncached(float time) const
{
    const int count = GetKeyCount();
    if (count == 0)
        return ZeroCurveValue<T>();
    if (count == 1)
        return m_Curve[0].value;

    const float wrapped = WrapIntoRange(time);
    const std::pair<int, int> segment = LocateSegment(wrapped);
    const Keyframe& left = m_Curve[static_cast<std::size_t>(segment.first)];
    const Keyframe& right = m_Curve[static_cast<std::size_t>(segment.second)];

    const float dx = right.time - left.time;
    float s = 0.0f;
    T m0 = ZeroCurveValue<T>();
    T m1 = ZeroCurveValue<T>();
    // At the last key both ends of the segment are the same key and dx is 0. Skipping the division
    // leaves s at 0, which selects the left key's value.
    if (dx != 0.0f)
    {
        s = (wrapped - left.time) / dx;
        m0 = left.outSlope * dx;
        m1 = right.inSlope * dx;
    }
    T value = HermiteInterpolate(s, left.value, m0, m1, right.value);
    // Stepped keys are handled on the finished value here and on the coefficients in FillCache; a
    // change to one has to be matched in the other or the two routes disagree.
    ApplySteppedToValue(value, left, right);
    return value;
}

// Returns the keys on either side of a time already wrapped into range, trying the neighbourhood
// of the last filled segment before a binary search. Needs at least one key. A time exactly on a
// key belongs to the segment that starts there, and at the last key both indices name that key.
template <class T>
std::pair<int, int> AnimationCurveTpl<T>::LocateSegment(float time) const
{
    const int count = GetKeyCount();
    const int hint = m_Cache.index;
    // The hint comes from an earlier fill of the same keys; one left over from a longer
    // key list is ignored rather than read past the end.
    if (hint >= 0 && hint < count)
    {
        const float hintTime = m_Curve[static_cast<std::size_t>(hint)].time;
        if (time > hintTime)
        {
            // Tries the hinted segment and the two after it, which suits playback moving forward
            // in small steps. With hint 2 and a time between keys 4 and 5, the third try returns
            // {4, 5}.
            for (int j = 0; j < 3; ++j)
            {
                const int next = hint + j + 1;
                if (next < count && time < m_Curve[static_cast<std::size_t>(next)].time)
                    return {hint + j, std::min(next, count - 1)};
            }
        }
        else if (time <= hintTime)
        {
            // Walks back from the hint to the first key not later than the time. The hinted key
            // itself is tried first, which catches a time equal to it.
            for (int j = 0; j < 3; ++j)
            {
                const int i = hint - j;
                if (i >= 0 && time >= m_Curve[static_cast<std::size_t>(i)].time)
                    return {i, std::min(i + 1, count - 1)};
            }
        }
    }

    const auto found = std::upper_bound(m_Curve.begin(), m_Curve.end(), time,
                                        [](float t, const Keyframe& key) { return t < key.time; });
    int k = static_cast<int>(found - m_Curve.begin());
    // Wrapping can land a hair before the first key; that time belongs to the first segment.
    if (k == 0)
        k = 1;
    return {k - 1, std::min(k, count - 1)};
}

// Turns a pair of keys into a cubic in time since the left key, valid over the segment shifted by
// offset. It also records the left key as the hint for the next LocateSegment.
template <class T>
void AnimationCurveTpl<T>::FillCache(int left, int right, float offset)
{
    const Keyframe& l = m_Curve[static_cast<std::size_t>(left)];
    const Keyframe& r = m_Curve[static_cast<std::size_t>(right)];
    m_Cache.index = left;
    m_Cache.time = l.time + offset;
    m_Cache.timeEnd = r.time + offset;

    float dx = r.time - l.time;
    // Keys at the same or nearly the same time would otherwise divide by zero or blow up the
    // coefficients.
    if (dx < 0.0001f)
        dx = 0.0001f;
    const T dy = r.value - l.value;
    const float length = 1.0f / (dx * dx);
    const T m1 = l.outSlope;
    const T m2 = r.inSlope;
    const T d1 = m1 * dx;
    const T d2 = m2 * dx;

    // These are the Hermite terms expressed in time rather than in a 0 to 1 parameter. For values
    // 0 to 1 over dx = 2 with flat slopes, coeff[0] is -2 / 8 = -0.25 and coeff[1] is 3 / 4 =
    // 0.75, so dt = 2 gives -2 + 3 = 1, the right key's value.
    m_Cache.coeff[0] = (d1 + d2 - dy - dy) * length / dx;
    m_Cache.coeff[1] = (dy + dy * 2.0f - d1 - d1 - d2) * length;
    m_Cache.coeff[2] = m1;
    m_Cache.coeff[3] = l.value;
    ApplySteppedToCache(m_Cache.coeff, l, r);
}

// Evaluates the cubic by nested multiplication without checking the window, so the caller must
// have tested or just filled the cache.
template <class T>
T AnimationCurveTpl<T>::EvaluateFromCache(float time) const
{
    const float dt = time - m_Cache.time;
    return m_Cache.coeff[3] + (m_Cache.coeff[2] + (m_Cache.coeff[1] + m_Cache.coeff[0] * dt) * dt) * dt;
}

// Needs at least one key. Times on either end key pass through unchanged, and any mode other than
// clamp or ping-pong is treated as repeat.
template <class T>
float AnimationCurveTpl<T>::WrapIntoRange(float time) const
{
    const float begin = m_Curve.front().time;
    const float end = m_Curve.back().time;
    if (time < begin)
    {
        if (m_PreInfinity == kInfinityClamp)
            return begin;
        if (m_PreInfinity == kInfinityPingPong)
            return WrapPingPong(time, begin, end);
        return WrapRepeat(time, begin, end);
    }
    if (time > end)
    {
        if (m_PostInfinity == kInfinityClamp)
            return end;
        if (m_PostInfinity == kInfinityPingPong)
            return WrapPingPong(time, begin, end);
        return WrapRepeat(time, begin, end);
    }
    return time;
}

// Reads just the end keys, so it depends on time order. The reversed infinities of an empty curve
// drop out when ranges are merged by minimum and maximum.
template <class T>
std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    if (m_Curve.empty())
        return {kInfinity, -kInfinity};
    return {m_Curve.front().time, m_Curve.back().time};
}

// Keys from 0 to 2 that clamp before and repeat after give (0, +infinity).
template <class T>
std::pair<float, float> AnimationCurveTpl<T>::GetRangeWithWrap() const
{
    if (m_Curve.empty())
        return {kInfinity, -kInfinity};
    return {m_PreInfinity == kInfinityClamp ? m_Curve.front().time : -kInfinity,
            m_PostInfinity == kInfinityClamp ? m_Curve.back().time : kInfinity};
}

// Returns the new key's index, or -1 without changing the keys when one already has exactly that
// time.
template <class T>
int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    InvalidateCache();
    const auto found = std::lower_bound(m_Curve.begin(), m_Curve.end(), key.time,
                                        [](const Keyframe& existing, float t) { return existing.time < t; });
    // The search has already ruled out an earlier time, so "not later" means equal. Written this
    // way, the test also refuses a NaN time whenever the curve has keys.
    if (found != m_Curve.end() && !(found->time > key.time))
        return -1;
    const int index = static_cast<int>(found - m_Curve.begin());
    m_Curve.insert(found, key);
    return index;
}

template <class T>
void AnimationCurveTpl<T>::RemoveKey(typename KeyframeContainer::iterator first,
                                     typename KeyframeContainer::iterator end)
{
    InvalidateCache();
    m_Curve.erase(first, end);
}

// Takes the key out and inserts it again in time order, so the returned index can differ from the
// one passed in. The index must be valid on entry.
template <class T>
int AnimationCurveTpl<T>::MoveKey(int index, const Keyframe& key)
{
    // The copy is needed because the argument may refer to an element of this curve, which the
    // removal below would overwrite or destroy.
    Keyframe moved = key;
    const float oldTime = m_Curve[static_cast<std::size_t>(index)].time;
    RemoveKey(m_Curve.begin() + index, m_Curve.begin() + index + 1);

    const int segment = FindSegment(moved.time);
    const int count = GetKeyCount();
    if (count > 0)
    {
        auto clampIndex = [count](int i) { return std::clamp(i, 0, count - 1); };
        // FindSegment gives -1 for times outside the remaining keys, which clamps to the first
        // key; the last key is listed separately to cover times at or beyond the end. Moving the
        // first of keys 0, 1, 2 to 2.000001 is caught by that entry and the key stays at 0.
        const int neighbours[4] = {clampIndex(segment - 1), clampIndex(segment), clampIndex(segment + 1), count - 1};
        // A key landing on another one keeps its place in time rather than vanish.
        for (int neighbour : neighbours)
        {
            if (std::fabs(m_Curve[static_cast<std::size_t>(neighbour)].time - moved.time) < 0.00001f)
                moved.time = oldTime;
        }
    }
    return AddKey(moved);
}

// Gives a key one slope for both sides. An end key takes the slope of the line to its single
// neighbour; an index out of range or a curve with fewer than two keys is left alone.
template <class T>
void AnimationCurveTpl<T>::SmoothTangents(int index, float weight)
{
    const int count = GetKeyCount();
    if (count <= 1 || index < 0 || index >= count)
        return;

    const KeyframeContainer& keys = m_Curve;
    auto at = [&keys](int i) -> const Keyframe& { return keys[static_cast<std::size_t>(i)]; };
    T slope;
    if (index == 0)
        slope = (at(1).value - at(0).value) / (at(1).time - at(0).time);
    else if (index == count - 1)
        slope = (at(count - 1).value - at(count - 2).value) / (at(count - 1).time - at(count - 2).time);
    else
    {
        const T previous = SafeDivide(at(index).value - at(index - 1).value, at(index).time - at(index - 1).time);
        const T next = SafeDivide(at(index + 1).value - at(index).value, at(index + 1).time - at(index).time);
        // Weight 0 averages the two neighbouring slopes, 1 takes just the previous and -1 just the
        // next. Slopes of 2 before and 4 after give 3 at weight 0 and 2.5 at weight 0.5.
        slope = next * (1.0f - weight) * 0.5f + previous * (1.0f + weight) * 0.5f;
    }
    Keyframe& key = m_Curve[static_cast<std::size_t>(index)];
    key.inSlope = slope;
    key.outSlope = slope;
    InvalidateCache();
}

template <class T>
int AnimationCurveTpl<T>::AddKeySmoothed(float time, const T& value)
{
    const int index = AddKey(Keyframe(time, value));
    if (index == -1)
        return -1;
    // The neighbours' slopes depend on the key now beside them, so they are recomputed too,
    // replacing any slopes set on them by hand.
    if (index > 0)
        SmoothTangents(index - 1, 0.0f);
    SmoothTangents(index, 0.0f);
    if (index + 1 < GetKeyCount())
        SmoothTangents(index + 1, 0.0f);
    return index;
}

template <class T>
void AnimationCurveTpl<T>::SetPreWrapMode(int mode)
{
    m_PreInfinity = WrapModeToInfinity(mode);
    InvalidateCache();
}

// A clamp window cached past the last key extends to infinity, so without dropping it the old mode
// would go on answering there.
template <class T>
void AnimationCurveTpl<T>::SetPostWrapMode(int mode)
{
    m_PostInfinity = WrapModeToInfinity(mode);
    InvalidateCache();
}

template <class T>
WrapMode AnimationCurveTpl<T>::InfinityToWrapMode(int infinity)
{
    if (infinity == kInfinityRepeat)
        return kWrapModeLoop;
    if (infinity == kInfinityPingPong)
        return kWrapModePingPong;
    return kWrapModeClampForever;
}

// Modes other than loop and ping-pong all become clamp, so converting back through
// InfinityToWrapMode yields clamp-forever for them.
template <class T>
int AnimationCurveTpl<T>::WrapModeToInfinity(int mode)
{
    if (mode == kWrapModeLoop)
        return kInfinityRepeat;
    if (mode == kWrapModePingPong)
        return kInfinityPingPong;
    return kInfinityClamp;
}

// Returns the left key's index, or -1 for an empty curve and for times at or beyond either end
// key. Unlike in LocateSegment, a time on an inner key belongs to the segment ending there: with
// keys at 0, 1 and 2, time 1 gives 0.
template <class T>
int AnimationCurveTpl<T>::FindSegment(float time) const
{
    const std::pair<float, float> range = GetRange();
    const int count = GetKeyCount();
    if (count == 0 || range.first >= time || time >= range.second)
        return -1;
    const auto found = std::lower_bound(m_Curve.begin(), m_Curve.end(), time,
                                        [](const Keyframe& key, float t) { return key.time < t; });
    const int k = static_cast<int>(found - m_Curve.begin());
    return std::max(std::min(k - 1, count - 2), 0);
}

// Does no range check: times outside the keys give the first or last segment, and the result is
// never below 0.
template <class T>
int AnimationCurveTpl<T>::FindSegmentWithHint(int hint, float time) const
{
    const int count = GetKeyCount();
    if (hint >= 0 && hint < count)
    {
        const float hintTime = m_Curve[static_cast<std::size_t>(hint)].time;
        // Requiring three keys beyond the hint lets the loop index without a bounds check; nearer
        // the ends the binary search takes over.
        if (time > hintTime && hint + 3 < count)
        {
            for (int i = 0; i < 3; ++i)
            {
                if (time < m_Curve[static_cast<std::size_t>(hint + i + 1)].time)
                    return hint + i;
            }
        }
        else if (time <= hintTime && hint - 3 >= 0)
        {
            for (int i = 0; i < 3; ++i)
            {
                if (m_Curve[static_cast<std::size_t>(hint - i - 1)].time < time)
                    return hint - i - 1;
            }
        }
    }
    const auto found = std::lower_bound(m_Curve.begin(), m_Curve.end(), time,
                                        [](const Keyframe& key, float t) { return key.time < t; });
    const int k = static_cast<int>(found - m_Curve.begin());
    return std::max(std::min(k - 1, count - 2), 0);
}

// The caller's container receives the old keys. Order is not checked here, so the new keys must
// already be sorted by time.
template <class T>
void AnimationCurveTpl<T>::SwapKeys(KeyframeContainer& keys)
{
    m_Curve.swap(keys);
    InvalidateCache();
}

// The end of the window can stay as it was, since no time is both at least infinity and below it.
// Resetting the index makes the next search start its hint at the first key.
template <class T>
void AnimationCurveTpl<T>::InvalidateCache()
{
    m_Cache.index = 0;
    m_Cache.time = kInfinity;
}

namespace
{
// Four floats compared lane by lane in one instruction where the processor has vector
// registers; the compiler lowers the operators to scalar code elsewhere.
typedef float FloatLanes __attribute__((vector_size(16)));
// Comparing two float vectors gives one integer per lane, -1 where true and 0 where false, so
// answers can be combined with a bitwise and.
typedef std::int32_t MaskLanes __attribute__((vector_size(16)));

// Copying through memcpy puts no alignment demand on the key beyond its own and avoids reading it
// through an unrelated type.
FloatLanes LoadKeyLanes(const KeyframeTpl<float>* key)
{
    FloatLanes lanes;
    std::memcpy(&lanes, key, sizeof(lanes));
    return lanes;
}

void StoreKeyLanes(KeyframeTpl<float>* key, FloatLanes lanes)
{
    std::memcpy(static_cast<void*>(key), &lanes, sizeof(lanes));
}

// Whether keys[0..count) have ascending times, copying them to destination on the way when
// kCopy is set. A float key fills one vector of four lanes with the time in lane 0, so whole
// keys are compared and only lane 0's answers kept: eight keys per step, no branch inside the
// step, the answers gathered in two independent masks. The copy stores the lanes already
// loaded for the comparison, so each key is read from memory once.
template <bool kCopy>
bool TimesAscending(KeyframeTpl<float>* destination, const KeyframeTpl<float>* keys, std::size_t count)
{
    static_assert(sizeof(KeyframeTpl<float>) == sizeof(FloatLanes) && offsetof(KeyframeTpl<float>, time) == 0);
    MaskLanes first = {-1, -1, -1, -1};
    MaskLanes second = first;
    // Key 0 is loaded unconditionally, so count must be at least 1.
    FloatLanes previous = LoadKeyLanes(keys);
    if constexpr (kCopy)
        StoreKeyLanes(destination, previous);
    std::size_t i = 1;
    // Starts at 1 because each key is compared with the one before it. For 20 keys the steps begin
    // at 1 and 9, and keys 17 to 19 are left to the scalar loop.
    for (; i + 8 <= count; i += 8)
    {
        const FloatLanes k0 = LoadKeyLanes(keys + i), k1 = LoadKeyLanes(keys + i + 1);
        const FloatLanes k2 = LoadKeyLanes(keys + i + 2), k3 = LoadKeyLanes(keys + i + 3);
        const FloatLanes k4 = LoadKeyLanes(keys + i + 4), k5 = LoadKeyLanes(keys + i + 5);
        const FloatLanes k6 = LoadKeyLanes(keys + i + 6), k7 = LoadKeyLanes(keys + i + 7);
        if constexpr (kCopy)
        {
            StoreKeyLanes(destination + i, k0);
            StoreKeyLanes(destination + i + 1, k1);
            StoreKeyLanes(destination + i + 2, k2);
            StoreKeyLanes(destination + i + 3, k3);
            StoreKeyLanes(destination + i + 4, k4);
            StoreKeyLanes(destination + i + 5, k5);
            StoreKeyLanes(destination + i + 6, k6);
            StoreKeyLanes(destination + i + 7, k7);
        }
        // There is no early exit on a failed comparison, because the copying form must deliver
        // every key whatever the answer.
        first &= (previous <= k0) & (k0 <= k1) & (k1 <= k2) & (k2 <= k3);
        second &= (k3 <= k4) & (k4 <= k5) & (k5 <= k6) & (k6 <= k7);
        // Carries the last key over so that the pair spanning two steps is compared as well.
        previous = k7;
    }
    bool ascending = (first[0] & second[0]) != 0;
    for (; i < count; ++i)
    {
        if constexpr (kCopy)
            destination[i] = keys[i];
        ascending &= keys[i - 1].time <= keys[i].time;
    }
    return ascending;
}

// Being a non-template, this overload is preferred for float keys; the other key types fall to the
// scalar template below.
bool TimesAscending(const KeyframeTpl<float>* keys, std::size_t count)
{
    return TimesAscending<false>(nullptr, keys, count);
}

template <class Key>
bool TimesAscending(const Key* keys, std::size_t count)
{
    bool ascending = true;
    for (std::size_t i = 1; i < count; ++i)
        ascending &= keys[i - 1].time <= keys[i].time;
    return ascending;
}
} // namespace

// The count is in keys, not floats, with four floats to a key. Finite times are not checked, so a
// single key passes even with a NaN time; CopyKeysCheckingTimeOrder adds that test.
bool CopyFloatKeysCheckingTimeOrderFourWide(float* destination, const float* source, std::size_t count)
{
    if (count == 0)
        return true;
    return TimesAscending<true>(reinterpret_cast<KeyframeTpl<float>*>(destination),
                                reinterpret_cast<const KeyframeTpl<float>*>(source), count);
}

template <class T>
bool AnimationCurveTpl<T>::KeysAreInTimeOrder() const
{
    return KeysAreInTimeOrder(m_Curve.data(), m_Curve.size());
}

// Equal neighbouring times pass, so success does not mean that the times are distinct, as AddKey
// would keep them.
template <class T>
bool AnimationCurveTpl<T>::KeysAreInTimeOrder(const Keyframe* keys, std::size_t count)
{
    if (count == 0)
        return true;
    // Sorted keys with finite ends are finite throughout, and a NaN fails every comparison.
    if (!std::isfinite(keys[0].time) || !std::isfinite(keys[count - 1].time))
        return false;
    return TimesAscending(keys, count);
}

// All keys are copied even when the answer is false, so the caller has them at hand to repair. The
// destination needs room for count keys.
template <class T>
bool AnimationCurveTpl<T>::CopyKeysCheckingTimeOrder(Keyframe* destination, const Keyframe* source,
                                                    std::size_t count)
{
    if (count == 0)
        return true;
    bool ascending;
    if constexpr (std::is_same_v<T, float>)
    {
        float* to = reinterpret_cast<float*>(destination);
        const float* from = reinterpret_cast<const float*>(source);
#if defined(__x86_64__)
        // The choice is made at run time because AVX2 instructions would fault on an x86-64
        // processor without them.
        ascending = ProcessorHasAVX2() ? CopyFloatKeysCheckingTimeOrderEightWide(to, from, count)
                                       : CopyFloatKeysCheckingTimeOrderFourWide(to, from, count);
#else
        ascending = CopyFloatKeysCheckingTimeOrderFourWide(to, from, count);
#endif
    }
    else
    {
        std::copy(source, source + count, destination);
        ascending = TimesAscending(destination, count);
    }
    // The order test alone would accept times 0, 1, infinity, or a single NaN key with nothing to
    // compare against.
    return ascending && std::isfinite(destination[0].time) && std::isfinite(destination[count - 1].time);
}

// The member templates are defined in this source file, so a curve of another value type needs its
// own instantiation here to link.
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
