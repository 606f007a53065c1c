/*
 * Draws ranged integers and sphere points from the caller's generator; the number and order of
 * steps fix the stream, so changing either shifts later draws.
 */
#include "Runtime/Math/LcgRandom.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kTwoPi = 6.2831855f;
} // namespace

int RandomIntRange(LcgRandom& random, int a, int b)
{
    if (a == b)
        return a;
    const std::int64_t r = random.Step();
    // b itself is never drawn: a = 3, b = 7 and r = 10 give 3 + 10 % 4 = 5.
    if (a < b)
        return static_cast<int>(a + r % (static_cast<std::int64_t>(b) - a));
    return static_cast<int>(a - r % (static_cast<std::int64_t>(a) - b));
}

Vector3f RandomOnUnitSphere(LcgRandom& random)
{
    const float u = random.Unit();
    const float v = random.Unit();
    const float z = 1.0f - 2.0f * u;
    const float angle = (1.0f - v) * kTwoPi;
    // Rounding can push 1 - z² just below 0, where the root would be NaN.
    const float radius = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {std::cos(angle) * radius, std::sin(angle) * radius, z};
}

Vector3f RandomInsideUnitSphere(LcgRandom& random)
{
    const Vector3f onSphere = RandomOnUnitSphere(random);
    // Volume grows with the cube of the radius, so the cube root keeps points from crowding at the
    // centre.
    const float scale = std::pow(random.Unit(), 0.33333334f);
    return onSphere * scale;
}
