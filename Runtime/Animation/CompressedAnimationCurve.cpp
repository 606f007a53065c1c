/*
 * Packs a quaternion curve into three compact arrays (key times, values and slopes) and rebuilds
 * it from them. Times are stored as differences between neighbouring keys in whole hundredths of a
 * second, so anything finer is lost. Slopes take four floats per key when every in slope equals
 * its out slope and eight otherwise, and the decoder tells the two layouts apart by the item count
 * alone. Decoding checks that the three arrays agree before it touches the record, then restores
 * the times first, because that step also sizes the key array.
 */
#include "Runtime/Animation/AnimationClipRecords.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Hundredths of a second past the start, truncated; the product is taken in double so
// that 0.29 s gives 28 and not the 29 that rounding to single precision would.
std::uint32_t HundredthsSince(float time, float start)
{
    const double hundredths = static_cast<double>(time - start) * 100.0;
    // Written as a negated comparison so that NaN also ends up as 0 instead of reaching the cast.
    if (!(hundredths > 0.0))
        return 0;
    // The clamp comes before the cast because converting an out-of-range double to an unsigned
    // integer is undefined.
    return hundredths >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(hundredths);
}

void AppendComponents(std::vector<float>& out, const Quaternionf& q)
{
    out.insert(out.end(), {q.x, q.y, q.z, q.w});
}

bool SameComponents(const Quaternionf& a, const Quaternionf& b)
{
    // The comparison is exact. A NaN component never equals itself, so such a key forces both
    // slope sets to be stored.
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

Quaternionf ComponentsAt(const std::vector<float>& values, std::size_t first)
{
    return Quaternionf{values[first], values[first + 1], values[first + 2], values[first + 3]};
}
} // namespace

void CompressedAnimationCurve::CompressTimes(const AnimationCurveQuat& curve)
{
    const int count = curve.GetKeyCount();
    // Starting from 0 means only negative key times move the origin; a curve whose first key is at
    // 1.5 s keeps its lead-in as a first difference of 150.
    float start = 0.0f;
    for (int i = 0; i < count; ++i)
        start = std::min(start, curve.GetKey(i).time);
    std::vector<std::uint32_t> differences(static_cast<std::size_t>(count));
    std::uint32_t previous = 0;
    for (int i = 0; i < count; ++i)
    {
        // Keys at 0, 0.5 and 0.25 s give 0, 50 and 25, stored as 0, 50 and 0xFFFFFFE7; adding the
        // last to 50 wraps back to 25.
        const std::uint32_t hundredths = HundredthsSince(curve.GetKey(i).time, start);
        // Differences wrap for keys out of order; the decoder's sums wrap back.
        differences[i] = hundredths - previous;
        previous = hundredths;
    }
    m_Times.PackUInt32(differences.data(), differences.size());
}

void CompressedAnimationCurve::CompressQuaternionCurve(const QuaternionCurve& record)
{
    const AnimationCurveQuat& curve = record.curve;
    CompressTimes(curve);
    const int count = curve.GetKeyCount();
    std::vector<Quaternionf> values(static_cast<std::size_t>(count));
    bool slopesMatch = true;
    for (int i = 0; i < count; ++i)
    {
        values[i] = curve.GetKey(i).value;
        slopesMatch = slopesMatch && SameComponents(curve.GetKey(i).inSlope, curve.GetKey(i).outSlope);
    }
    m_Values.PackQuats(values.data(), values.size());

    std::vector<float> slopes;
    slopes.reserve(static_cast<std::size_t>(count) * 8);
    // All in slopes come first, then all out slopes, not interleaved per key. With 3 keys the out
    // slope of key 1 starts at float 12 + 4 = 16, which is where DecompressQuaternionCurve looks
    // for it.
    for (int i = 0; i < count; ++i)
        AppendComponents(slopes, curve.GetKey(i).inSlope);
    if (!slopesMatch)
    {
        for (int i = 0; i < count; ++i)
            AppendComponents(slopes, curve.GetKey(i).outSlope);
    }
    m_Slopes.PackFloats(slopes.data(), slopes.size(), 6, false);

    m_PreInfinity = curve.GetPreInfinity();
    m_PostInfinity = curve.GetPostInfinity();
    m_Path = record.path;
}

void CompressedAnimationCurve::DecompressTimes(AnimationCurveQuat& curve) const
{
    AnimationCurveQuat::KeyframeContainer& keys = curve.GetKeysForEditing();
    keys.resize(m_Times.m_NumItems);
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < m_Times.m_NumItems; ++i)
    {
        sum += m_Times.GetItem(i);
        keys[i].time = static_cast<float>(sum) * 0.01f;
    }
    curve.InvalidateCache();
}

bool CompressedAnimationCurve::DecompressQuaternionCurve(QuaternionCurve& record) const
{
    const std::size_t count = m_Times.m_NumItems;
    const bool slopesCount = m_Slopes.m_NumItems == count * 4 || m_Slopes.m_NumItems == count * 8;
    // Everything is checked before the first write, so a false return leaves the record as it was.
    if (!m_Times.IsWellFormed() || !m_Values.IsWellFormed() || !m_Slopes.IsWellFormed() ||
        m_Values.m_NumItems != count || !slopesCount)
        return false;

    std::vector<Quaternionf> values(count);
    m_Values.UnpackQuats(values.data());
    std::vector<float> slopes(m_Slopes.m_NumItems);
    m_Slopes.UnpackFloats(slopes.data(), 0, -1);

    AnimationCurveQuat& curve = record.curve;
    DecompressTimes(curve);
    AnimationCurveQuat::KeyframeContainer& keys = curve.GetKeysForEditing();
    // For an empty curve this is true as well, since 0 equals 0, but the loop below then has
    // nothing to read.
    const bool separateOutSlopes = m_Slopes.m_NumItems == count * 8;
    for (std::size_t i = 0; i < count; ++i)
    {
        keys[i].value = values[i];
        keys[i].inSlope = ComponentsAt(slopes, i * 4);
        keys[i].outSlope = separateOutSlopes ? ComponentsAt(slopes, count * 4 + i * 4) : keys[i].inSlope;
    }
    curve.SetPreInfinity(m_PreInfinity);
    curve.SetPostInfinity(m_PostInfinity);
    record.path = m_Path;
    // DecompressTimes invalidated the cache before the values and slopes were written, so it has
    // to be done again here.
    curve.InvalidateCache();
    return true;
}
