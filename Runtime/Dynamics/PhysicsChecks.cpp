#include "Runtime/Dynamics/PhysicsChecks.h"

#include "Runtime/Utilities/LogAssert.h"

#include <cmath>

bool IsFiniteVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFiniteQuaternion(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

bool CheckFiniteParameter(bool finite)
{
    if (!finite)
        ErrorString("Invalid parameter because it was infinity or nan.");
    return finite;
}
