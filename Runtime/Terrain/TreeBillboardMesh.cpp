/*
 * Builds the vertex and index data of tree billboards. GenerateBillboardMesh gives tree i the
 * vertices 4 i to 4 i + 3, and BillboardTriangles relies on that numbering to write the quads in
 * whatever order it is handed. The draw order can therefore change by replacing the indices alone.
 * BillboardDrawOrder returns positions in the tree list, so it has to be given the same list, in
 * the same order, that filled the mesh.
 */
#include "Runtime/Terrain/TreeBillboardMesh.h"

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Terrain/TreeBatchTree.h"
#include "Runtime/Terrain/TreeDatabase.h"

#include <algorithm>
#include <numeric>

void GenerateBillboardMesh(Mesh& mesh, const TreeInstance* trees, std::size_t count, const TreeFrame& frame,
                           const std::vector<Rectf>& cells, bool useLightmap, bool withTriangles)
{
    // The cap keeps the highest vertex index at 4 * 16382 + 3 = 65531, which still fits in 16
    // bits.
    count = std::min(count, kMaxTreesPerBillboardMesh);
    mesh.Clear();
    std::vector<Vector3f> vertices(count * 4);
    std::vector<Vector2f> uv(count * 4);
    std::vector<Vector2f> corners(count * 4);
    std::vector<ColorRGBAf> colors(count * 4);
    MinMaxAABB bounds;
    for (std::size_t i = 0; i < count; ++i)
    {
        const TreeInstance& tree = trees[i];
        const TreeRenderPrototype* prototype = frame.PrototypeOf(tree);
        // The sizes stay zero for a tree without a prototype. It still gets its four vertices,
        // since leaving them out would shift the numbering of the trees after it.
        float hw = 0.0f;
        float hh = 0.0f;
        Rectf cell;
        if (prototype != nullptr)
        {
            hw = 0.5f * prototype->treeWidth * tree.widthScale;
            hh = 0.5f * prototype->treeHeight * tree.heightScale;
            // The cast turns a negative index into a huge one, so this single test rejects both
            // ends of the range.
            if (static_cast<std::size_t>(tree.index) < cells.size())
                cell = cells[static_cast<std::size_t>(tree.index)];
        }
        // Lifts the position by half the height: a prototype 10 high scaled by 1.2 has hh = 6 and
        // its centre 6 above the tree's position.
        const Vector3f centre = frame.WorldPosition(tree) + Vector3f{0.0f, hh, 0.0f};
        ColorRGBAf color{tree.color.r / 255.0f, tree.color.g / 255.0f, tree.color.b / 255.0f, tree.color.a / 255.0f};
        if (useLightmap)
        {
            color.r *= tree.lightmapColor.r / 255.0f;
            color.g *= tree.lightmapColor.g / 255.0f;
            color.b *= tree.lightmapColor.b / 255.0f;
            color.a *= tree.lightmapColor.a / 255.0f;
        }
        // The corners run bottom left, bottom right, top left, top right. The offsets below and
        // the index pattern in BillboardTriangles depend on this same order.
        const Vector2f cornerUV[4] = {
            {cell.x, 0.0f}, {cell.x + cell.width, 0.0f}, {cell.x, 1.0f}, {cell.x + cell.width, 1.0f}};
        const Vector2f offsets[4] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
        for (std::size_t k = 0; k < 4; ++k)
        {
            vertices[4 * i + k] = centre;
            uv[4 * i + k] = cornerUV[k];
            corners[4 * i + k] = offsets[k];
            colors[4 * i + k] = color;
        }
        // The vertices all lie at the centre, so the box has to be grown by the half sizes. The
        // half width counts along both x and z because the quad may be turned about the vertical.
        bounds.Encapsulate(centre - Vector3f{hw, hh, hw});
        bounds.Encapsulate(centre + Vector3f{hw, hh, hw});
    }
    const int vertexCount = static_cast<int>(vertices.size());
    mesh.SetVertices(vertices.data(), vertexCount);
    mesh.SetUV(uv.data(), vertexCount);
    mesh.SetUV1(corners.data(), vertexCount);
    mesh.SetColors(colors.data(), vertexCount);
    if (bounds.IsValid())
        mesh.SetBounds(AABB().FromMinMaxAABB(bounds));
    if (withTriangles)
    {
        std::vector<std::uint32_t> order(count);
        std::iota(order.begin(), order.end(), 0u);
        const std::vector<std::uint16_t> triangles = BillboardTriangles(order);
        mesh.SetIndices(triangles.data(), static_cast<int>(triangles.size()), 0, Mesh::kIndicesAre16Bit);
    }
}

std::vector<std::uint16_t> BillboardTriangles(const std::vector<std::uint32_t>& order)
{
    std::vector<std::uint16_t> triangles;
    triangles.reserve(order.size() * 6);
    for (std::uint32_t j : order)
    {
        // Trees past what one mesh holds have no vertices.
        if (j >= kMaxTreesPerBillboardMesh)
            continue;
        // Tree 2 starts at vertex 8 and gives the triangles 8, 9, 10 and 10, 9, 11, which share a
        // diagonal and wind the same way. The check above keeps the cast from wrapping.
        const auto v = static_cast<std::uint16_t>(4 * j);
        const std::uint16_t quad[6] = {v,
                                       static_cast<std::uint16_t>(v + 1),
                                       static_cast<std::uint16_t>(v + 2),
                                       static_cast<std::uint16_t>(v + 2),
                                       static_cast<std::uint16_t>(v + 1),
                                       static_cast<std::uint16_t>(v + 3)};
        triangles.insert(triangles.end(), quad, quad + 6);
    }
    return triangles;
}

std::vector<std::uint32_t> BillboardDrawOrder(const std::vector<TreeInstance>& trees, int sector)
{
    std::vector<std::uint32_t> order(trees.size());
    std::iota(order.begin(), order.end(), 0u);
    const Vector3f direction = GetViewSectorDirection(sector);
    if (direction == Vector3f::zero)
        return order;
    // The keys are worked out once per tree, so the sort compares stored numbers instead of
    // repeating the dot product.
    std::vector<float> keys(trees.size());
    for (std::size_t j = 0; j < trees.size(); ++j)
        keys[j] = Dot(trees[j].position, direction);
    // Smaller keys come first, so 0.2 is drawn before 0.7. The stable sort leaves trees with equal
    // keys in list order, which makes the result repeatable.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    return order;
}
