#pragma once
// Drawing a mesh's sub-meshes from its device vertex buffer with the pass applied last:
// the renderers' draw and the immediate draws scripts ask for.

#include <cstdint>

struct Matrix4x4f;
class Mesh;
struct Quaternionf;
class VBO;
struct Vector3f;

// The sub-mesh drawn for an index: past the last draws the last; -1 (every sub-mesh) is
// the callers' business; any other negative index, and a mesh without sub-meshes, give -1
// (nothing is drawn), since the index may come from a script.
int ResolveSubMeshIndex(const Mesh& mesh, int subMeshIndex);

// Draws one sub-mesh from the buffer with the channel assignments of the pass applied
// last; the channels named in the missing mask are left unbound, since the buffer holds no
// data for them.
void DrawMeshVBOSubset(VBO& vbo, const Mesh& mesh, int subMeshIndex, std::uint32_t missingChannels);

// Asks the mesh for a buffer with the channels the current shader's active subshader reads
// and draws one sub-mesh from it; nothing when the mesh gives no buffer.
void DrawMeshWithCurrentPass(Mesh& mesh, int subMeshIndex);

// Draws at once with the current pass, in the current camera's view (the modelview as it
// is without one): the mesh placed by the rotation and position, or by the matrix. A
// sub-mesh index of -1 draws every sub-mesh. The modelview matrix is restored afterwards.
void DrawMeshNow(Mesh& mesh, const Vector3f& position, const Quaternionf& rotation, int subMeshIndex);
void DrawMeshNowWithMatrix(Mesh& mesh, const Matrix4x4f& matrix, int subMeshIndex);
