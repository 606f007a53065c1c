// The stored form of the mesh asset, node by node: type names, field names, order,
// versions, flags and alignment marks as data files hold them.

#include "Tests/Runtime/Filters/Mesh/MeshTestSupport.h"
#include "Tests/Runtime/Filters/Mesh/PackedBitVectorForm.h"
#include "Tests/TestSupport/SerializedFormTable.h"

#include "Runtime/Serialize/TransferUtility.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string CompressedMeshFields(const std::string& indent)
{
    std::string text;
    for (const char* name : {"m_Vertices", "m_UV", "m_BindPoses", "m_Normals", "m_Tangents"})
        text += PackedBitVectorForm(indent, name, PackedBitVectorLayout::kFloat);
    for (const char* name : {"m_Weights", "m_NormalSigns", "m_TangentSigns", "m_BoneIndices", "m_Triangles"})
        text += PackedBitVectorForm(indent, name, PackedBitVectorLayout::kInteger);
    return text;
}

// Packed vectors of the float form hold the vertex channels, those of the integer form the
// signs, skin streams and indices; every node below a field inherits its flag 1.
const std::string kMeshForm = R"(
Mesh Base version=4
  string m_Name flags=1 align
  int m_Use16BitIndices flags=1
  vector m_SubMeshes flags=1
    SubMesh data
      UInt32 firstByte
      UInt32 indexCount
      UInt32 isTriStrip
      UInt32 triangleCount
  UInt8 m_MeshCompression align
  vector m_IndexBuffer flags=1
    Array Array align
      SInt32 size
      UInt8 data
  vector m_Vertices flags=1
    Vector3f data
  vector m_Skin flags=1
    BoneInfluence data
      float weight[0]
      float weight[1]
      float weight[2]
      float weight[3]
      int boneIndex[0]
      int boneIndex[1]
      int boneIndex[2]
      int boneIndex[3]
  vector m_BindPose flags=1
    Matrix4x4f data
  vector m_UV flags=1
    Vector2f data
  vector m_UV1 flags=1
    Vector2f data
  vector m_Tangents flags=1
    Vector4f data
  vector m_Normals flags=1 align
    Vector3f data
  CompressedMesh m_CompressedMesh flags=1
)" + CompressedMeshFields("    ") + R"(  AABB m_LocalAABB flags=1
  vector m_Colors flags=1
    ColorRGBA data version=2
  vector m_CollisionTriangles flags=1
    UInt32 data
  int m_CollisionVertexCount flags=1
  int m_MeshUsageFlags flags=1
)";
} // namespace

TEST(MeshSerializedForm, TheTypeTreeIsTheStoredLayoutWhateverTheCompression)
{
    for (int compression : {0, 3})
    {
        SCOPED_TRACE(compression);
        mesh_test::ObjectHandle<Mesh> mesh = mesh_test::CreateMesh();
        mesh->m_MeshCompression = static_cast<std::uint8_t>(compression);
        TypeTree tree;
        BuildTypeTree(*mesh, tree, 0);
        EXPECT_TRUE(TypeTreeMatchesTable(tree, kMeshForm));
    }
}
