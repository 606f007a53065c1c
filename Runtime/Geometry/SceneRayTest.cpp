/*
 * Forwards ray queries to one program-wide function pointer; installing null makes every ray
 * unblocked again.
 */
#include "Runtime/Geometry/SceneRayTest.h"

namespace
{
SceneRayTest gSceneRayTest = nullptr;
}

void SetSceneRayTest(SceneRayTest test)
{
    gSceneRayTest = test;
}

bool IsSceneRayBlocked(const Ray& ray, float length, std::uint32_t layerMask)
{
    return gSceneRayTest != nullptr && gSceneRayTest(ray, length, layerMask);
}
