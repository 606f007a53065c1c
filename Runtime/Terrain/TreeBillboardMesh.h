#pragma once
// Billboard meshes of trees: four vertices per tree, all at the middle of the tree, their
// corner offsets in the second UV set (the shader spreads them along the camera's right and
// up), their UVs across the prototype's cell of the imposter texture, two triangles per
// tree with 16-bit indices.

#include "Runtime/Math/Rect.h"
#include "Runtime/Terrain/TreeRecords.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Mesh;
struct TreeFrame;

// The most trees one billboard mesh holds: four vertices each within 16-bit indices.
constexpr std::size_t kMaxTreesPerBillboardMesh = 16383;

// Clears the mesh and fills it with the trees' quads (at most kMaxTreesPerBillboardMesh of
// them, from first), with triangles in tree order when asked. A prototype without a cell
// takes an empty one; a tree whose prototype does not exist gets a quad of size 0.
void GenerateBillboardMesh(Mesh& mesh, const TreeInstance* trees, std::size_t count, const TreeFrame& frame,
                           const std::vector<Rectf>& cells, bool useLightmap, bool withTriangles);
// The triangles of a billboard mesh for the trees taken in the given order (tree j's
// vertices start at 4 j); trees past the mesh's limit are left out.
std::vector<std::uint16_t> BillboardTriangles(const std::vector<std::uint32_t>& order);
// The order in which a leaf's trees are drawn from the camera's view sector: far to near
// along the sector's direction (by normalized terrain position), list order in sector 4.
std::vector<std::uint32_t> BillboardDrawOrder(const std::vector<TreeInstance>& trees, int sector);
