#pragma once
// A particle as scripts read and write it: 48 bytes, energy in seconds, colour as floats.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

struct ScriptParticle
{
    Vector3f position;
    Vector3f velocity;
    float size = 0.0f;
    float energy = 0.0f;
    ColorRGBAf color;
};
static_assert(sizeof(ScriptParticle) == 48);
