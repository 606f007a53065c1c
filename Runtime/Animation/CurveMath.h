#pragma once
// Arithmetic shared by the curve code: the value types seen component by component, the
// stepped-segment rules, the cubic Hermite form and guarded division.

#include "Runtime/Animation/AnimationCurve.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace curve_math
{
// Only +infinity marks a step; -infinity and NaN do not.
inline bool IsStepSlope(float slope)
{
    return slope == std::numeric_limits<float>::infinity();
}

// The three value types seen as their float components, for the per-component rules.
template <class T>
struct CurveComponents;

template <>
struct CurveComponents<float>
{
    static constexpr int kCount = 1;
    static float& Get(float& value, int) { return value; }
    static float Get(const float& value, int) { return value; }
};

template <>
struct CurveComponents<Vector3f>
{
    static constexpr int kCount = 3;
    static constexpr float Vector3f::*kMembers[3] = {&Vector3f::x, &Vector3f::y, &Vector3f::z};
    static float& Get(Vector3f& value, int i) { return value.*kMembers[i]; }
    static float Get(const Vector3f& value, int i) { return value.*kMembers[i]; }
};

template <>
struct CurveComponents<Quaternionf>
{
    static constexpr int kCount = 4;
    static constexpr float Quaternionf::*kMembers[4] = {&Quaternionf::x, &Quaternionf::y, &Quaternionf::z,
                                                        &Quaternionf::w};
    static float& Get(Quaternionf& value, int i) { return value.*kMembers[i]; }
    static float Get(const Quaternionf& value, int i) { return value.*kMembers[i]; }
};

// A quaternion steps as a whole when any slope component steps (a rotation with some
// components held and others moving would not be a rotation); the other types step
// component by component. stepped[i] tells whether component i holds its left value.
template <class T>
void FindSteppedComponents(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right,
                           bool (&stepped)[CurveComponents<T>::kCount])
{
    typedef CurveComponents<T> C;
    bool any = false;
    for (int i = 0; i < C::kCount; ++i)
    {
        stepped[i] = IsStepSlope(C::Get(left.outSlope, i)) || IsStepSlope(C::Get(right.inSlope, i));
        any = any || stepped[i];
    }
    if constexpr (std::is_same_v<T, Quaternionf>)
    {
        for (bool& component : stepped)
            component = any;
    }
}

template <class T>
void ApplySteppedToCache(T (&coeff)[4], const KeyframeTpl<T>& left, const KeyframeTpl<T>& right)
{
    typedef CurveComponents<T> C;
    bool stepped[C::kCount];
    FindSteppedComponents(left, right, stepped);
    for (int i = 0; i < C::kCount; ++i)
    {
        if (!stepped[i])
            continue;
        C::Get(coeff[0], i) = 0.0f;
        C::Get(coeff[1], i) = 0.0f;
        C::Get(coeff[2], i) = 0.0f;
        C::Get(coeff[3], i) = C::Get(left.value, i);
    }
}

template <class T>
void ApplySteppedToValue(T& value, const KeyframeTpl<T>& left, const KeyframeTpl<T>& right)
{
    typedef CurveComponents<T> C;
    bool stepped[C::kCount];
    FindSteppedComponents(left, right, stepped);
    for (int i = 0; i < C::kCount; ++i)
    {
        if (stepped[i])
            C::Get(value, i) = C::Get(left.value, i);
    }
}

template <class T>
T HermiteInterpolate(float s, const T& p0, const T& m0, const T& m1, const T& p1)
{
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h10 = s3 - 2.0f * s2 + s;
    const float h01 = s3 - s2;
    const float h11 = 3.0f * s2 - 2.0f * s3;
    return p0 * h00 + m0 * h10 + m1 * h01 + p1 * h11;
}

// a / b, or zero when b is too small to divide by.
template <class T>
T SafeDivide(const T& a, float b)
{
    if (std::fabs(b) > 0.00001f)
        return a / b;
    return ZeroCurveValue<T>();
}
} // namespace curve_math
