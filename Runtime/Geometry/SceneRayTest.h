#pragma once
// Whether something solid in the scene lies along a ray: effects that fade behind solid
// things (lens flares) ask here without knowing who answers. The physics library answers
// with its colliders and installs the test at start-up; without it nothing blocks a ray.

#include "Runtime/Geometry/Ray.h"

#include <cstdint>

// True when something on a layer of the mask lies on the ray within `length`.
typedef bool (*SceneRayTest)(const Ray& ray, float length, std::uint32_t layerMask);
void SetSceneRayTest(SceneRayTest test);
bool IsSceneRayBlocked(const Ray& ray, float length, std::uint32_t layerMask);
