#include "Runtime/Export/Bindings/ScriptRandom.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace
{
constexpr float kTwoPi = 6.2831855f;

std::int32_t gScriptRandomState = static_cast<std::int32_t>(std::time(nullptr));
} // namespace

std::int32_t GetScriptRandomSeed()
{
    return gScriptRandomState;
}

void SetScriptRandomSeed(std::int32_t seed)
{
    gScriptRandomState = seed;
}

int ScriptRandomStep()
{
    // Wrapping 32-bit arithmetic, done unsigned.
    const std::uint32_t next = static_cast<std::uint32_t>(gScriptRandomState) * 214013u + 2531011u;
    gScriptRandomState = static_cast<std::int32_t>(next);
    return (gScriptRandomState >> 16) & 0x7FFF;
}

float ScriptRandomUnit()
{
    return static_cast<float>(ScriptRandomStep()) * (1.0f / 32767.0f);
}

float ScriptRandomRange(float min, float max)
{
    const float t = ScriptRandomUnit();
    return t * min + (1.0f - t) * max;
}

int ScriptRandomRangeInt(int min, int max)
{
    if (min == max)
        return min;
    // The span is taken in 64 bits: bounds of opposite extremes do not overflow.
    const std::int64_t r = ScriptRandomStep();
    if (min < max)
        return static_cast<int>(min + r % (static_cast<std::int64_t>(max) - min));
    return static_cast<int>(min - r % (static_cast<std::int64_t>(min) - max));
}

Vector3f ScriptRandomOnUnitSphere()
{
    const float t1 = ScriptRandomUnit();
    const float t2 = ScriptRandomUnit();
    const float z = 1.0f - 2.0f * t1;
    const float angle = (1.0f - t2) * kTwoPi;
    const float radius = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {std::cos(angle) * radius, std::sin(angle) * radius, z};
}

Vector3f ScriptRandomInsideUnitSphere()
{
    const Vector3f onSphere = ScriptRandomOnUnitSphere();
    const float scale = std::pow(ScriptRandomUnit(), 0.33333334f);
    return {onSphere.x * scale, onSphere.y * scale, onSphere.z * scale};
}

Vector2f ScriptRandomInsideUnitCircle()
{
    const float angle = (1.0f - ScriptRandomUnit()) * kTwoPi;
    const float scale = std::sqrt(1.0f - ScriptRandomUnit());
    return {std::cos(angle) * scale, std::sin(angle) * scale};
}

Quaternionf ScriptRandomRotation()
{
    Quaternionf q;
    q.x = 1.0f - 2.0f * ScriptRandomUnit();
    q.y = 1.0f - 2.0f * ScriptRandomUnit();
    q.z = 1.0f - 2.0f * ScriptRandomUnit();
    q.w = 1.0f - 2.0f * ScriptRandomUnit();
    q = NormalizeQuaternionSafe(q);
    if (q.w < 0.0f)
        q = Quaternionf{-q.x, -q.y, -q.z, -q.w};
    return q;
}
