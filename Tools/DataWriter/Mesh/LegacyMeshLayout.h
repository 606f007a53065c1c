#pragma once
// A mesh in the layout of stored versions 1 to 3: no compression level; versions 1 and 2
// keep normals and tangents together; version 1 keeps its indices per level of detail
// (the index buffer and sub-meshes stay empty there).

#include "Runtime/Filters/Mesh/MeshRecords.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Filters/Mesh/PackedBitVector.h"

#include <cstdint>
#include <string>
#include <vector>

class Mesh;

struct LegacyMeshLayout
{
    int version = 3;
    std::string name;
    std::int32_t use16 = 1;
    std::vector<SubMesh> subMeshes;
    AlignedByteVector indexBuffer;
    std::vector<Vector3f> vertices;
    std::vector<BoneInfluence> skin;
    std::vector<Matrix4x4f> bindPose;
    std::vector<Vector2f> uv, uv1;
    std::vector<Vector4f> tangents;
    std::vector<Vector3f> normals;
    std::vector<legacy_mesh::Tangent> tangentSpace;
    AABB bounds;
    std::vector<ColorRGBA32> colors;
    std::vector<std::uint32_t> collisionTriangles;
    std::int32_t collisionVertexCount = 0;
    std::int32_t usageFlags = 0;
    std::vector<legacy_mesh::LOD> lodData;

    static const char* GetTypeString() { return "Mesh"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetClassVersion(version);
        transfer.Transfer(name, "m_Name", 1);
        transfer.Align();
        transfer.Transfer(use16, "m_Use16BitIndices", 1);
        transfer.Transfer(subMeshes, "m_SubMeshes", 1);
        transfer.Transfer(indexBuffer, "m_IndexBuffer", 1);
        transfer.Transfer(vertices, "m_Vertices", 1);
        transfer.Transfer(skin, "m_Skin", 1);
        transfer.Transfer(bindPose, "m_BindPose", 1);
        transfer.Transfer(uv, "m_UV", 1);
        transfer.Transfer(uv1, "m_UV1", 1);
        if (version >= 3)
        {
            transfer.Transfer(tangents, "m_Tangents", 1);
            transfer.Transfer(normals, "m_Normals", 1);
        }
        else
            transfer.Transfer(tangentSpace, "m_TangentSpace", 1);
        transfer.Transfer(bounds, "m_LocalAABB", 1);
        transfer.Transfer(colors, "m_Colors", 1);
        transfer.Transfer(collisionTriangles, "m_CollisionTriangles", 1);
        transfer.Transfer(collisionVertexCount, "m_CollisionVertexCount", 1);
        transfer.Transfer(usageFlags, "m_MeshUsageFlags", 1);
        if (version == 1)
            transfer.Transfer(lodData, "m_LODData", 1);
    }
};

// The mesh in the layout of the version (1 to 3). Version 1 takes each sub-mesh of the
// first level of detail as faces or a strip, which needs 16-bit indices: false otherwise.
bool LegacyMeshLayoutOf(const Mesh& mesh, int version, LegacyMeshLayout& layout, std::string& error);
