#pragma once
// A closed box standing on y = 0, as the vertex and index lists of a mesh: x within
// ±halfX, y from 0 to the height, z within ±halfZ.

#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <vector>

// Corner i lies on the high side of x, y and z by its bits 1, 2 and 4; two triangles per
// face, each face's corners by the bit that stays fixed.
inline void MakeBoxOnFloor(float halfX, float height, float halfZ, std::vector<Vector3f>& corners,
                           std::vector<std::uint32_t>& triangles)
{
    corners.clear();
    for (int i = 0; i < 8; ++i)
        corners.push_back(Vector3f{(i & 1) ? halfX : -halfX, (i & 2) ? height : 0.0f, (i & 4) ? halfZ : -halfZ});
    triangles.clear();
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side)
        {
            std::vector<std::uint32_t> face;
            for (std::uint32_t i = 0; i < 8; ++i)
                if (((i >> axis) & 1u) == static_cast<std::uint32_t>(side))
                    face.push_back(i);
            triangles.insert(triangles.end(), {face[0], face[1], face[3], face[0], face[3], face[2]});
        }
}
