// QuarnEngine.Random.

#include "Runtime/Export/Bindings/ScriptRandom.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"

namespace script_bindings
{
// No generator state is kept in these bindings; the seed and the draws all go through the
// ScriptRandom functions.
std::int32_t Random_get_seed()
{
    return GetScriptRandomSeed();
}

void Random_set_seed(std::int32_t value)
{
    SetScriptRandomSeed(value);
}

float Random_Range(float min, float max)
{
    return ScriptRandomRange(min, max);
}

// The bounds are passed on in the order given, neither swapped nor checked here.
std::int32_t Random_RandomRangeInt(std::int32_t min, std::int32_t max)
{
    return ScriptRandomRangeInt(min, max);
}

float Random_get_value()
{
    return ScriptRandomUnit();
}

Vector3f Random_get_insideUnitSphere()
{
    return ScriptRandomInsideUnitSphere();
}

// Calls the inside variant, so despite the name the point is not confined to the circle's edge.
Vector2f Random_GetRandomUnitCircle()
{
    return ScriptRandomInsideUnitCircle();
}

Vector3f Random_get_onUnitSphere()
{
    return ScriptRandomOnUnitSphere();
}

Quaternionf Random_get_rotation()
{
    return ScriptRandomRotation();
}
} // namespace script_bindings
