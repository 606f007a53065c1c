/*
 * Stores a centre and radius as four consecutive floats.
 */
#pragma once

#include "Runtime/Math/Vector3.h"

#include <type_traits>

struct Sphere
{
    Vector3f m_Center;
    float m_Radius = 0.0f;
};

static_assert(sizeof(Sphere) == 16 && std::is_standard_layout_v<Sphere>);
