/*
 * Copies a built mesh into the layout that stored versions 1 to 3 are written from, ready for that
 * layout's own Transfer. What the three versions share is copied first; the version then decides
 * how the indices, normals and tangents are held. The mesh is only read. A false return comes with
 * an error text and can leave the layout partly filled, so the caller must drop it.
 */
#include "Tools/DataWriter/Mesh/LegacyMeshLayout.h"

#include "Runtime/Filters/Mesh/Mesh.h"

#include <algorithm>
#include <cstring>

namespace
{
// Copies indexCount two-byte indices starting at the byte offset firstByte, so the buffer must
// hold 16-bit indices; LevelOfDetail checks that before calling.
std::vector<std::uint16_t> SubMeshIndices16(const Mesh& mesh, const SubMesh& subMesh)
{
    std::vector<std::uint16_t> indices(subMesh.indexCount);
    if (!indices.empty())
        std::memcpy(indices.data(), mesh.m_IndexBuffer.data() + subMesh.firstByte, indices.size() * 2);
    return indices;
}

// The first (and only) level of detail: each sub-mesh as faces, or as a strip.
bool LevelOfDetail(const Mesh& mesh, std::vector<legacy_mesh::LOD>& levels, std::string& error)
{
    if (!mesh.m_Use16BitIndices)
    {
        error = "stored version 1 keeps 16-bit indices only";
        return false;
    }
    legacy_mesh::LOD level;
    for (const SubMesh& subMesh : mesh.m_SubMeshes)
    {
        const std::vector<std::uint16_t> indices = SubMeshIndices16(mesh, subMesh);
        legacy_mesh::MeshData record;
        // A plain list is cut into triples: 0 1 2 2 1 3 gives the faces (0, 1, 2) and (2, 1, 3).
        // Comparing i + 2 with the size also copes with an empty list, where size() - 2 would wrap
        // round.
        if (subMesh.isTriStrip)
            record.strips = indices;
        else
            for (std::size_t i = 0; i + 2 < indices.size(); i += 3)
                record.faces.push_back({indices[i], indices[i + 1], indices[i + 2]});
        record.triangleCount = static_cast<int>(subMesh.triangleCount);
        level.m_MeshData.push_back(record);
    }
    levels = {level};
    return true;
}
} // namespace

bool LegacyMeshLayoutOf(const Mesh& mesh, int version, LegacyMeshLayout& layout, std::string& error)
{
    if (version < 1 || version > 3)
    {
        error = "the older stored versions are 1 to 3";
        return false;
    }
    // Starting from a fresh layout keeps a reused one from carrying over arrays that this version
    // leaves empty.
    layout = LegacyMeshLayout();
    layout.version = version;
    layout.name = mesh.GetName();
    layout.use16 = mesh.m_Use16BitIndices;
    layout.vertices = mesh.m_Vertices;
    layout.skin = mesh.m_Skin;
    layout.bindPose = mesh.m_BindPose;
    layout.uv = mesh.m_UV;
    layout.uv1 = mesh.m_UV1;
    layout.bounds = mesh.m_LocalAABB;
    layout.colors = mesh.m_Colors;
    layout.collisionTriangles = mesh.m_CollisionTriangles;
    layout.collisionVertexCount = mesh.m_CollisionVertexCount;
    layout.usageFlags = mesh.m_MeshUsageFlags;
    if (version == 1)
    {
        if (!LevelOfDetail(mesh, layout.lodData, error))
            return false;
    }
    else
    {
        layout.subMeshes = mesh.m_SubMeshes;
        layout.indexBuffer.bytes = mesh.m_IndexBuffer;
    }
    if (version == 3)
    {
        layout.normals = mesh.m_Normals;
        layout.tangents = mesh.m_Tangents;
        return true;
    }
    // Normals and tangents share one record: a mesh without one of them stores zeros.
    const std::size_t count = std::max(mesh.m_Normals.size(), mesh.m_Tangents.size());
    // The longer array sets the count: 4 normals without tangents give 4 records.
    layout.tangentSpace.resize(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        legacy_mesh::Tangent& record = layout.tangentSpace[i];
        if (i < mesh.m_Normals.size())
            record.normal = mesh.m_Normals[i];
        if (i < mesh.m_Tangents.size())
        {
            // A tangent (1, 0, 0, -1) is split into the direction (1, 0, 0) and the handedness -1.
            const Vector4f& tangent = mesh.m_Tangents[i];
            record.tangent = Vector3f{tangent.x, tangent.y, tangent.z};
            record.handedness = tangent.w;
        }
    }
    return true;
}
