#pragma once
// The refusal of values that would reach the kit as infinity or NaN: logged as
// "Invalid parameter because it was infinity or nan.", and the caller changes nothing.

#include "Runtime/Math/Vector3.h"

#include "Runtime/Math/Quaternion.h"

inline bool IsFiniteVector(const Vector3f& v)
{
    return IsFinite(v);
}
inline bool IsFiniteQuaternion(const Quaternionf& q)
{
    return IsFinite(q);
}
// Logs the refusal when not finite; answers `finite`.
bool CheckFiniteParameter(bool finite);
