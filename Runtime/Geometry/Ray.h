#pragma once

#include "Runtime/Math/Vector3.h"

#include <type_traits>

// The direction is used as given: nothing normalizes it.
struct Ray
{
    Vector3f m_Origin;
    Vector3f m_Direction;
};

static_assert(sizeof(Ray) == 24 && std::is_standard_layout_v<Ray>);
