#pragma once
// Drawing a mesh's sub-meshes from its device vertex buffer with the pass applied last:
// what every mesh drawer (renderers, draw-once renderers, immediate draws) shares.

#include <cstdint>

class Mesh;
class VBO;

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
