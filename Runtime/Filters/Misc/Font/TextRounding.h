#pragma once
// Whole-pixel rounding of text positions.

#include "Runtime/Math/Scalar.h"

#include <cmath>

// Halves away from zero; values beyond the integers (and NaN) stay as they are rather than
// overflow the conversion.
inline float RoundTextPosition(float value)
{
    if (!(std::fabs(value) < 2147483520.0f))
        return value;
    return RoundToInt(value);
}
