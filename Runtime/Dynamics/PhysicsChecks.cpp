/*
 * Logs a refusal and hands the verdict back, so callers can test it inline.
 */
#include "Runtime/Dynamics/PhysicsChecks.h"

#include "Runtime/Utilities/LogAssert.h"

#include <cmath>

bool CheckFiniteParameter(bool finite)
{
    if (!finite)
        ErrorString("Invalid parameter because it was infinity or nan.");
    return finite;
}
