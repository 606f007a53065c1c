#pragma once
// The lights a script hands the detail and tree renderers: at most the first 16 elements
// of its array, each the Light it names or null (for null, destroyed or another class).

#include "Runtime/Mono/MonoTypes.h"

#include <array>

class Light;

constexpr int kMaximumScriptLights = 16;
using ScriptLights = std::array<Light*, kMaximumScriptLights>;

// The number of entries filled, in array order; a null array gives none.
int GatherScriptLights(MonoArray* lights, ScriptLights& gathered);
