/*
 * Wraps one file-level generator that all the draws share, so each draw that steps it shifts the
 * results of later ones, and restoring the state replays the same sequence.
 */
#include "Runtime/Export/Bindings/ScriptRandom.h"

#include "Runtime/Math/LcgRandom.h"

#include <cmath>
#include <ctime>

namespace
{
constexpr float kTwoPi = 6.2831855f;

LcgRandom gScriptRandom{static_cast<std::int32_t>(std::time(nullptr))};
} // namespace

std::int32_t GetScriptRandomSeed()
{
    // This is the current state, not the last seed set, once a step has been taken.
    return gScriptRandom.state;
}

void SetScriptRandomSeed(std::int32_t seed)
{
    gScriptRandom.state = seed;
}

int ScriptRandomStep()
{
    return gScriptRandom.Step();
}

float ScriptRandomUnit()
{
    return gScriptRandom.Unit();
}

float ScriptRandomRange(float min, float max)
{
    return RandomFloatRange(gScriptRandom, min, max);
}

int ScriptRandomRangeInt(int min, int max)
{
    return RandomIntRange(gScriptRandom, min, max);
}

Vector3f ScriptRandomOnUnitSphere()
{
    return RandomOnUnitSphere(gScriptRandom);
}

Vector3f ScriptRandomInsideUnitSphere()
{
    return RandomInsideUnitSphere(gScriptRandom);
}

Vector2f ScriptRandomInsideUnitCircle()
{
    const float angle = (1.0f - ScriptRandomUnit()) * kTwoPi;
    // The square root spreads points evenly over the area: a draw leaving 0.25 gives radius 0.5,
    // and that inner circle holds a quarter of the disc.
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
    // A quaternion and its negation describe the same rotation.
    if (q.w < 0.0f)
        q = Quaternionf{-q.x, -q.y, -q.z, -q.w};
    return q;
}
