#pragma once
// Merging several meshes, each with one of its sub-meshes and a placement, into one mesh:
// the output holds every input's vertices in turn (placed by its matrix when asked), and
// one sub-mesh per input or a single merged one.

#include "Runtime/Math/Matrix4x4.h"

#include <span>

class Mesh;

struct CombineInstance
{
    // Inputs without a mesh are skipped.
    Mesh* mesh = nullptr;
    int subMeshIndex = 0;
    Matrix4x4f transform;
};

// False, with an error logged and the output untouched, when the output is one of the
// inputs, a sub-mesh index lies outside its mesh, or the inputs hold more vertices than
// 16-bit indices reach.
bool CombineMeshes(std::span<const CombineInstance> instances, Mesh& output, bool mergeSubMeshes, bool useMatrices);
