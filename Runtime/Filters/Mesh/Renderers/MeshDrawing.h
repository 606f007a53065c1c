#pragma once
// Drawing a mesh's sub-meshes from its device vertex buffer with the pass applied last:
// the renderers' draw and the immediate draws scripts ask for.

#include "Runtime/Camera/MeshPassDrawing.h"

struct Matrix4x4f;
class Mesh;
struct Quaternionf;
struct Vector3f;

// Draws at once with the current pass, in the current camera's view (the modelview as it
// is without one): the mesh placed by the rotation and position, or by the matrix. A
// sub-mesh index of -1 draws every sub-mesh. The modelview matrix is restored afterwards.
void DrawMeshNow(Mesh& mesh, const Vector3f& position, const Quaternionf& rotation, int subMeshIndex);
void DrawMeshNowWithMatrix(Mesh& mesh, const Matrix4x4f& matrix, int subMeshIndex);
