#pragma once
// How the by-reference forms of the internal calls read the struct values scripts pass.
// The script runtime's JIT stores a value type one 4-byte field at a time. Loaded back as a
// wider value (two floats at once, as a Vector3f or Quaternionf passed on by value is
// loaded), the processor cannot forward those stores and waits until they reach the cache;
// that wait is a good part of a short call such as Transform.position's. The vector and
// rotation reads load each float on its own, which the stores forward to at once.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

template <class T>
T ReadScriptValue(const T* value)
{
    return *value;
}

inline Vector3f ReadScriptValue(const Vector3f* value)
{
    const volatile Vector3f* fields = value;
    return Vector3f{fields->x, fields->y, fields->z};
}

inline Quaternionf ReadScriptValue(const Quaternionf* value)
{
    const volatile Quaternionf* fields = value;
    return Quaternionf{fields->x, fields->y, fields->z, fields->w};
}
