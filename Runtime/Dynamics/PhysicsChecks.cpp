#include "Runtime/Dynamics/PhysicsChecks.h"

#include "Runtime/Utilities/LogAssert.h"

#include <cmath>

bool IsFiniteVector(const Vector3f& v)
{
    return IsFinite(v);
}

bool IsFiniteQuaternion(const Quaternionf& q)
{
    return IsFinite(q);
}

bool CheckFiniteParameter(bool finite)
{
    if (!finite)
        ErrorString("Invalid parameter because it was infinity or nan.");
    return finite;
}
